// Zener diodes and stabistors.
#include "database/kinds/kinds.h"

#include "ui/ui.h"

namespace quillon {
namespace {

// The "NT" rows of this table and the next one stand for no choice; their text "Нет" is also the
// default that stabDecl gives both combos, so the two spellings have to stay the same.
const CodeTable kPurpose = {{"NT", "Нет"},
                            {"OB", "Общего назначения"},
                            {"PR", "Прецизионные"},
                            {"IM", "Импульсные"},
                            {"DA", "Двуханодные"}};
const CodeTable kZenerKind = {{"NT", "Нет"}, {"ST", "Стабилитроны"}, {"SB", "Стабисторы"}};

// The type box and the voltage box are named because setVoltageFromType uses them outside the
// declaration; the three button ids tie the controls to the actions set in prepare.
enum : int { kType = 1009, kUNom = 1050, kButton00 = 1371, kButton000 = 1372, kButton2V7 = 1373 };

using T = ControlDecl::Type;

// Field rows and control rows are joined by control id, not by position: iMax comes before iMin
// among the fields, while their columns stand the other way round. Each field row needs its
// control in the form; only the three buttons have no field.
KindDecl stabDecl() {
  return KindDecl{
      0,
      {
          {"typeName", kType},
          {"analog", 1188},
          {"caseName", 1137},
          {"scheme", 1281, nullptr, false},
          {"uNom", kUNom},
          {"uMin", 1051},
          {"uMax", 1052},
          {"iMax", 1053},
          {"iMin", 1054},
          {"pMax", 1055},
          {"iTest", 1056},
          {"rDiff", 1057},
          {"tcPlus", 1058},
          {"tcMinus", 1059},
          {"temperature", 1049},
          {"purpose", 1093, &kPurpose},
          {"standard", 1090, &standardTable()},
          {"zenerKind", 1094, &kZenerKind},
      },
      "Этот файл от старой версии 2.7.\rБудет произведена автоматическая конвертация\rв новую версию 2.8.\r",
      FormDecl{141,
               "Стабилитроны и стабисторы",
               {
                   {kType, T::Edit, "Тип"},
                   {kButton00, T::Button, "00"},
                   {kButton000, T::Button, "000"},
                   {kButton2V7, T::Button, "2V7"},
                   {1188, T::Edit, "Аналог"},
                   {1281, T::Edit, "Схема"},
                   // The column row, left to right: the minimum current stands before the maximum.
                   {kUNom, T::Column, "Uст.ном, В"},
                   {1051, T::Column, "Uст.min, В"},
                   {1052, T::Column, "Uст.max, В"},
                   {1054, T::Column, "Iст.min, мА"},
                   {1053, T::Column, "Iст.max, мА"},
                   {1055, T::Column, "Pmax, мВт"},
                   {1056, T::Column, "Iст, мА"},
                   {1057, T::Column, "rст.max, Ом"},
                   {1058, T::Column, "+αUст, %/°C"},
                   {1059, T::Column, "−αUст, %/°C"},
                   {1049, T::Column, "T,°C"},
                   {1137, T::Column, "КОРПУС"},
                   {1093, T::Combo, "Назначение"},
                   {1094, T::Combo, "Вид"},
                   {1090, T::Combo, "Стандарт"},
               }},
      {{1093, "Нет"}, {1094, "Нет"}, {1090, "Отечественные"}},
      "analog",
  };
}

class StabKind final : public DeclaredKind {
 public:
  StabKind() : DeclaredKind(stabDecl()) {}

 protected:
  // The actions capture nothing and work on the dialog passed to them when a button is pressed, so
  // they do not depend on this model staying at its address.
  void prepare(DialogModel& m) const override {
    m.setAction(kButton00, [](DialogModel& d) { setVoltageFromType(d, VoltageButton::LastTwo); });
    m.setAction(kButton000, [](DialogModel& d) { setVoltageFromType(d, VoltageButton::LastThree); });
    m.setAction(kButton2V7, [](DialogModel& d) { setVoltageFromType(d, VoltageButton::PointBeforeLast); });
  }
};

}  // namespace

// Cuts by bytes, one per character in CP1251. For the type "X2V7" LastTwo gives "V7", LastThree
// "2V7" and PointBeforeLast "2.7". An empty type leaves the voltage as it was.
void setVoltageFromType(DialogModel& m, VoltageButton button) {
  const std::string& type = m.text(kType);
  if (type.empty()) return;
  const size_t n = type.size();
  switch (button) {
    case VoltageButton::LastTwo:
      // A type shorter than the cut is taken whole. Without the test n - 2 would wrap round for a
      // one-character type and substr would throw.
      m.setText(kUNom, type.substr(n >= 2 ? n - 2 : 0));
      break;
    case VoltageButton::LastThree:
      m.setText(kUNom, type.substr(n >= 3 ? n - 3 : 0));
      break;
    // The second-last character is dropped whatever it is, so "4A5" becomes "4.5" just as "2V7"
    // becomes "2.7".
    case VoltageButton::PointBeforeLast:
      // Too short a type has no third-last character: the box keeps its text.
      if (n >= 3) m.setText(kUNom, std::string{type[n - 3], '.', type[n - 1]});
      break;
  }
}

const KindHandler& stabKind() {
  static const StabKind kind;
  return kind;
}

}  // namespace quillon
