// Zener diodes and stabistors.
#include "core/engine/kind_spec.h"
#include "core/ui/code_table.h"
#include "core/ui/dialog_model.h"

namespace quillon::kinds {
namespace {

// Each row pairs a code with the text shown for it. The combo in stabSpec names its value by the
// text "Нет", not by the code "NT", so rewording a text here means rewording it there too.
const CodeTable kPurpose = {{"NT", "Нет"},
                            {"OB", "Общего назначения"},
                            {"PR", "Прецизионные"},
                            {"IM", "Импульсные"},
                            {"DA", "Двуханодные"}};
const CodeTable kZenerKind = {{"NT", "Нет"}, {"ST", "Стабилитроны"}, {"SB", "Стабисторы"}};

// The ids needed by both the button code and the form are named here, so the two can't drift
// apart. The form's other controls are used once and keep plain numbers.
enum : int { kType = 1009, kUNom = 1050, kButton00 = 1371, kButton000 = 1372, kButton2V7 = 1373 };

using namespace form;
using layout::added;
using layout::text;

// How the end of a type name is turned into a voltage, one value for each of the three buttons.
enum class VoltageButton { LastTwo, LastThree, PointBeforeLast };

// Box 1050 from the end of the type in box 1009.
void setVoltageFromType(DialogModel& m, VoltageButton button) {
  const std::string& type = m.text(kType);
  // With no type entered, a press leaves the voltage box as it was instead of clearing it.
  if (type.empty()) return;
  const size_t n = type.size();
  switch (button) {
    case VoltageButton::LastTwo:
      // A type ending in "56" gives "56". The length test matters because size_t is unsigned: n -
      // 2 would wrap round for a one-character type and substr would throw. Such a type is copied
      // whole.
      m.setText(kUNom, type.substr(n >= 2 ? n - 2 : 0));
      break;
    case VoltageButton::LastThree:
      // The same cut with three characters: a type ending in "510" gives "510", and one of three
      // characters or fewer is copied whole.
      m.setText(kUNom, type.substr(n >= 3 ? n - 3 : 0));
      break;
    // For types that write the decimal point as a letter: "2V7" at the end gives "2.7". The middle
    // character is dropped without being looked at, so "217" would give "2.7" as well.
    case VoltageButton::PointBeforeLast:
      // Too short a type has no third-last character: the box keeps its text.
      if (n >= 3) m.setText(kUNom, std::string{type[n - 3], '.', type[n - 1]});
      break;
  }
}

// The actions capture nothing and get the model when they run, so each press works from the type
// as it stands then, not as it was when the dialog was prepared.
void prepareVoltageButtons(Ui&, DialogModel& m, const KindForm&) {
  m.setAction(kButton00, [](DialogModel& d) { setVoltageFromType(d, VoltageButton::LastTwo); });
  m.setAction(kButton000, [](DialogModel& d) { setVoltageFromType(d, VoltageButton::LastThree); });
  m.setAction(kButton2V7, [](DialogModel& d) { setVoltageFromType(d, VoltageButton::PointBeforeLast); });
}

}  // namespace

// Layout and form are tied together by field names such as "uNom", so a renamed field must change
// in both. Their orders are independent: the layout has iMax before iMin, the form the reverse.
KindSpec stabSpec() {
  return {
      .signature = "SPECIFIC_DAN_STAB",
      .listText = "Стабилитроны и стабисторы",
      .currentTag = "TSR28",
      .previousTag = "TSR27",
      .layout = {text("typeName"), text("analog"), text("caseName"), added(text("scheme")), text("uNom"), text("uMin"),
       text("uMax"), text("iMax"), text("iMin"), text("pMax"), text("iTest"), text("rDiff"), text("tcPlus"),
                 text("tcMinus"), text("temperature"), text("purpose"), text("standard"), text("zenerKind")},
      .forms = {{FormDecl{141,
                 "Стабилитроны и стабисторы",
                 {
                     edit(kType, "Тип", "typeName"),
                     button(kButton00, "00"),
                     button(kButton000, "000"),
                     button(kButton2V7, "2V7"),
                     edit(1188, "Аналог", "analog"),
                     edit(1281, "Схема", "scheme"),
                     // The column row, left to right: the minimum current stands before the maximum.
                     column(kUNom, "Uст.ном, В", "uNom"),
                     column(1051, "Uст.min, В", "uMin"),
                     column(1052, "Uст.max, В", "uMax"),
                     column(1054, "Iст.min, мА", "iMin"),
                     column(1053, "Iст.max, мА", "iMax"),
                     column(1055, "Pmax, мВт", "pMax"),
                     column(1056, "Iст, мА", "iTest"),
                     column(1057, "rст.max, Ом", "rDiff"),
                     column(1058, "+αUст, %/°C", "tcPlus"),
                     column(1059, "−αUст, %/°C", "tcMinus"),
                     column(1049, "T,°C", "temperature"),
                     column(1137, "КОРПУС", "caseName"),
                     combo(1093, "Назначение", "purpose", kPurpose, "Нет"),
                     combo(1094, "Вид", "zenerKind", kZenerKind, "Нет"),
                     combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
                 }}}},
      .analogField = "analog",
      .prepare = prepareVoltageButtons,
  };
}

}  // namespace quillon::kinds
