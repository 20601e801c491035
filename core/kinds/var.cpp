// Varicaps: one form; the previous header lacks the database code.
#include "core/engine/kind_spec.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::texts;

// The form has one control for each of the fourteen fields in varSpec's layout, joined by name.
// The order differs: the case is second in the layout but near the end here.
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

// With a single form there are no subgroups and no family field, and the record has no analog, so
// no analogField is named. The database code flag is turned off for the previous header only; the
// kinds that leave it out get its default. Designated initializers must keep the order in which
// KindSpec declares its members.
KindSpec varSpec() {
  return {
      .signature = "SPECIFIC_DAN_VAR",
      .listText = "Варикапы",
      .currentTag = "TSR32",
      .previousTag = "TSR31",
      .previousHasDatabaseCode = false,
      .layout = texts({"typeName", "caseName", "cMin", "cMax", "cVoltage", "qFactor", "pRevMax", "pFwdMax", "iRevMax",
                       "uRevMax", "kcMin", "kcMax", "temperature", "standard"}),
      .forms = {{varForm()}},
  };
}

}  // namespace quillon::kinds
