/*
 * Builds the function and pin panels as lists of controls and gives a dialog model the actions
 * that make them work. An editor puts the controls into its form first; installPanels() then walks
 * that form and binds an action to each pin button it finds there. Pin buttons fill the symbol and
 * purpose edits, in part after asking for a voltage or a digit in a small dialog, and the add
 * button turns the edits into a row of the list. The rows and texts live in the DialogModel, so
 * the actions share state only through it. Actions keep a reference to the Ui, which has to
 * outlive them.
 */
#include "core/kinds/pin_panel.h"

#include "core/archive/codec.h"
#include "core/ui/dialog_model.h"
#include "core/ui/ui.h"

namespace quillon::pins {
namespace {

using namespace form;

// The one value CVcc and C1N hold; no control shows it.
constexpr int kValue = 0;
// The number of the check box in digitForm(); chooseDigit() enables and reads it by this number.
constexpr int kBlankOption = 1324;

// Replaces the first "{}" only and returns a pattern without one unchanged. "R{} IN" with "3"
// gives "R3 IN", and with an empty n "R IN".
std::string withDigit(const char* pattern, const std::string& n) {
  std::string s = pattern;
  if (const size_t at = s.find("{}"); at != std::string::npos) s.replace(at, 2, n);
  return s;
}

// A grid of buttons, each giving the dialog's value its caption, then the dialog's other controls.
FormDecl valueButtons(int id, const char* caption, int columns, std::initializer_list<std::pair<int, const char*>> values,
                      std::vector<ControlDecl> more = {}) {
  // The extra controls go after end(), so they stand below the grid and do not take up its cells.
  std::vector<ControlDecl> c = {grid(columns)};
  for (const auto& [control, value] : values) c.push_back(button(control, value));
  c.push_back(end());
  for (auto& m : more) c.push_back(std::move(m));
  return {id, caption, std::move(c)};
}

// Each button of the grid replaces the value with its caption; nothing shows the value.
void setValueButtons(DialogModel& d) {
  // The caption is captured by value, so the action does not depend on the form's control. Each
  // press sets the text anew: "1" and then "2" leaves "2", not "12".
  for (const auto& c : d.form().controls)
    if (c.type == ControlDecl::Type::Button)
      d.setAction(c.id, [value = c.label](DialogModel& m) { m.setText(kValue, value); });
}

}  // namespace

// The edit is bound to no field (nullptr), so the caller fills it before the dialog runs and reads
// it afterwards, by the number 1085. The form is built on the first call and shared by later ones.
const FormDecl& editFunctionForm() {
  static const FormDecl f{225, "Редактировать функцию", {edit(1085, "Функция", nullptr)}};
  return f;
}

// The boxes have the same numbers as the symbol, purpose and inverted controls of the default pin
// panel. This does not clash, because the dialog runs on a model of its own.
const FormDecl& editPinForm() {
  static const FormDecl f{226,
                          "Редактировать вывод",
                          {edit(kEditSymbol, "Символ", nullptr), edit(kEditPurpose, "Назначение", nullptr),
                           check(kEditInverted, "Инверсный вывод"), check(kEditPwm, "PWM")}};
  return f;
}

// Twelve buttons in six columns make two rows. The captions are the values themselves, so changing
// one changes the text that goes into the pin's purpose.
const FormDecl& supplyForm() {
  static const FormDecl f = valueButtons(246, "Установка питания", 6,
                                         {{1270, "3"}, {1271, "5"}, {1273, "5.5"}, {1233, "7"}, {1275, "8"},
                                          {1307, "9"}, {1279, "10"}, {1321, "11"}, {1322, "11.5"}, {1269, "12"},
                                          {1320, "15"}, {1250, "20"}});
  return f;
}

// The control numbers do not follow the digits (1273 is "3", 1233 is "4"), and some also occur in
// supplyForm() with other values: 1271 is "2" here and "5" there. Only the caption carries the
// value.
const FormDecl& digitForm() {
  static const FormDecl f = valueButtons(247, "Установка значения", 5,
                                         {{1269, "0"}, {1270, "1"}, {1271, "2"}, {1273, "3"}, {1233, "4"},
                                          {1275, "5"}, {1307, "6"}, {1279, "7"}, {1321, "8"}, {1322, "9"}},
                                         {check(kBlankOption, "В начале добавить пробел.")});
  return f;
}

// Numbers the rows from 1. A first row {"GND", "Общий", "0"} gives "1  -  GND  -  Общий", and a
// second row {"RST", "Reset", "1"} gives "2*  -  RST  -  Reset". Rows may be short: a missing cell
// is left out while both separators stay. A PWM flag in the fourth cell is not shown.
std::vector<std::string> pinLines(const ControlDecl::Rows& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    std::string line = std::to_string(i + 1);
    // The flag is kept as decimal text, so it is read as a number; any value but 0 marks the pin
    // as inverted.
    if (r.size() > 2 && DialogModel::cellInteger(r[2]) != 0) line += '*';
    line += "  -  ";
    if (!r.empty()) line += r[0];
    line += "  -  ";
    if (r.size() > 1) line += r[1];
    out.push_back(std::move(line));
  }
  return out;
}

// Built once and not changed afterwards, so pointers to its entries stay valid; installPanels()
// relies on this. Supply entries have an empty purpose because their action composes the text.
// Blanks at the end, as in "Вход " and "REF ", are part of what goes into the edits. The caption
// may differ from the symbol: "CTL SW" writes "CTL".
const std::vector<PinButton>& pinButtons() {
  using K = PinButton::Kind;
  static const std::vector<PinButton> buttons = {
      {1229, "N.C.", "N.C.", "Не используется", "Не используется"},
      {1230, "GND", "GND", "Общий", "Общий"},
      {1231, "Vcc", "Vcc", "", "Напряжение питания x В", K::Supply},
      {1276, "Vee", "Vee", "", "Напряжение питания -x В", K::NegativeSupply},
      {1323, "Vdd", "Vdd", "", "Напряжение питания x В", K::Supply},
      {1318, "-", "-", "Отсутствует", "Отсутствует"},
      {1232, "IN", "IN", "Вход ", "Вход"},
      {1233, "OUT", "OUT", "Выход ", "Выход"},
      {1240, "-(R-Y) IN", "-(R-Y) IN", "Вход цветоразностного сигнала -(R-Y)", "Вход цветоразностного сигнала -(R-Y)"},
      {1241, "-(R-Y) OUT", "-(R-Y) OUT", "Выход цветоразностного сигнала -(R-Y)",
       "Выход цветоразностного сигнала -(R-Y)"},
      {1242, "-(B-Y) IN", "-(B-Y) IN", "Вход цветоразностного сигнала -(B-Y)", "Вход цветоразностного сигнала -(B-Y)"},
      {1243, "-(B-Y) OUT", "-(B-Y) OUT", "Выход цветоразностного сигнала -(B-Y)",
       "Выход цветоразностного сигнала -(B-Y)"},
      {1244, "SDA", "SDA", "Линия данных I2C", "Линия данных I2C"},
      {1245, "SCL", "SCL", "Линия синхронизации I2C", "Линия синхронизации I2C"},
      {1246, "SSC", "SSC", "Вход стробирующих импульсов SSC", "Вход стробирующих импульсов SSC"},
      {1247, "Y IN", "Y IN", "Вход сигнала яркости Y", "Вход сигнала яркости Y"},
      {1248, "Y OUT", "Y OUT", "Выход сигнала яркости Y", "Выход сигнала яркости Y"},
      {1249, "IN IF", "IN IF", "Вход сигнала ПЧ изображения", "Вход сигнала ПЧ изображения"},
      {1250, "OUT IF", "OUT IF", "Выход сигнала ПЧ изображения", "Выход сигнала ПЧ изображения"},
      {1277, "CTL", "CTL", "Вход сигнала управления", "Вход сигнала управления"},
      {1278, "CTL SW", "CTL", "Управляющий вход коммутатора SW", "Управляющий вход коммутатора SW"},
      {1279, "REF", "REF ", "Опорный контур ", "Опорный контур"},
      {1319, "E VT", "E VT", "Эмиттер силового ключевого транзистора", "Эмиттер силового ключевого транзистора"},
      {1320, "K VT", "K VT", "Коллектор силового ключевого транзистора", "Коллектор силового ключевого транзистора"},
      {1325, "Rn IN", "R{} IN", "Вход сигнала красного ({} бит)", "Вход сигнала красного (n бит)", K::Numbered},
      {1326, "Gn IN", "G{} IN", "Вход сигнала зеленого ({} бит)", "Вход сигнала зеленого (n бит)", K::Numbered},
      {1327, "Bn IN", "B{} IN", "Вход сигнала синего ({} бит)", "Вход сигнала синего (n бит)", K::Numbered},
      {1328, "Rn OUT", "R{} OUT", "Выход сигнала красного ({} бит)", "Выход сигнала красного (n бит)", K::Numbered},
      {1329, "Gn OUT", "G{} OUT", "Выход сигнала зеленого ({} бит)", "Выход сигнала зеленого (n бит)", K::Numbered},
      {1330, "Bn OUT", "B{} OUT", "Выход сигнала синего ({} бит)", "Выход сигнала синего (n бит)", K::Numbered},
      {1333, "LEDST", "LED ST", "Выход напряжения индикации наличия стереосигнала",
       "Выход напряжения индикации наличия стереосигнала"},
      {1331, "LEDSUB", "LED SUB", "Выход напряжения индикации наличия вспомогательного сигнала",
       "Выход напряжения индикации наличия вспомогательного сигнала"},
      {1332, "LEDMAIN", "LED MAIN", "Выход напряжения индикации наличия основного сигнала",
       "Выход напряжения индикации наличия основного сигнала"},
      {1444, "STB", "STB", "Дежурный режим", ""},
      {1445, "MUTE", "MUTE", "Блокировка", ""},
      {1446, "CHn IN", "CH{} IN", "Вход канала {}", "", K::Numbered},
      {1447, "CHn OUT", "CH{} OUT", "Выход канала {}", "", K::Numbered},
      {1448, "GND IN", "GND IN", "Общий предварительных усилителей", ""},
      {1449, "GND OUT", "GND OUT", "Общий выходных каскадов", ""},
  };
  return buttons;
}

// Returns the first entry with this number, or nullptr when there is none, which installPanels()
// uses to tell pin buttons from the form's other buttons. Numbers have to be unique, or later
// entries could not be reached.
const PinButton* pinButton(int id) {
  for (const auto& b : pinButtons())
    if (b.id == id) return &b;
  return nullptr;
}

// The number has to be one from pinButtons(), since the entry found is used without a test.
ControlDecl pinButtonControl(int id) {
  const PinButton* b = pinButton(id);
  return spare(tip(b->tooltip, button(id, b->caption)));  // the boxes of the form come first
}

// Only the list box is bound to a field, "functions". The edit beside it has none, so typed text
// becomes part of the list only through the add action in installPanels().
std::vector<ControlDecl> functionPanel() {
  return {group("Выполняемые функции"),
          listBox(kFunctions, "Выполняемые функции", "functions"),
          feeds(kAddFunction, edit(kFunctionText, "Функция", nullptr)),
          button(kAddFunction, "Добавить"),
          tip("Очистить поле - Выполняемые функции", button(kClearFunction, "X")),
          end()};
}

std::vector<ControlDecl> pinPanel() {
  return {group("Назначение выводов"),
          listBox(kPins, "Назначение выводов", "pins", pinLines),
          feeds(kAddPin, edit(kSymbol, "Символ", nullptr)),
          feeds(kAddPin, edit(kPurpose, "Назначение", nullptr)),
          tip("Установленная галочка свидетельствует об ИНВЕРСНОМ выводе", check(kNextInverted, "Инверсный")),
          button(kOneToN, "< 1...N"),
          button(kAddPin, "Добавить"),
          tip("Очистить поле - Назначение выводов", button(kClearPin, "X")),
          end()};
}

// The text starts as "x", so closing with OK before pressing a button also gives "x". On Cancel
// the value is given explicitly, because a button pressed earlier has already replaced the text in
// the model.
std::string chooseSupply(Ui& ui) {
  DialogModel d(supplyForm());
  d.setText(kValue, "x");
  setValueButtons(d);
  return ui.runDialog(d) ? d.text(kValue) : std::string("x");
}

// With the option on and ticked, "7" comes back as " 7". An empty optional means Cancel, so the
// callers can tell it from a chosen value.
std::optional<std::string> chooseDigit(Ui& ui, bool blankOption) {
  DialogModel d(digitForm());
  d.setEnabled(kBlankOption, blankOption);
  setValueButtons(d);
  if (!ui.runDialog(d)) return std::nullopt;
  // A disabled box cannot have been ticked; what a script or a stale state says of it does not count.
  const bool blank = blankOption && d.integer(kBlankOption) != 0;
  return (blank ? " " : "") + d.text(kValue);
}

// The numbers are captured by value, because the caller may pass a temporary, as installPanels()
// does. The Ui is captured by reference and is used later, when a row is edited.
void installPinPanel(Ui& ui, DialogModel& m, const PinPanelIds& ids) {
  m.setAction(ids.add, [ids](DialogModel& d) {
    auto& rows = d.rows(ids.list);
    // Both flags are read before any box is cleared, and the row gets them as decimal text. Cells
    // are symbol, purpose and inverted; the fourth, PWM, is added only when the panel has such a
    // box.
    const int32_t inverted = d.integer(ids.inverted);
    rows.push_back({d.text(ids.symbol), d.text(ids.purpose), std::to_string(inverted)});
    const int32_t pwm = ids.pwm ? d.integer(ids.pwm) : 0;
    if (ids.pwm) rows.back().push_back(std::to_string(pwm));
    d.setSelectedRow(ids.list, static_cast<int>(rows.size()) - 1);
    // The boxes apply to one pin only, so they are cleared once the row is stored. The symbol and
    // purpose edits keep their text for the next pin.
    if (inverted != 0) d.setInteger(ids.inverted, 0);
    if (pwm != 0) d.setInteger(ids.pwm, 0);
  });
  m.setAction(ids.clear, [ids](DialogModel& d) {
    d.setText(ids.symbol, {});
    d.setText(ids.purpose, {});
  });
  m.setAction(ids.list, [&ui, ids](DialogModel& d) {
    const int row = d.selectedRow(ids.list);
    // With nothing selected, or a selection beyond the end of the list, there is no row to edit.
    if (row < 0 || static_cast<size_t>(row) >= d.rows(ids.list).size()) return;
    // Works on a copy, so Cancel leaves the list as it was.
    DialogModel::Row r = d.rows(ids.list)[row];
    // Short rows are padded with empty cells so that r[0] to r[2] exist. Taking the larger size
    // keeps a fourth cell that a row already has, even in a panel without PWM; its value then
    // passes through the disabled box and is written back.
    r.resize(std::max<size_t>(r.size(), ids.pwm ? 4 : 3));
    DialogModel e(editPinForm());
    e.setText(kEditSymbol, r[0]);
    e.setText(kEditPurpose, r[1]);
    e.setInteger(kEditInverted, DialogModel::cellInteger(r[2]));
    e.setInteger(kEditPwm, r.size() > 3 ? DialogModel::cellInteger(r[3]) : 0);
    e.setEnabled(kEditPwm, ids.pwm != 0);
    if (!ui.runDialog(e)) return;
    r[0] = e.text(kEditSymbol);
    r[1] = e.text(kEditPurpose);
    r[2] = std::to_string(e.integer(kEditInverted));
    if (r.size() > 3) r[3] = std::to_string(e.integer(kEditPwm));
    // The rows are fetched from the model again after the dialog, so no reference to them has to
    // stay valid while it runs.
    d.rows(ids.list)[row] = std::move(r);
    d.setSelectedRow(ids.list, row);
  });
}

// Binds the fixed buttons and lists first, then the pin buttons found in the form, so a form with
// only some of the pin buttons works too.
void installPanels(Ui& ui, DialogModel& m) {
  // Adds the text as it stands, even when it is empty or already in the list. A function row has a
  // single cell.
  m.setAction(kAddFunction, [](DialogModel& d) { d.rows(kFunctions).push_back({d.text(kFunctionText)}); });
  m.setAction(kClearFunction, [](DialogModel& d) { d.setText(kFunctionText, {}); });
  m.setAction(kFunctions, [&ui](DialogModel& d) {
    const int row = d.selectedRow(kFunctions);
    auto& rows = d.rows(kFunctions);
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    DialogModel e(editFunctionForm());
    e.setText(1085, rows[row].empty() ? std::string() : rows[row][0]);
    if (!ui.runDialog(e)) return;
    // Replaces the whole row with one cell, which also repairs a row that had none.
    d.rows(kFunctions)[row] = {e.text(1085)};
  });
  installPinPanel(ui, m, PinPanelIds{});
  // Appends to the symbol instead of replacing it, so larger numbers are built by repeated
  // presses: "D", then "1", then "2" gives "D12". With the blank option ticked, "D" and "1" give
  // "D 1". Cancel changes nothing.
  m.setAction(kOneToN, [&ui](DialogModel& d) {
    if (const auto digit = chooseDigit(ui, true)) d.setText(kSymbol, d.text(kSymbol) + *digit);
  });
  // The add, clear and "< 1...N" buttons are not in the table of pin buttons, so this loop skips
  // them and their actions set above stay in place.
  for (const auto& c : m.form().controls) {
    const PinButton* b = c.type == ControlDecl::Type::Button ? pinButton(c.id) : nullptr;
    if (!b) continue;
    m.setAction(c.id, [&ui, b](DialogModel& d) {
      switch (b->kind) {
        case PinButton::Plain:
          d.setText(kSymbol, b->symbol);
          d.setText(kPurpose, utf8ToCp1251Lossy(b->purpose));
          break;
        case PinButton::Supply:
        case PinButton::NegativeSupply: {
          // The symbol is in place before the voltage is asked; a cancelled choice still fills both.
          d.setText(kSymbol, b->symbol);
          // With "5" chosen, Vee gives "Напряжение питания -5 В" and Vcc the same without the
          // minus. After Cancel the "x" stays in the text for the user to replace.
          const std::string sign = b->kind == PinButton::NegativeSupply ? "-" : "";
          d.setText(kPurpose, utf8ToCp1251Lossy("Напряжение питания " + sign + chooseSupply(ui) + " В"));
          break;
        }
        case PinButton::Numbered: {
          // Here the digit is asked before either edit changes. "3" on "Rn IN" gives "R3 IN" and
          // "Вход сигнала красного (3 бит)". Cancel counts as an empty digit, so both edits are
          // still filled, with "R IN" and "( бит)".
          const std::string n = chooseDigit(ui, false).value_or("");
          d.setText(kSymbol, withDigit(b->symbol, n));
          d.setText(kPurpose, utf8ToCp1251Lossy(withDigit(b->purpose, n)));
          break;
        }
      }
    });
  }
}

}  // namespace quillon::pins
