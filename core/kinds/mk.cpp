// Microcontrollers: a microcircuit's texts, functions and pins, with one fixed set of parameters that
// two sub-dialogs of the editor Cmk edit.
#include "core/kinds/mk.h"

#include "core/engine/kind_spec.h"
#include "core/kinds/pin_panel.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::added;
using layout::integer;
using layout::text;

// The order of the push_back calls is the order of the record's fields. The names are split over
// several loops because neighbouring fields differ in type or in being wrapped in added(); merging
// loops would move fields.
Layout mkLayout() {
  Layout l;
  for (const char* n : {"typeName", "analog", "standard", "caseName", "diagramPicture", "casePicture",
                        "instructionCount", "flashSize", "eepromSize", "sramSize", "clockFrequency"})
    l.push_back(text(n));
  l.push_back(integer("hasWatchdog"));
  for (const char* n : {"powerSavingModes", "digitalIoCount", "pwmOutputCount", "analogInputCount"})
    l.push_back(added(text(n)));
  for (const char* n : {"hasUart", "hasSpi", "hasI2c"}) l.push_back(added(integer(n)));
  for (const char* n : {"oscillatorPicture", "externalClockPicture", "rcClockPicture"}) l.push_back(text(n));
  l.push_back(added(text("watchdogPicture")));
  // Both counts come before either list, so the number of functions and the number of pins are
  // together in the record, ahead of the items they count.
  l.push_back(layout::countOf("functions"));
  l.push_back(layout::countOf("pins"));
  // A function is a single text without a field name, whereas a pin is a group of three named
  // fields.
  l.push_back(layout::listApart("functions", {text(nullptr)}));
  l.push_back(layout::listApart("pins", {text("symbol"), text("purpose"), integer("inverted")}));
  return l;
}

// The flags hasWatchdog, hasUart, hasSpi and hasI2c are integers in the layout and so get check
// boxes; the other fields are texts. picture(1387, 1386) names the edit it serves, so the two
// numbers have to change together.
KindForm parametersForm() {
  KindForm f{{mk::kParametersForm,
              "Параметры",
              {edit(1358, "Количество команд", "instructionCount"),
               edit(1359, "Объем Flash памяти (Кбайт)", "flashSize"),
               edit(1360, "Объем EEPROM (Кбайт)", "eepromSize"),
               edit(1361, "Объем SRAM (Кбайт)", "sramSize"),
               edit(1362, "Тактовая частота", "clockFrequency"),
               check(1363, "Сторожевой таймер с автономным генераторм", "hasWatchdog"),
               edit(1386, "Схема сторожевого таймера", "watchdogPicture"),
               picture(1387, 1386),
               edit(1382, "Режимы энергосбережения", "powerSavingModes"),
               edit(1383, "Цифровые входы/выходы", "digitalIoCount"),
               edit(1384, ".. из которых могут использоваться как выходы ШИМ", "pwmOutputCount"),
               edit(1385, "Аналоговые входы", "analogInputCount"),
               line(),
               label("Интерфейсы:"),
               check(1388, "UART", "hasUart"),
               check(1389, "SPI", "hasSpi"),
               check(1390, "I2C", "hasI2c"),
               end()}}};
  // Ties this form to the "Параметры" button of editorForm, which uses the same constant as its
  // control number.
  f.opener = mk::kParameters;
  return f;
}

KindForm clockForm() {
  KindForm f{{mk::kClockForm,
              "Генерация тактовой частоты",
              {edit(1365, "Схема подключения тактового генератора", "oscillatorPicture"),
               picture(1368, 1365),
               edit(1366, "Схема подключения внешнего источника тактового сигнала", "externalClockPicture"),
               picture(1369, 1366),
               edit(1367, "Схема подключения задающего конденсатора и резистора", "rcClockPicture"),
               picture(1370, 1367)}}};
  f.opener = mk::kClock;
  return f;
}

// Builds the main dialog: the texts and two sub-dialog buttons, the function panel, then a right
// column with the pin panel and its buttons. The parameters and clock pictures are not edited here
// but in the two subforms, which work on fields of the same record layout.
KindForm editorForm() {
  std::vector<ControlDecl> c = {
      edit(1009, "Тип", "typeName"),
      edit(1188, "Аналог", "analog"),
      combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
      edit(1085, "Корпус", "caseName"),
      picture(1269, 1085),
      edit(1251, "Функциональная схема", "diagramPicture"),
      picture(1268, 1251),
      edit(1304, "Внешний вид корпуса", "casePicture"),
      picture(1305, 1304),
      line(),
      button(mk::kParameters, "Параметры"),
      button(mk::kClock, "Генерация тактовой частоты"),
      end(),
  };
  // functionPanel() returns its controls by value, so they can be moved out of the temporary list,
  // which lives until the loop ends.
  for (auto& p : pins::functionPanel()) c.push_back(std::move(p));
  c.push_back(rightColumn());
  for (auto& p : pins::pinPanel()) c.push_back(std::move(p));
  c.push_back(group("Выводы"));
  c.push_back(grid(6));
  // Six chosen pin buttons fill the one row of grid(6). The first end() below closes the grid and
  // the second closes the group, in the reverse order of opening.
  for (const int id : {1231, 1276, 1323, 1229, 1230, 1318}) c.push_back(pins::pinButtonControl(id));
  c.push_back(end());
  c.push_back(end());
  KindForm f{{254, "Микроконтроллеры", std::move(c)}};
  f.subforms = {parametersForm(), clockForm()};
  return f;
}

}  // namespace

// There is one editor and no family field, as the record has the same fields for every
// microcontroller. prepare attaches the behaviour of the function and pin panels, which editorForm
// only lays out.
KindSpec mkSpec() {
  return {
      .signature = "SPECIFIC_DAN_MK",
      .listText = "Микроконтроллеры",
      .currentTag = "TSR13",
      .previousTag = "TSR12",
      .messageEndsLine = false,
      .layout = mkLayout(),
      .forms = {editorForm()},
      .prepare = [](Ui& ui, DialogModel& m, const KindForm&) { pins::installPanels(ui, m); },
  };
}

}  // namespace quillon::kinds
