// Arduino boards and modules.
#include "core/kinds/arduino.h"

#include <algorithm>
#include <cstring>

#include "core/archive/codec.h"
#include "core/engine/kind_spec.h"
#include "core/kinds/pin_panel.h"
#include "core/ui/dialog_model.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

using namespace form;
using layout::integer;
using layout::text;

// The sketch list shows the lines flat after an add, until the next edit.
enum : int { kSketchFlat = -2 };

// Scalar texts come first, then the counts of the three lists, then the lists themselves in the
// same order as their counts. The names are the link to the dialog and to arduinoSpec's
// familyField, so a rename here has to be made there as well.
Layout arduinoLayout() {
  Layout l;
  for (const char* n : {"boardName", "boardPicture", "boardSizeX", "boardSizeY", "moduleCode"}) l.push_back(text(n));
  for (const char* n : {"infoItems", "pins", "sketchLines"}) l.push_back(layout::countOf(n));
  // Column order is a contract: infoLines and editParameters read these cells by position, 0 key,
  // 1 value, 2 flag.
  l.push_back(layout::listApart("infoItems", {text("key"), text("value"), integer("flag")}));
  // pinLines reads these by position too: 0 symbol, 1 purpose, 2 inverted, 3 pwm.
  l.push_back(layout::listApart("pins", {text("symbol"), text("purpose"), integer("inverted"), integer("pwm")}));
  l.push_back(layout::listApart("sketchLines", {text(nullptr)}));
  return l;
}

// `line` stays null for a value key, so it may be read only after testing `flag`; infoLines builds
// such a line from `label`.
ArduinoKey value(const char* key, int control, const char* label) { return {key, control, label, false, nullptr}; }
// The default yes and no texts start with a space because they are glued straight onto `line`. A
// caller whose `line` already ends in a space can pass them without it.
ArduinoKey flag(const char* key, int control, const char* label, const char* line, const char* yes = " Есть",
                const char* no = " Нет", const char* checkText = nullptr) {
  return {key, control, label, true, line, yes, no, checkText};
}

// The parameter dialog of a module: its value edits and check boxes in key order; check boxes that
// share a label beside them stand in one row after it.
FormDecl parameterForm(int id, const char* caption, const std::vector<ArduinoKey>& keys, const char* cancel = "Отмена") {
  std::vector<ControlDecl> c;
  for (size_t i = 0; i < keys.size(); ++i) {
    const ArduinoKey& k = keys[i];
    // Edits and check boxes here carry no field name: editParameters moves their contents to and
    // from the information rows by control number.
    if (!k.flag) {
      c.push_back(edit(k.control, k.label, nullptr));
      continue;
    }
    if (!k.checkText) {
      c.push_back(check(k.control, k.label));
      continue;
    }
    // Labels are compared by content, since equal literals need not share an address. In
    // AR_bluetooth, AR_master (index 4) and AR_slave (index 5) share a label, so the row opens at
    // 4 and closes at 5; a key with no such neighbour is both first and last and gets a row of its
    // own.
    const bool first = i == 0 || !keys[i - 1].checkText || std::strcmp(keys[i - 1].label, k.label) != 0;
    const bool last = i + 1 == keys.size() || !keys[i + 1].checkText || std::strcmp(keys[i + 1].label, k.label) != 0;
    if (first) {
      c.push_back(line());
      c.push_back(label(k.label));
    }
    c.push_back(check(k.control, k.checkText));
    // Closes the line() opened at the first key of the run; the two must stay paired or the
    // controls that follow would fall into this row.
    if (last) c.push_back(end());
  }
  return {id, caption, std::move(c), cancel};
}

ArduinoModule module(const char* code, const char* subgroupText, int subgroupCode, int id, const char* caption,
                     std::vector<ArduinoKey> keys, const char* cancel = "Отмена") {
  // The form has to be built while `keys` is still filled, because the return statement moves the
  // vector away.
  FormDecl f = parameterForm(id, caption, keys, cancel);
  return {code, subgroupText, subgroupCode, std::move(f), std::move(keys)};
}

// Module order here becomes subgroup order, and key order becomes both the order of the dialog's
// controls and that of the items written on OK. Control numbers may repeat between modules (1411
// is AR_F in two of them), as each has its own form, but must differ within one, where
// editParameters reads values back by number.
std::vector<ArduinoModule> makeModules() {
  const char* yes = "Есть";
  const char* no = "Нет";
  std::vector<ArduinoModule> m;
  m.push_back(module("AR_MK", "Контроллеры", 43, 261, "Arduino - Контроллеры",
                     {value("MK", 1398, "Микроконтроллер"), value("FLASH", 1359, "Объем Flash памяти Кб"),
                      value("EEPROM", 1360, "Объем EEPROM Кб"), value("SRAM", 1361, "Объем SRAM Кб"),
                      value("TAKT_CHAST", 1362, "Тактовая частота МГц"),
                      value("DIG_IO", 1383, "Цифровые входы/выходы"),
                      value("PWM", 1384, ".. из которых могут использоваться как выходы ШИМ"),
                      value("ADC_IO", 1385, "Аналоговые входы"),
                      flag("UART", 1388, "Интерфейс UART", "Интерфейс UART - ", yes, no),
                      flag("SPI", 1389, "Интерфейс SPI", "Интерфейс SPI - ", yes, no),
                      flag("I2C", 1390, "Интерфейс I2C", "Интерфейс I2C - ", yes, no)},
                     ""));
  m.push_back(module("AR_shield", "Платы расширения", 44, 268, "Dialog",
                     {value("DIG_IO", 1383, "Цифровые входы/выходы"), value("ADC_IO", 1385, "Аналоговые входы"),
                      flag("UART", 1388, "Интерфейс UART", "Интерфейс UART "),
                      flag("SPI", 1389, "Интерфейс SPI", "Интерфейс SPI "),
                      flag("I2C", 1390, "Интерфейс I2C", "Интерфейс I2C "),
                      flag("SD_CARD", 1436, "Интерфейс SD card", "Интерфейс SD_CARD "),
                      flag("ACP220", 1437, "Интерфейс ACP220", "Интерфейс ACP220 "),
                      flag("BLUETOOTH", 1438, "Интерфейс Bluetooth", "Интерфейс Bluetooth "),
                      flag("LCD_PARALLEL", 1440, "Интерфейс LCD parallel", "Интерфейс LCD parallel "),
                      flag("LCD_SERIAL", 1441, "Интерфейс LCD serial", "Интерфейс LCD serial ")}));
  m.push_back(module("AR_indicator_lcd", "Индикаторы LCD", 45, 262, "Индикаторы LCD",
                     {value("SIMVOL", 1409, "Количество символов в строке"), value("STROKA", 1410, "Количество строк"),
                      value("IN", 1232, "Разрешение символов, точек")}));
  m.push_back(module("AR_servo_drive", "Серво привод", 46, 267, "Серво привод",
                     {value("AR_DV", 1427, "Диапазон вращения, град"), value("AR_KM", 1428, "Крутящий момент"),
                      value("AR_S", 1429, "Скорость вращения"), value("AR_N", 1430, "Направление вращения"),
                      value("AR_MSH", 1431, "Материал шестерней"), value("AR_MK", 1432, "Материал корпуса")}));
  // The two mode flags share the label "Режимы работы:", which is what puts them in one row. The
  // first one's line ends in a space and the second's does not, hence their different yes and no
  // texts; both show one space before "Есть".
  m.push_back(module("AR_bluetooth", "Bluetooth", 47, 265, "Bluetooth",
                     {value("AR_baud", 1417, "Скорость передачи данных, бод"),
                      value("AR_F", 1411, "Рабочие частоты, ГГц"),
                      value("AR_ver", 1418, "Поддержка спецификации bluetooth"),
                      value("AR_L", 1412, "Дальность связи, м"),
                      flag("AR_master", 1415, "Режимы работы:", "Режим работы: Ведущий (master) ", yes, no,
                           "Ведущий (master)"),
                      flag("AR_slave", 1416, "Режимы работы:", "Режим работы: Ведомый (slave)", " Есть", " Нет",
                           "Ведомый (slave)")}));
  m.push_back(module("AR_datchik_L", "Датчики расстояния", 48, 264, "Датчики расстояния",
                     {value("AR_F", 1411, "Частота ультразвука, кГц"), value("AR_L", 1412, "Измеряемая дальность, см"),
                      value("AR_D", 1413, "Точность измерения, см"), value("AR_G", 1414, "Угол измерения, град")}));
  // For the flags the check box and the information line are worded apart: "Есть измерение
  // давления" in the dialog gives "Измерение давления Есть" in the list when set.
  m.push_back(module("AR_datchik_T", "Датчики температуры, влажности, давления", 49, 266, "Датчики температуры, влажности, давления",
                     {flag("ON_T", 1419, "Есть измерение температры", "Измерение температры"),
                      value("T_MIN_MAX", 1420, "Диапазон измеряемой температуры, *C"),
                      value("T_D", 1421, "Точность измеряемой температуры, *C"),
                      flag("ON_P", 1422, "Есть измерение давления", "Измерение давления"),
                      value("P_MIN_MAX", 1423, "Диапазон измеряемого давления, гПа"),
                      value("P_D", 1424, "Точность измеряемого давления, гПа"),
                      flag("ON_M", 1425, "Есть измерение влажности", "Измерение влажности"),
                      value("M_MIN_MAX", 1218, "Диапазон измеряемой влажности, %"),
                      value("M_D", 1426, "Точность измеряемой влажности, %")}));
  return m;
}

// A null module is accepted, so infoLines can pass on a failed lookup and have each key treated as
// unknown. The result points into the module's own key vector.
const ArduinoKey* keyOf(const ArduinoModule* m, std::string_view key) {
  if (!m) return nullptr;
  for (const auto& k : m->keys)
    if (key == k.key) return &k;
  return nullptr;
}

// Cells of an information row: key, value, flag.
const std::string& cell(const DialogModel::Row& r, size_t i) {
  // Static, because the function returns a reference: a row with too few cells reads as empty text
  // instead of being indexed past its end.
  static const std::string kEmpty;
  return i < r.size() ? r[i] : kEmpty;
}

// An item's line in list 1145, by its module's key; a key the module does not list shows itself.
std::vector<std::string> infoLines(const DialogModel& m, const std::vector<DialogModel::Row>& rows) {
  const ArduinoModule* module = arduinoModule(m.text(kFamilyValue));
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    const bool set = DialogModel::cellInteger(cell(r, 2)) != 0;
    const ArduinoKey* k = keyOf(module, cell(r, 0));
    if (!k) {
      // Only the literal is converted from UTF-8; the cells are joined as they are. A set flag
      // with key X1 gives "X1 - 5 Есть" for the value 5 and "X1 - Есть" for an empty value, so the
      // space moves with the value.
      out.push_back(cell(r, 0) + " - " + cell(r, 1) + (set ? utf8ToCp1251Lossy(cell(r, 1).empty() ? "Есть" : " Есть") : ""));
    } else if (k->flag) {
      // The value cell plays no part for a flag key, and the flag cell none for a value key below.
      out.push_back(utf8ToCp1251Lossy(std::string(k->line) + (set ? k->yes : k->no)));
    } else {
      // The label is converted before the value is appended, so the cell does not go through the
      // UTF-8 conversion. FLASH with the value 32 shows "Объем Flash памяти Кб - 32".
      out.push_back(utf8ToCp1251Lossy(std::string(k->label) + " - ") + cell(r, 1));
    }
  }
  return out;
}

// Pin line: "*" when inverted, "~" when PWM, then symbol "  -  " purpose.
std::vector<std::string> pinLines(const ControlDecl::Rows& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    std::string line;
    if (DialogModel::cellInteger(cell(r, 2)) != 0) line += '*';
    if (DialogModel::cellInteger(cell(r, 3)) != 0) line += '~';
    // A pin D3 with purpose LED and both marks set reads "*~D3  -  LED".
    out.push_back(line + cell(r, 0) + "  -  " + cell(r, 1));
  }
  return out;
}

// Controls with a field name are tied to the record; those with nullptr are scratch inputs for the
// Add buttons. Each line() and group() needs its end(), while rightColumn() takes none. Only the
// pin list gets its formatter here, as pinLines needs just the rows; the other two lists need the
// model and get theirs in prepare.
FormDecl makeDialogForm() {
  using namespace arduino;
  return {260,
          "Arduino",
          {edit(kName, "Наименование платы", "boardName"),
           edit(kPicture, "Внешний вид платы", "boardPicture"),
           picture(kPicturePicker, kPicture),
           line(),
           edit(kSizeX, "Размер платы", "boardSizeX"),
           edit(kSizeY, "X", "boardSizeY"),
           end(),
           group("Информация"),
           listBox(kInfo, "Информация", "infoItems"),
           button(kParameters, "Добавить / Изменить"),
           end(),
           rightColumn(),
           group("Назначение выводов"),
           listBox(kPins, "Назначение выводов", "pins", pinLines),
           feeds(kAddPin, edit(kSymbol, "Символ", nullptr)),
           feeds(kAddPin, edit(kPurpose, "Назначение", nullptr)),
           line(),
           check(kNextInverted, "Инверсный вывод"),
           check(kNextPwm, "PWM"),
           end(),
           line(),
           tip("Добавить вывод", button(kAddPin, "Добавить")),
           tip("Очистить поля - Символ и Назначение", button(kClearPin, "X")),
           end(),
           end(),
           group("Скетч"),
           listBox(kSketch, "Скетч", "sketchLines"),
           feeds(kAddSketch, edit(kSketchText, "Строка скетча", nullptr)),
           line(),
           captionInto(1450, "void setup()", kSketchText),
           captionInto(1451, "void loop()", kSketchText),
           captionInto(1452, "{", kSketchText),
           captionInto(1453, "}", kSketchText),
           captionInto(1454, "//", kSketchText),
           end(),
           line(),
           tip("Добавить строку скетча", button(kAddSketch, "Добавить")),
           tip("Очистить поле - Строка скетча", button(kClearSketch, "X")),
           end(),
           end()}};
}

// Button 1397: the module's dialog filled by key; on OK the module's items in its order, then the
// items whose keys it does not know, as they were.
void editParameters(Ui& ui, DialogModel& d) {
  const ArduinoModule* module = arduinoModule(d.text(kFamilyValue));
  // With a module code not in the table there are no keys to build a dialog from, so the button
  // does nothing.
  if (!module) return;
  DialogModel p(module->form);
  // A reference into `d`, not a copy: the new list is built aside in `items`, and `rows` is read
  // to the end before being replaced.
  const auto& rows = d.rows(arduino::kInfo);
  for (const auto& k : module->keys) {
    // The first item with the key fills the control. Should a key occur twice, the later rows are
    // dropped on OK, because exactly one row is written for each known key.
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const DialogModel::Row& r) { return cell(r, 0) == k.key; });
    if (it == rows.end()) continue;
    if (k.flag)
      p.setInteger(k.control, DialogModel::cellInteger(cell(*it, 2)) != 0 ? 1 : 0);
    else
      p.setText(k.control, cell(*it, 1));
  }
  // Cancel leaves here, before anything in `d` has changed.
  if (!ui.runDialog(p)) return;
  std::vector<DialogModel::Row> items;
  for (const auto& k : module->keys) {
    // Each key of the module gets a row, even one the list lacked before. For AR_indicator_lcd a
    // list of X1 and STROKA becomes SIMVOL, STROKA, IN, X1.
    if (k.flag)
      items.push_back({k.key, "", p.integer(k.control) != 0 ? "1" : "0"});
    else
      items.push_back({k.key, p.text(k.control), "0"});
  }
  for (const auto& r : rows)
    if (!keyOf(module, cell(r, 0))) items.push_back(r);
  d.rows(arduino::kInfo) = std::move(items);
  // Rows may have moved or grown in number, so the old selection index no longer means the same
  // item.
  d.setSelectedRow(arduino::kInfo, -1);
}

// An empty list gives 0 - 1 = -1, which is the "no selection" value used elsewhere here.
void selectLast(DialogModel& d, int list) { d.setSelectedRow(list, static_cast<int>(d.rows(list).size()) - 1); }

// The dialog's own buttons and lines, once it is filled.
void prepare(Ui& ui, DialogModel& m, const KindForm&) {
  using namespace arduino;
  m.setSelectedRow(kPins, -1);
  selectLast(m, kSketch);
  m.setLineFormatter(kInfo, infoLines);
  m.setLineFormatter(kSketch, [](const DialogModel& d, const std::vector<DialogModel::Row>& rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const auto& r : rows) lines.push_back(cell(r, 0));
    // kSketchFlat is a model value under a negative number that none of the form's controls uses.
    // Adding sets it to 1 and editing puts it back to 0, which picks the nested view.
    return sketchLines(lines, d.integer(kSketchFlat) == 0);
  });
  pins::installPinPanel(ui, m, {kPins, kSymbol, kPurpose, kNextInverted, kAddPin, kClearPin, kNextPwm});
  // The actions hold `ui` by reference, so it must outlive the model; the model itself comes in as
  // the argument.
  m.setAction(kParameters, [&ui](DialogModel& d) { editParameters(ui, d); });
  m.setAction(kAddSketch, [](DialogModel& d) {
    d.rows(kSketch).push_back({d.text(kSketchText)});
    // Set along with the new row, so the formatter shows the list flat from this add on.
    d.setInteger(kSketchFlat, 1);
    selectLast(d, kSketch);
  });
  m.setAction(kClearSketch, [](DialogModel& d) { d.setText(kSketchText, {}); });
  // The stored line is edited, never the indented one the list shows.
  m.setAction(kSketch, [&ui](DialogModel& d) {
    const int row = d.selectedRow(kSketch);
    // The sign is tested first, since -1 cast to size_t would become a huge index.
    if (row < 0 || static_cast<size_t>(row) >= d.rows(kSketch).size()) return;
    DialogModel e(sketchForm());
    e.setText(kSketchLineEdit, cell(d.rows(kSketch)[row], 0));
    if (!ui.runDialog(e)) return;
    d.rows(kSketch)[row] = {e.text(kSketchLineEdit)};
    // Reached only after OK; a cancelled edit keeps both the row and the current view.
    d.setInteger(kSketchFlat, 0);
    selectLast(d, kSketch);
  });
}

}  // namespace

const std::vector<ArduinoModule>& arduinoModules() {
  // Built on the first call and not changed afterwards, so the pointers handed out by
  // arduinoModule and keyOf stay valid while the program runs.
  static const std::vector<ArduinoModule> modules = makeModules();
  return modules;
}

const ArduinoModule* arduinoModule(std::string_view code) {
  for (const auto& m : arduinoModules())
    if (code == m.code) return &m;
  return nullptr;
}

namespace kinds {
namespace {
std::vector<SubgroupSpec> moduleSubgroups() {
  std::vector<SubgroupSpec> out;
  // The module's code goes along with its subgroup; it is the same text arduinoModule looks up
  // later.
  for (const ArduinoModule& m : arduinoModules()) out.push_back({m.subgroupText, m.subgroupCode, m.code});
  return out;
}
}  // namespace

KindSpec arduinoSpec() {
  return {
      .signature = "SPECIFIC_DAN_ARDUINO",
      .listText = "Arduino",
      .currentTag = "",
      // Each subgroup adds elements of one module type.
      .subgroups = moduleSubgroups(),
      .layout = arduinoLayout(),
      .forms = {{makeDialogForm()}},
      .familyField = "moduleCode",
      .prepare = prepare,
  };
}

}  // namespace kinds

namespace arduino {

const FormDecl& sketchForm() {
  // A line of code wants the room of one.
  static const FormDecl f{263, "Скетч", {wide(60, edit(kSketchLineEdit, "Строка скетча", nullptr))}, "Cancel"};
  return f;
}

// Only a line that is exactly "{" or "}" counts as a brace; "if (x) {" does not. Nested, the lines
// "void loop()", "{", "x;", "}" get 2, 2, 4 and 2 spaces; flat, they get 0, 0, 2 and 0.
std::vector<std::string> sketchLines(const std::vector<std::string>& lines, bool nested) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  int64_t depth = 0;
  bool marker = false;
  for (const std::string& l : lines) {
    if (nested) {
      // Lowered before the indent is worked out, so a closing brace lines up with its opening one.
      // Surplus closing braces take the depth below zero, and the clamp then gives no indent.
      if (l == "}") --depth;
      // The depth is followed exactly; only the indent shown is bounded, so a file of braces costs
      // no more than its lines.
      const int64_t pairs = std::clamp<int64_t>(depth + 1, 0, kMaxShownDepth + 1);
      // The clamp keeps `pairs` within 0 to 17, so the cast is sound and the indent is at most 34
      // spaces.
      out.push_back(std::string(2 * static_cast<size_t>(pairs), ' ') + l);
      if (l == "{") ++depth;
    } else {
      // Flat view knows one level only: the first "}" ends the indent, however many "{" came
      // before it.
      if (l == "}") marker = false;
      out.push_back((marker ? "  " : "") + l);
      // Set after the line is output, so the opening brace itself stays at the margin.
      if (!marker && l == "{") marker = true;
    }
  }
  return out;
}

}  // namespace arduino

}  // namespace quillon
