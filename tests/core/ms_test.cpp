// Microcircuits: the editor CCms and the dialogs it shares with the kinds that reuse its function and pin
// panels (the counts of their lists are tried with every kind that has lists, in round_trip_test).
#include <gtest/gtest.h>

#include "core/archive/codec.h"
#include "core/database/dan_editor.h"
#include "core/formats/database_file.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "core/kinds/ms.h"
#include "core/kinds/pin_panel.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;

namespace {

Element element(const Ms& m) {
  const LoadResult r = loadDatabase(msFile({m}), kindNamed("MS"));
  EXPECT_FALSE(r.error);
  return r.db.elements.at(0);
}

// The dump's member `key` of an element, on one line; "-" when the element has none.
std::string dumped(const Element& e, const char* key) {
  const json::Value j = kindNamed("MS").toJson(e);
  const json::Value* v = j.find(key);
  return v ? compact(*v) : "-";
}

class MsDatabase : public TempDirTest {
 protected:
  FakeUi ui;
  DanEditor editor{ui};
};

const Ms kKsc{"TDA4565", "MS_KSC", 1, {"f1", "f2"}, {{"GND", "x", 0}, {"IN", "y", 5}}};

}  // namespace

TEST_F(MsDatabase, ListLineDuplicatesSearchAndDelete) {
  ui.openChoices.push_back(put("ms.dan", msFile({plainMs("TDA2003", "MS_UNCH"), plainMs("LM317", "MS_STABILIZ"),
                                                      plainMs("odd", "MS_NOPE")}, "TSR21")));
  ASSERT_TRUE(editor.open());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Внимание");
  EXPECT_EQ(editor.subgroupTexts().size(), 29u);
  EXPECT_EQ(editor.listLine(0), u("TDA2003 - УНЧ"));
  EXPECT_EQ(editor.listLine(2), "odd - ");
  editor.search("lm3");
  EXPECT_EQ(editor.currentIndex(), 1);
  // "Удалить все аналоги" leaves microcircuits alone.
  ui.answers = {Ui::Answer::Yes, Ui::Answer::Yes};
  editor.deleteAllAnalogs();
  EXPECT_EQ(kindNamed("MS").field(editor.collection(8)[0], "analog"), "an");
  editor.remove();
  ASSERT_EQ(editor.elementCount(), 2);
  EXPECT_EQ(editor.currentIndex(), 0);
  // A namesake of another type is a duplicate: warned, added all the same, as the last line.
  editor.chooseSubgroup(0);
  ui.messages.clear();
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1009, "TDA2003");
    return true;
  });
  editor.add();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Предупреждение");
  EXPECT_EQ(editor.elementCount(), 3);
  EXPECT_EQ(editor.listLine(2), u("TDA2003 - Видеодемодулятор"));
  EXPECT_EQ(editor.currentIndex(), 2);
  ASSERT_TRUE(editor.save());
  EXPECT_EQ(loadDatabase(contents(pathOf("ms.dan")), kindNamed("MS")).db.versionTag, "TSR22");
}

TEST(MsEditor, AddOpensTheSubgroupsTypeOrNothing) {
  const auto& subgroups = kindNamed("MS").kind().subgroups;
  ASSERT_EQ(subgroups.size(), 29u);
  for (size_t i = 0; i < subgroups.size(); ++i) {
    const std::string code = subgroups[i].family;
    const bool params = code == "MS_KSC" || code == "MS_UNCH" || code == "MS_STABILIZ";
    FakeUi ui;
    ui.dialogs.push_back([&](DialogModel& m) {
      EXPECT_EQ(m.caption(), subgroups[i].text);
      EXPECT_EQ(m.text(ms::kStandard), u("Отечественные"));
      EXPECT_EQ(m.enabled(ms::kDelay), code == "MS_KSC");
      EXPECT_FALSE(m.enabled(ms::kSetParams));
      m.setInteger(ms::kHasParams, 1);
      m.trigger(ms::kHasParams);
      EXPECT_EQ(m.integer(ms::kHasParams), params ? 1 : 0);
      EXPECT_EQ(m.enabled(ms::kSetParams), params);
      m.setText(ms::kType, "T");
      return true;
    });
    const auto e = kindNamed("MS").add(ui, subgroups[i].code);
    ASSERT_TRUE(e);
    EXPECT_EQ(kindNamed("MS").field(*e, "msType"), code);
    EXPECT_EQ(kindNamed("MS").field(*e, "standard"), "R");
    ASSERT_EQ(ui.messages.size(), params ? 0u : 1u) << code;
    if (!params) {
      EXPECT_EQ(ui.messages[0].caption, "Внимание");
      EXPECT_EQ(ui.messages[0].icon, Ui::Icon::Warning);
      EXPECT_EQ(ui.messages[0].text.rfind("Для данного типа микросхем ввод параметров не возможен!!!\r", 0), 0u);
    }
  }
  // A subgroup code of another kind (typed signature after a kind without subgroups) opens nothing.
  for (const int code : {-1, 0, 5, 11, 26, 27, 43, 99}) {
    FakeUi ui;
    EXPECT_FALSE(kindNamed("MS").add(ui, code)) << code;
    EXPECT_TRUE(ui.dialogIds.empty());
  }
}

// The signature typed into box 1017 after a kind whose subgroups are not microcircuit types: Add finds
// no microcircuit type in the code held and opens nothing, rather than a type read out of range.
TEST_F(MsDatabase, AddAfterAnotherKindsSubgroupOpensNothing) {
  ASSERT_TRUE(editor.chooseKind(2));  // transistors: subgroup code 0
  ASSERT_TRUE(editor.chooseKind(0));  // zener diodes keep the code
  editor.setSignatureText("SPECIFIC_DAN_MS");
  editor.add();
  EXPECT_TRUE(ui.dialogIds.empty());
  EXPECT_EQ(editor.elementCount(), 0);
  ui.answers = {Ui::Answer::No};  // the typed signature counts as a change
  ASSERT_TRUE(editor.chooseKind(8));
  editor.chooseSubgroup(26);
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.caption(), "Стабилизаторы");
    return true;
  });
  editor.add();
  ASSERT_EQ(editor.elementCount(), 1);
  EXPECT_EQ(editor.listLine(0), u(" - Стабилизаторы"));
}

TEST(MsEditor, BlocksAreFilledFromTheirDialogsAndWritten) {
  FakeUi ui;
  ui.openChoices.push_back(std::nullopt);  // the delay picture's chooser is cancelled
  ui.dialogs.push_back([&](DialogModel& m) {
    m.setInteger(ms::kHasParams, 1);
    m.trigger(ms::kHasParams);
    m.trigger(ms::kSetParams);
    m.trigger(ms::kDelay);
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {  // 245
    EXPECT_EQ(m.caption(), "Установка параметров");
    m.setInteger(1309, 1);
    m.setText(1317, "ap");
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {  // 243
    EXPECT_EQ(m.caption(), "Время задержки");
    m.setText(1282, "old");
    m.trigger(1281);
    EXPECT_EQ(m.text(1282), "");
    m.setInteger(1294, 1);  // c4
    m.setText(1298, "from4");
    m.setText(1229, "t4");
    m.setText(1303, "s1");
    return true;
  });
  const auto e = kindNamed("MS").add(ui, 16);
  ASSERT_TRUE(e);
  EXPECT_EQ(ui.dialogIds, (std::vector<int>{223, 245, 243}));
  EXPECT_EQ(e->size(), 46u);
  EXPECT_EQ(dumped(*e, "transientImprovement"), "1");
  EXPECT_EQ(dumped(*e, "apertureCorrection"), "\"ap\"");
  EXPECT_EQ(dumped(*e, "jumpers"), "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]");
  EXPECT_EQ(dumped(*e, "pinVoltageFrom"), "[\"\", \"\", \"\", \"from4\"]");
  EXPECT_EQ(dumped(*e, "delayTime"), "[\"\", \"\", \"\", \"t4\"]");
  EXPECT_EQ(dumped(*e, "delayPicture"), "\"\"");
  EXPECT_EQ(dumped(*e, "s1DelayIncrement"), "\"s1\"");

  // A new amplifier whose parameter dialog never opened is written with its four flags clear.
  ui.dialogs.push_back([](DialogModel& m) {
    m.setInteger(ms::kHasParams, 1);
    m.trigger(ms::kHasParams);
    return true;
  });
  const auto unch = kindNamed("MS").add(ui, 25);
  ASSERT_TRUE(unch);
  EXPECT_EQ(unch->size(), 21u);
  for (const char* flag : {"noiseReduction", "thermalProtection", "shortCircuitProtection", "externalGainControl"})
    EXPECT_EQ(dumped(*unch, flag), "0");
}

TEST(MsEditor, StabilizerCodesAreShownAsTextsAndStoredAsCodes) {
  struct Case {
    const char* stored;  // regulatorKind as held
    const char* shown;   // what dialog 253 shows
    const char* chosen;  // what OK returns
    const char* after;   // what is stored then
  };
  const Case cases[] = {
      {"Линейные", "Линейные", "Регулируемые", "REG"},  // a new element's shown text
      {"IMP", "Импульсные", "Импульсные", "IMP"},
      {"odd", "odd", "typed", "typed"},  // neither a code nor a text passes both ways unchanged
  };
  for (const auto& c : cases) {
    FakeUi ui;
    ui.dialogs.push_back([](DialogModel& m) {
      m.setInteger(ms::kHasParams, 1);
      m.trigger(ms::kHasParams);
      return true;
    });
    auto e = kindNamed("MS").add(ui, 40);
    ASSERT_TRUE(e);
    EXPECT_EQ(kindNamed("MS").field(*e, "regulatorKind"), u("Линейные"));
    EXPECT_EQ(kindNamed("MS").field(*e, "voltageKind"), u("Нет"));
    EXPECT_EQ(kindNamed("MS").field(*e, "currentUnit"), u("А"));
    // Put the stored value in place through an edit of the dialog's working copy.
    ui.dialogs.push_back([&](DialogModel& m) {
      m.trigger(ms::kSetParams);
      m.trigger(ms::kSetParams);
      return true;
    });
    ui.dialogs.push_back([&](DialogModel& m) {
      m.setText(1093, u(c.stored));
      m.setText(1094, "OTR");
      return true;
    });
    ui.dialogs.push_back([&](DialogModel& m) {
      EXPECT_EQ(m.text(1093), u(c.shown));
      EXPECT_EQ(m.text(1094), u("Отрицательного напряжения"));
      m.setText(1093, u(c.chosen));
      return true;
    });
    ASSERT_TRUE(kindNamed("MS").edit(ui, *e));
    EXPECT_EQ(kindNamed("MS").field(*e, "regulatorKind"), u(c.after));
    EXPECT_EQ(kindNamed("MS").field(*e, "voltageKind"), "OTR");
  }
}

TEST(MsEditor, CancelLeavesTheElementAsItWasListsIncluded) {
  const Element before = element(kKsc);
  Element e = before;
  FakeUi ui;
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.caption(), "Корректор цветовых переходов");
    EXPECT_TRUE(m.enabled(ms::kSetParams));
    m.setText(pins::kFunctionText, "more");
    m.trigger(pins::kAddFunction);
    m.trigger(pins::kAddPin);
    m.setSelectedRow(pins::kPins, 1);
    m.trigger(pins::kPins);  // CEditPin_MS
    m.trigger(ms::kSetParams);
    m.setText(ms::kType, "changed");
    return false;
  });
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(pins::kEditSymbol, "NEW");
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1310, "new");
    return true;
  });
  EXPECT_FALSE(kindNamed("MS").edit(ui, e));
  EXPECT_EQ(e, before);
  EXPECT_EQ(ui.dialogIds, (std::vector<int>{223, 226, 245}));

  // OK on an untouched dialog gives back the same element, a pin's inverted 5 and jumpers of 5 included.
  ui.dialogs.push_back([](DialogModel&) { return true; });
  ASSERT_TRUE(kindNamed("MS").edit(ui, e));
  EXPECT_EQ(e, before);
}

TEST(MsEditor, FunctionsAndPinsPanels) {
  Element e = element(kKsc);
  FakeUi ui;
  ui.dialogs.push_back([&](DialogModel& m) {
    EXPECT_EQ(m.lines(pins::kFunctions), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(m.lines(pins::kPins), (std::vector<std::string>{"1  -  GND  -  x", "2*  -  IN  -  y"}));
    // An empty function is added too; the box keeps its text until "X".
    m.trigger(pins::kAddFunction);
    m.setText(pins::kFunctionText, "f4");
    m.trigger(pins::kAddFunction);
    EXPECT_EQ(m.text(pins::kFunctionText), "f4");
    m.trigger(pins::kClearFunction);
    EXPECT_EQ(m.text(pins::kFunctionText), "");
    m.setSelectedRow(pins::kFunctions, 0);
    m.trigger(pins::kFunctions);  // edited
    m.setSelectedRow(pins::kFunctions, 1);
    m.trigger(pins::kFunctions);  // cancelled
    m.setSelectedRow(pins::kFunctions, -1);
    m.trigger(pins::kFunctions);  // no line: nothing opens

    // Pin buttons, with the dialogs they open.
    m.trigger(1231);  // Vcc, CVcc cancelled
    EXPECT_EQ(m.text(pins::kSymbol), "Vcc");
    EXPECT_EQ(m.text(pins::kPurpose), u("Напряжение питания x В"));
    m.trigger(1276);  // Vee, "5" then "12" then OK
    EXPECT_EQ(m.text(pins::kPurpose), u("Напряжение питания -12 В"));
    m.trigger(1325);  // Rn IN, 8
    EXPECT_EQ(m.text(pins::kSymbol), "R8 IN");
    EXPECT_EQ(m.text(pins::kPurpose), u("Вход сигнала красного (8 бит)"));
    m.trigger(1446);  // CHn IN, cancelled: no digit
    EXPECT_EQ(m.text(pins::kSymbol), "CH IN");
    EXPECT_EQ(m.text(pins::kPurpose), u("Вход канала "));
    m.trigger(1279);
    EXPECT_EQ(m.text(pins::kSymbol), "REF ");
    m.trigger(1232);
    EXPECT_EQ(m.text(pins::kPurpose), u("Вход "));
    m.trigger(pins::kOneToN);  // with a blank: "IN 2"
    EXPECT_EQ(m.text(pins::kSymbol), "IN 2");
    m.trigger(pins::kOneToN);  // cancelled: unchanged
    EXPECT_EQ(m.text(pins::kSymbol), "IN 2");

    // Memory slots keep a symbol and a purpose, showing the purpose.
    m.trigger(ms::kToMemory2);
    EXPECT_EQ(m.text(ms::kMemory2), u("Вход "));
    m.trigger(pins::kClearPin);
    EXPECT_EQ(m.text(pins::kSymbol), "");
    m.trigger(ms::kFromMemory2);
    EXPECT_EQ(m.text(pins::kSymbol), "IN 2");
    EXPECT_EQ(m.text(pins::kPurpose), u("Вход "));

    // An inverted pin takes "*", and the box is cleared for the next one.
    m.setInteger(pins::kNextInverted, 1);
    m.trigger(pins::kAddPin);
    EXPECT_EQ(m.integer(pins::kNextInverted), 0);
    m.trigger(pins::kAddPin);
    EXPECT_EQ(m.selectedRow(pins::kPins), 3);
    m.setSelectedRow(pins::kPins, 0);
    m.trigger(pins::kPins);
    EXPECT_EQ(m.selectedRow(pins::kPins), 0);
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {  // 225
    EXPECT_EQ(m.text(1085), "f1");
    m.setText(1085, "F1");
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {  // 225
    m.setText(1085, "lost");
    return false;
  });
  ui.dialogs.push_back([](DialogModel&) { return false; });  // CVcc
  ui.dialogs.push_back([](DialogModel& m) {                  // CVcc
    EXPECT_EQ(m.caption(), "Установка питания");
    m.trigger(1271);
    m.trigger(1269);
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {  // C1N without the blank option
    EXPECT_FALSE(m.enabled(1324));
    m.setInteger(1324, 1);  // whatever the box claims, a disabled option gives no blank
    m.trigger(1321);
    return true;
  });
  ui.dialogs.push_back([](DialogModel&) { return false; });  // C1N cancelled
  ui.dialogs.push_back([](DialogModel& m) {                  // C1N with the blank option
    EXPECT_TRUE(m.enabled(1324));
    m.setInteger(1324, 1);
    m.trigger(1271);
    return true;
  });
  ui.dialogs.push_back([](DialogModel&) { return false; });  // C1N cancelled
  ui.dialogs.push_back([](DialogModel& m) {                  // 226
    EXPECT_EQ(m.caption(), "Редактировать вывод");
    EXPECT_EQ(m.text(pins::kEditSymbol), "GND");
    EXPECT_FALSE(m.enabled(pins::kEditPwm));
    m.setInteger(pins::kEditInverted, 1);
    return true;
  });
  ASSERT_TRUE(kindNamed("MS").edit(ui, e));
  EXPECT_TRUE(ui.dialogs.empty());
  EXPECT_EQ(ui.dialogIds, (std::vector<int>{223, 225, 225, 246, 246, 247, 247, 247, 247, 226}));
  EXPECT_EQ(dumped(e, "functions"), "[\"F1\", \"f2\", \"\", \"f4\"]");
  EXPECT_EQ(dumped(e, "pins"),
            "[{\"symbol\": \"GND\", \"purpose\": \"x\", \"inverted\": 1}, "
            "{\"symbol\": \"IN\", \"purpose\": \"y\", \"inverted\": 5}, "
            "{\"symbol\": \"IN 2\", \"purpose\": \"Вход \", \"inverted\": 1}, "
            "{\"symbol\": \"IN 2\", \"purpose\": \"Вход \", \"inverted\": 0}]");
}

TEST_F(MsDatabase, EditKeepsTheTypeAndCopyAddsAfterTheDuplicateTest) {
  ui.openChoices.push_back(put("ms.dan", msFile({kKsc, plainMs("B")})));
  ASSERT_TRUE(editor.open());
  editor.chooseSubgroup(15);  // the selected subgroup does not change an edited element's type
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.caption(), "Корректор цветовых переходов");
    m.setText(ms::kType, "B");
    return true;
  });
  editor.edit();
  EXPECT_TRUE(ui.messages.empty());  // an edit never warns
  EXPECT_EQ(editor.listLine(0), u("B - Корректор цветовых переходов"));
  EXPECT_EQ(kindNamed("MS").field(editor.collection(8)[0], "standard"), "R");
  const Element source = editor.collection(8)[0];
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(ms::kStandard, "");  // a new element's standard is empty
    return true;
  });
  editor.copyAndAdd();
  ASSERT_EQ(ui.messages.size(), 1u);  // "B" exists
  ASSERT_EQ(editor.elementCount(), 3);
  EXPECT_EQ(editor.collection(8)[0], source);
  const Element& copy = editor.collection(8)[2];
  EXPECT_EQ(kindNamed("MS").field(copy, "msType"), "MS_KSC");
  EXPECT_EQ(kindNamed("MS").field(copy, "standard"), "");
  EXPECT_EQ(kindNamed("MS").field(copy, "lumaInput"), "k0");
  EXPECT_EQ(copy.size(), source.size());
}
