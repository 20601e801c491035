// Microcontrollers: the editor Cmk with its two sub-dialogs (the counts of their lists are tried with
// every kind that has lists, in round_trip_test).
#include <gtest/gtest.h>

#include "core/archive/codec.h"
#include "core/database/dan_editor.h"
#include "core/formats/database_file.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "core/kinds/mk.h"
#include "core/kinds/pin_panel.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;

namespace {

Element element(const Mk& m = {}) {
  const LoadResult r = loadDatabase(mkFile({m}), kindNamed("MK"));
  EXPECT_FALSE(r.error);
  return r.db.elements.at(0);
}

}  // namespace

TEST(MkEditor, AddWithoutParametersThenEditThroughBothSubDialogs) {
  FakeUi ui;
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.caption(), "Микроконтроллеры");
    EXPECT_EQ(m.text(1090), u("Отечественные"));
    m.setText(1009, "AT90");
    m.setText(pins::kSymbol, "PB1");
    m.setInteger(pins::kNextInverted, 1);
    m.trigger(pins::kAddPin);
    EXPECT_EQ(m.lines(pins::kPins), (std::vector<std::string>{"1*  -  PB1  -  "}));
    EXPECT_EQ(m.integer(pins::kNextInverted), 0);
    m.trigger(1231);  // Vcc
    return true;
  });
  ui.dialogs.push_back([](DialogModel&) { return false; });  // CVcc cancelled
  auto added = kindNamed("MK").add(ui, 0);
  ASSERT_TRUE(added);
  for (const char* flag : {"hasWatchdog", "hasUart", "hasSpi", "hasI2c"})
    EXPECT_EQ(kindNamed("MK").field(*added, flag), std::string(4, '\0')) << flag;
  EXPECT_EQ(kindNamed("MK").field(*added, "standard"), "R");
  EXPECT_EQ(ui.dialogIds, (std::vector<int>{254, 246}));

  // "Параметры" and "Генерация тактовой частоты" work on copies of the element's fields; their OK hands
  // the values back, their "Отмена" drops them, and nothing reaches the element before the editor's OK.
  Element e = element();
  const Element before = e;
  ui = FakeUi();
  ui.dialogs.push_back([](DialogModel& m) {
    m.trigger(mk::kParameters);
    m.trigger(mk::kClock);
    m.trigger(mk::kClock);
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {  // 256
    EXPECT_EQ(m.caption(), "Параметры");
    EXPECT_EQ(m.text(1358), "f7");
    EXPECT_EQ(m.text(1386), "f23");
    EXPECT_EQ(m.integer(1390), 7);
    m.setText(1382, "sleep");
    m.setInteger(1388, 0);
    m.trigger(1387);  // the picture chooser
    return true;
  });
  ui.openChoices.push_back("/pics/wdt.gif");
  ui.dialogs.push_back([](DialogModel& m) {  // 257, cancelled
    EXPECT_EQ(m.text(1365), "f20");
    m.setText(1365, "lost");
    return false;
  });
  ui.dialogs.push_back([](DialogModel& m) {  // 257
    EXPECT_EQ(m.text(1365), "f20");
    m.setText(1367, "rc");
    return true;
  });
  ASSERT_TRUE(kindNamed("MK").edit(ui, e));
  EXPECT_EQ(ui.dialogIds, (std::vector<int>{254, 256, 257, 257}));
  EXPECT_EQ(kindNamed("MK").field(e, "powerSavingModes"), "sleep");
  EXPECT_EQ(kindNamed("MK").field(e, "watchdogPicture"), "wdt");
  EXPECT_EQ(kindNamed("MK").field(e, "hasUart"), std::string(4, '\0'));
  EXPECT_EQ(kindNamed("MK").field(e, "hasI2c"), std::string("\x07\0\0\0", 4));  // untouched: kept as read
  EXPECT_EQ(kindNamed("MK").field(e, "oscillatorPicture"), "f20");
  EXPECT_EQ(kindNamed("MK").field(e, "rcClockPicture"), "rc");
  EXPECT_EQ(kindNamed("MK").field(e, "standard"), "E");

  // Cancel in the editor drops what its sub-dialogs accepted.
  Element untouched = before;
  ui = FakeUi();
  ui.dialogs.push_back([](DialogModel& m) {
    m.trigger(mk::kParameters);
    return false;
  });
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1358, "changed");
    return true;
  });
  EXPECT_FALSE(kindNamed("MK").edit(ui, untouched));
  EXPECT_EQ(untouched, before);
}

class MkDatabase : public TempDirTest {
 protected:
  FakeUi ui;
  DanEditor editor{ui};
};

TEST_F(MkDatabase, OpenListCopyAndSave) {
  ui.openChoices.push_back(put("mk.dan", mkFile({Mk{}, Mk{"PIC16", {}, {}}}, "TSR12")));
  ASSERT_TRUE(editor.open());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Внимание");
  EXPECT_TRUE(editor.subgroupTexts().empty());
  EXPECT_EQ(editor.listLine(1), "PIC16");
  ui.messages.clear();
  editor.search("PIC");
  // Copy and add: the dialog shows the current element; the copy is added after the duplicate test.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1009), "PIC16");
    return true;
  });
  editor.copyAndAdd();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Предупреждение");
  ASSERT_EQ(editor.elementCount(), 3);
  EXPECT_EQ(editor.collection(11)[2], editor.collection(11)[1]);
  ASSERT_TRUE(editor.save());
  EXPECT_EQ(contents(pathOf("mk.dan")).substr(0, 6), std::string("\x05TSR13", 6));
}
