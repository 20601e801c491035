#pragma once
// The function and pin panels that the microcircuit, microcontroller and Arduino editors share, and
// their small dialogs: CEditFuc_MS (225), CEditPin_MS (226), CVcc (246) and C1N (247).
#include <optional>
#include <string>
#include <vector>

#include "core/ui/form.h"

namespace quillon {

class DialogModel;
class Ui;

namespace pins {

// Control numbers of the panels, the same in every editor that has them.
enum : int {
  kFunctions = 1222,
  kFunctionText = 1226,
  kAddFunction = 1224,
  kClearFunction = 1018,
  kPins = 1223,
  kSymbol = 1228,
  kPurpose = 1227,
  kNextInverted = 1357,
  kAddPin = 1225,
  kClearPin = 1019,
  kOneToN = 1321,
};
// CEditPin_MS's boxes.
enum : int { kEditSymbol = 1228, kEditPurpose = 1227, kEditInverted = 1357, kEditPwm = 1384 };

const FormDecl& editFunctionForm();  // 225 "Редактировать функцию"
const FormDecl& editPinForm();       // 226 "Редактировать вывод"
const FormDecl& supplyForm();        // 246 "Установка питания"
const FormDecl& digitForm();         // 247 "Установка значения"

// A pin row holds symbol, purpose, inverted (decimal) and, for Arduino modules, the PWM flag.
// Its line: number, "*" when inverted, then "  -  " symbol "  -  " purpose.
std::vector<std::string> pinLines(const ControlDecl::Rows& rows);

struct PinButton {
  enum Kind { Plain, Supply, NegativeSupply, Numbered };
  int id;
  const char* caption;
  const char* symbol;   // Numbered: "{}" stands for the digit
  const char* purpose;  // UTF-8; Numbered: "{}" stands for the digit
  const char* tooltip;  // UTF-8, empty: none
  Kind kind = Plain;
};
// Every pin button of the microcircuit editor; the other editors have some of them.
const std::vector<PinButton>& pinButtons();
const PinButton* pinButton(int id);
// The button's control, caption and tooltip.
ControlDecl pinButtonControl(int id);

// The controls of the two panels (list boxes, edits, buttons), in the order a form lists them.
std::vector<ControlDecl> functionPanel();
std::vector<ControlDecl> pinPanel();

// A pin list with its edits, one-shot boxes and buttons; the Arduino editor numbers its own.
struct PinPanelIds {
  int list = kPins, symbol = kSymbol, purpose = kPurpose, inverted = kNextInverted, add = kAddPin,
      clear = kClearPin;
  int pwm = 0;  // the next pin's PWM box; 0: pins have no PWM flag and CEditPin_MS shows its box disabled
};
// Gives `m` the pin list's behaviour: add (the one-shot boxes clear after use), clear the edits, edit
// the selected pin on double click.
void installPinPanel(Ui& ui, DialogModel& m, const PinPanelIds& ids);

// Gives `m` both panels of the microcircuit editors: the function list, the pin list, the pin buttons
// the form has and "< 1...N".
void installPanels(Ui& ui, DialogModel& m);

// CVcc: the chosen voltage, "x" when none was pressed or the dialog was cancelled.
std::string chooseSupply(Ui& ui);
// C1N: the digit (with a blank before it when the option is enabled and ticked); nothing on Cancel.
std::optional<std::string> chooseDigit(Ui& ui, bool blankOption);

}  // namespace pins
}  // namespace quillon
