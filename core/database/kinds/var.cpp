// Varicaps: one form; the previous header lacks the database code.
#include "database/kinds/kinds.h"

namespace quillon {
namespace {

using namespace form;
using layout::text;

// Each control names the field it edits, so the form may order them freely: the package column
// stands near the end here although caseName is the second field in varKind. A field renamed in
// one place has to be renamed in the other.
FormDecl varForm() {
  return {161,
          "Варикапы",
          {
              edit(1009, "Тип", "typeName"),
              column(1085, "Cд min, пФ", "cMin"),
              column(1117, "Cд max, пФ", "cMax"),
              column(1118, "при Uобр, В", "cVoltage"),
              column(1119, "Qв", "qFactor"),
              column(1120, "Pв обр max, мВт", "pRevMax"),
              column(1121, "Pв пр max, мВт", "pFwdMax"),
              column(1041, "Iобр max, нА", "iRevMax"),
              column(1042, "Uобр max, В (Uобр max имп)", "uRevMax"),
              column(1124, "Kс min", "kcMin"),
              column(1125, "Kс max", "kcMax"),
              column(1126, "T, °C", "temperature"),
              column(1137, "КОРПУС", "caseName"),
              combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
          }};
}

}  // namespace

// The lambda runs once, when the static handler is first needed; it lets one more member be set
// after the brace list.
const KindHandler& varKind() {
  static const DeclaredKind kind([] {
    KindDecl d{3,
               {text("typeName"), text("caseName"), text("cMin"), text("cMax"), text("cVoltage"), text("qFactor"),
                text("pRevMax"), text("pFwdMax"), text("iRevMax"), text("uRevMax"), text("kcMin"), text("kcMax"),
                text("temperature"), text("standard")},
               {},
               "Этот файл от старой версии 3.1.\rБудет произведена автоматическая конвертация\rв новую версию 3.2.\r",
               {{varForm()}}};
    // Has to be set before the declaration goes to DeclaredKind, since the local d is gone
    // afterwards.
    d.previousHasDatabaseCode = false;
    return d;
  }());
  return kind;
}

}  // namespace quillon
