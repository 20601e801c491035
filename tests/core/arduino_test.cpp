// Arduino modules: the element dialog CDanArduino with its pin and sketch lists, and the seven module
// parameter dialogs (the counts of their lists are tried with every kind that has lists, in
// round_trip_test).
#include <gtest/gtest.h>

#include "core/archive/codec.h"
#include "core/kinds/arduino.h"
#include "core/database/dan_editor.h"
#include "core/formats/database_file.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "core/kinds/pin_panel.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;
namespace ar = quillon::arduino;

namespace {

Element element(const Board& b) {
  const LoadResult r = loadDatabase(arduinoFile({b}), kindNamed("ARDUINO"));
  EXPECT_FALSE(r.error);
  return r.db.elements.at(0);
}

std::string dumped(const Element& e, const char* key) { return json::write(*kindNamed("ARDUINO").toJson(e).find(key)); }

const Board kFull{"Uno",
                  "AR_MK",
                  {{"MK", "ATmega328", 0}, {"UART", "", 1}},
                  {{"D3", "PWM out", 0, 1}, {"RESET", "reset", 3, 0}},
                  {"void setup()", "{", "}"}};

}  // namespace

// Every module: its dialog's caption and buttons, the items an untouched OK creates, the values a
// filled dialog gives and gets back when it opens again, and the lines the information list shows.
TEST(ArduinoModules, EachParameterDialogRoundTripsThroughTheItems) {
  const auto& subgroups = kindNamed("ARDUINO").kind().subgroups;
  ASSERT_EQ(subgroups.size(), arduinoModules().size());
  const std::pair<int, const char*> forms[] = {{261, "Arduino - Контроллеры"}, {268, "Dialog"},
                                               {262, "Индикаторы LCD"},        {267, "Серво привод"},
                                               {265, "Bluetooth"},             {264, "Датчики расстояния"},
                                               {266, "Датчики температуры, влажности, давления"}};
  const size_t itemCounts[] = {11, 10, 3, 6, 6, 4, 9};
  for (size_t i = 0; i < subgroups.size(); ++i) {
    const ArduinoModule& module = arduinoModules()[i];
    SCOPED_TRACE(module.code);
    EXPECT_STREQ(subgroups[i].family, module.code);
    FakeUi ui;
    ui.dialogs.push_back([&](DialogModel& m) {
      EXPECT_EQ(m.caption(), "Arduino");
      m.setText(ar::kName, "board");
      m.trigger(ar::kParameters);  // untouched: empty values, clear flags
      EXPECT_EQ(m.rows(ar::kInfo).size(), itemCounts[i]);
      for (const auto& r : m.rows(ar::kInfo)) EXPECT_EQ(r[1] + r[2], "0");
      m.trigger(ar::kParameters);  // filled
      m.trigger(ar::kParameters);  // shows what was filled; OK again keeps the count
      return true;
    });
    ui.dialogs.push_back([&](DialogModel& p) {
      EXPECT_EQ(p.form().id, forms[i].first);
      EXPECT_EQ(p.caption(), forms[i].second);
      EXPECT_EQ(p.form().cancelText, i == 0 ? "" : "Отмена");
      for (const auto& k : module.keys) {
        EXPECT_EQ(p.text(k.control), "");
        EXPECT_EQ(p.integer(k.control), 0);
      }
      return true;
    });
    ui.dialogs.push_back([&](DialogModel& p) {
      for (const auto& k : module.keys) {
        if (k.flag)
          p.setInteger(k.control, 1);
        else
          p.setText(k.control, std::string("v") + k.key);
      }
      return true;
    });
    ui.dialogs.push_back([&](DialogModel& p) {
      for (const auto& k : module.keys) {
        if (k.flag)
          EXPECT_EQ(p.integer(k.control), 1) << k.key;
        else
          EXPECT_EQ(p.text(k.control), std::string("v") + k.key);
      }
      return true;
    });
    const auto e = kindNamed("ARDUINO").add(ui, subgroups[i].code);
    ASSERT_TRUE(e);
    EXPECT_EQ(kindNamed("ARDUINO").field(*e, "moduleCode"), module.code);
    const json::Value items = *kindNamed("ARDUINO").toJson(*e).find("infoItems");
    ASSERT_EQ(items.array().size(), itemCounts[i]);
    for (size_t k = 0; k < module.keys.size(); ++k) {
      const auto& item = items.array()[k];
      EXPECT_EQ(item.find("key")->str(), module.keys[k].key);
      EXPECT_EQ(item.find("value")->str(), module.keys[k].flag ? "" : std::string("v") + module.keys[k].key);
      EXPECT_EQ(item.find("flag")->integer(), module.keys[k].flag ? 1 : 0);
    }
  }
  // A code that is no module type (the signature typed by hand after another kind) opens nothing.
  for (const int code : {-1, 0, 26, 42, 50}) {
    FakeUi ui;
    EXPECT_FALSE(kindNamed("ARDUINO").add(ui, code)) << code;
    EXPECT_TRUE(ui.dialogIds.empty());
  }
}

TEST(ArduinoModules, InformationLines) {
  struct Case {
    const char* module;
    std::vector<BoardItem> items;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"AR_MK",
       {{"MK", "ATmega328", 0}, {"UART", "", 1}, {"SPI", "", 0}},
       {"Микроконтроллер - ATmega328", "Интерфейс UART - Есть", "Интерфейс SPI - Нет"}},
      {"AR_shield",
       {{"UART", "", 1}, {"SD_CARD", "", 0}, {"LCD_PARALLEL", "", 2}},
       {"Интерфейс UART  Есть", "Интерфейс SD_CARD  Нет", "Интерфейс LCD parallel  Есть"}},
      {"AR_bluetooth",
       {{"AR_master", "", 1}, {"AR_slave", "", 1}, {"AR_F", "2.4", 0}},
       {"Режим работы: Ведущий (master) Есть", "Режим работы: Ведомый (slave) Есть", "Рабочие частоты, ГГц - 2.4"}},
      {"AR_datchik_T",
       {{"ON_T", "", 1}, {"P_D", "1", 0}},
       {"Измерение температры Есть", "Точность измеряемого давления, гПа - 1"}},
      // The same key means what its own module says; a key the module does not list shows itself.
      {"AR_servo_drive", {{"AR_MK", "plastic", 0}, {"UART", "", 1}}, {"Материал корпуса - plastic", "UART - Есть"}},
      {"AR_other", {{"MK", "x", 0}}, {"MK - x"}},
  };
  for (const auto& c : cases) {
    Board b;
    b.module = c.module;
    b.items = c.items;
    FakeUi ui;
    std::vector<std::string> expected;
    for (const char* l : c.lines) expected.push_back(u(l));
    ui.dialogs.push_back([&](DialogModel& m) {
      EXPECT_EQ(m.lines(ar::kInfo), expected) << c.module;
      return false;
    });
    Element e = element(b);
    EXPECT_FALSE(kindNamed("ARDUINO").edit(ui, e));
  }
}

// Items are matched by key, never by position: an element whose items are fewer, in another order or
// partly from another module fills each control from its own key, and OK keeps what the module does
// not know after the module's items.
TEST(ArduinoModules, ItemsInAForeignOrderAreMatchedByKeyAndUnknownOnesKept) {
  Board b;
  b.module = "AR_bluetooth";
  b.items = {{"AR_slave", "", 1}, {"MK", "ATmega", 0}, {"AR_F", "2.4", 0}, {"AR_L", "10", 0}};
  Element e = element(b);
  FakeUi ui;
  ui.dialogs.push_back([](DialogModel& m) {
    m.trigger(ar::kParameters);
    return true;
  });
  ui.dialogs.push_back([](DialogModel& p) {
    EXPECT_EQ(p.text(1411), "2.4");   // AR_F
    EXPECT_EQ(p.text(1412), "10");    // AR_L
    EXPECT_EQ(p.text(1417), "");      // AR_baud: none
    EXPECT_EQ(p.integer(1415), 0);    // AR_master: none
    EXPECT_EQ(p.integer(1416), 1);    // AR_slave
    p.setText(1417, "9600");
    return true;
  });
  ASSERT_TRUE(kindNamed("ARDUINO").edit(ui, e));
  EXPECT_EQ(dumped(e, "infoItems"),
            json::write(json::parse(R"([{"key": "AR_baud", "value": "9600", "flag": 0},
              {"key": "AR_F", "value": "2.4", "flag": 0}, {"key": "AR_ver", "value": "", "flag": 0},
              {"key": "AR_L", "value": "10", "flag": 0}, {"key": "AR_master", "value": "", "flag": 0},
              {"key": "AR_slave", "value": "", "flag": 1}, {"key": "MK", "value": "ATmega", "flag": 0}])")));
  // A module code that is none of the seven: button 1397 does nothing.
  b.module = "AR_unknown";
  e = element(b);
  const Element before = e;
  ui = FakeUi();
  ui.dialogs.push_back([](DialogModel& m) {
    m.trigger(ar::kParameters);
    return true;
  });
  ASSERT_TRUE(kindNamed("ARDUINO").edit(ui, e));
  EXPECT_EQ(e, before);
  EXPECT_EQ(ui.dialogIds, std::vector<int>{260});
}

TEST(ArduinoDialog, SketchNestingAndEditingTheStoredLine) {
  using L = std::vector<std::string>;
  const L lines = {"void setup()", "{", "x = 1;", "}"};
  EXPECT_EQ(ar::sketchLines(lines, true), (L{"  void setup()", "  {", "    x = 1;", "  }"}));
  EXPECT_EQ(ar::sketchLines(lines, false), (L{"void setup()", "{", "  x = 1;", "}"}));
  // However deep a file nests, the indent shown is bounded; the nesting itself is followed exactly.
  L deep(100000, "{");
  deep.push_back("x");
  for (int i = 0; i < 100000; ++i) deep.push_back("}");
  deep.push_back("y");
  const L shown = ar::sketchLines(deep, true);
  EXPECT_EQ(shown[100000], std::string(2 * (ar::kMaxShownDepth + 1), ' ') + "x");
  EXPECT_EQ(shown.back(), "  y");
  EXPECT_EQ(shown[200000], "  }");

  Board b = kFull;
  b.sketch = {"void loop()", "{", "go();", "}"};
  Element e = element(b);
  FakeUi ui;
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.selectedRow(ar::kSketch), 3);
    EXPECT_EQ(m.lines(ar::kSketch)[2], "    go();");
    m.setSelectedRow(ar::kSketch, 2);
    m.trigger(ar::kSketch);  // CEditSketch gets "go();", not the indented line
    EXPECT_EQ(m.lines(ar::kSketch)[2], "    stop();");
    EXPECT_EQ(m.selectedRow(ar::kSketch), 3);
    m.trigger(1452);  // "{"
    EXPECT_EQ(m.text(ar::kSketchText), "{");
    m.trigger(ar::kAddSketch);
    EXPECT_EQ(m.lines(ar::kSketch), (std::vector<std::string>{"void loop()", "{", "  stop();", "}", "{"}));
    m.trigger(1450);
    m.trigger(ar::kAddSketch);
    EXPECT_EQ(m.lines(ar::kSketch).back(), "  void setup()");
    EXPECT_EQ(m.selectedRow(ar::kSketch), 5);
    m.trigger(ar::kClearSketch);
    EXPECT_EQ(m.text(ar::kSketchText), "");
    m.setSelectedRow(ar::kSketch, -1);
    m.trigger(ar::kSketch);  // no line selected: nothing opens
    return true;
  });
  ui.dialogs.push_back([](DialogModel& d) {
    EXPECT_EQ(d.caption(), "Скетч");
    EXPECT_EQ(d.form().cancelText, "Cancel");
    EXPECT_EQ(d.text(ar::kSketchLineEdit), "go();");
    d.setText(ar::kSketchLineEdit, "stop();");
    return true;
  });
  ASSERT_TRUE(kindNamed("ARDUINO").edit(ui, e));
  EXPECT_EQ(ui.dialogIds, (std::vector<int>{260, 263}));
  EXPECT_EQ(dumped(e, "sketchLines"),
            json::write(json::parse(R"j(["void loop()", "{", "stop();", "}", "{", "void setup()"])j")));
}

TEST(ArduinoDialog, PinsPictureAndCancel) {
  Element e = element(kFull);
  const Element before = e;
  FakeUi ui;
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.lines(ar::kPins), (std::vector<std::string>{"~D3  -  PWM out", "*RESET  -  reset"}));
    EXPECT_EQ(m.selectedRow(ar::kPins), -1);
    m.trigger(ar::kPins);  // no line selected: nothing opens
    m.setText(ar::kSymbol, "A0");
    m.setText(ar::kPurpose, "in");
    m.setInteger(ar::kNextInverted, 1);
    m.setInteger(ar::kNextPwm, 1);
    m.trigger(ar::kAddPin);
    EXPECT_EQ(m.integer(ar::kNextInverted), 0);
    EXPECT_EQ(m.integer(ar::kNextPwm), 0);
    EXPECT_EQ(m.text(ar::kSymbol), "A0");
    m.trigger(ar::kAddPin);
    EXPECT_EQ(m.lines(ar::kPins)[2], "*~A0  -  in");
    EXPECT_EQ(m.lines(ar::kPins)[3], "A0  -  in");
    EXPECT_EQ(m.selectedRow(ar::kPins), 3);
    m.setSelectedRow(ar::kPins, 0);
    m.trigger(ar::kPins);
    EXPECT_EQ(m.selectedRow(ar::kPins), 0);
    m.trigger(ar::kClearPin);
    EXPECT_EQ(m.text(ar::kSymbol) + m.text(ar::kPurpose), "");
    m.trigger(ar::kPicturePicker);  // cancelled: the picture's name is emptied
    EXPECT_EQ(m.text(ar::kPicture), "");
    return true;
  });
  ui.dialogs.push_back([](DialogModel& p) {  // CEditPin_MS with PWM
    EXPECT_TRUE(p.enabled(pins::kEditPwm));
    EXPECT_EQ(p.integer(pins::kEditPwm), 1);
    p.setInteger(pins::kEditPwm, 0);
    p.setInteger(pins::kEditInverted, 1);
    return true;
  });
  ui.openChoices.push_back(std::nullopt);
  ASSERT_TRUE(kindNamed("ARDUINO").edit(ui, e));
  EXPECT_EQ(kindNamed("ARDUINO").field(e, "boardPicture"), "");
  EXPECT_EQ(dumped(e, "pins"),
            json::write(json::parse(R"([{"symbol": "D3", "purpose": "PWM out", "inverted": 1, "pwm": 0},
              {"symbol": "RESET", "purpose": "reset", "inverted": 3, "pwm": 0},
              {"symbol": "A0", "purpose": "in", "inverted": 1, "pwm": 1},
              {"symbol": "A0", "purpose": "in", "inverted": 0, "pwm": 0}])")));

  // Cancel in dialog 260 changes nothing, whatever its sub-dialogs accepted.
  Element kept = before;
  ui = FakeUi();
  ui.dialogs.push_back([](DialogModel& m) {
    m.trigger(ar::kParameters);
    m.trigger(ar::kAddPin);
    m.trigger(ar::kAddSketch);
    return false;
  });
  ui.dialogs.push_back([](DialogModel&) { return true; });
  EXPECT_FALSE(kindNamed("ARDUINO").edit(ui, kept));
  EXPECT_EQ(kept, before);
}

class ArduinoDatabase : public TempDirTest {
 protected:
  FakeUi ui;
  DanEditor editor{ui};
};

TEST_F(ArduinoDatabase, OpenAddCopyAndSaveKeepTheTag) {
  Board servo{"SG90", "AR_servo_drive"};
  ui.openChoices.push_back(put("a.dan", arduinoFile({kFull, servo}, "TSR12")));
  ASSERT_TRUE(editor.open());
  EXPECT_TRUE(ui.messages.empty());  // never treated as old
  EXPECT_EQ(editor.subgroupTexts().size(), 7u);
  EXPECT_EQ(editor.listLine(1), "SG90");
  // Copy and add keeps the source's module whatever the subgroup list shows.
  editor.chooseSubgroup(0);
  editor.search("SG");
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(ar::kName), "SG90");
    return true;
  });
  editor.copyAndAdd();
  ASSERT_EQ(ui.messages.size(), 1u);  // the duplicate warning, then added all the same
  EXPECT_EQ(ui.messages[0].caption, "Предупреждение");
  ASSERT_EQ(editor.elementCount(), 3);
  EXPECT_EQ(kindNamed("ARDUINO").field(editor.collection(13)[2], "moduleCode"), "AR_servo_drive");
  EXPECT_EQ(editor.currentIndex(), 2);
  // Add takes the module of the selected subgroup.
  editor.chooseSubgroup(1);
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(ar::kName, "Shield");
    return true;
  });
  editor.add();
  ASSERT_EQ(editor.elementCount(), 4);
  EXPECT_EQ(kindNamed("ARDUINO").field(editor.collection(13)[3], "moduleCode"), "AR_shield");
  EXPECT_TRUE(kindNamed("ARDUINO").toJson(editor.collection(13)[3]).find("infoItems")->array().empty());
  ASSERT_TRUE(editor.save());
  EXPECT_EQ(loadDatabase(contents(pathOf("a.dan")), kindNamed("ARDUINO")).db.versionTag, "TSR12");
}
