// Optocouplers: diode, transistor and thyristor outputs, each with its block and dialog.
#include "core/engine/kind_spec.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::added;
using layout::text;
using layout::texts;

// The five common fields come first, then diagramPicture, then the one group whose code equals the
// value of optpType. A "DI" record has 10 group fields, "TR" 12 and "TI" 14. The forms below refer
// to these fields by name, so a field renamed here has to be renamed in its column too.
Layout optpLayout() {
  Layout l = texts({"typeName", "optpType", "standard", "caseName", "analog"});
  // Stands before the family group, so it has the same place in the list for all three families.
  l.push_back(added(text("diagramPicture")));
  // Some names occur in several groups, such as temperature and isoVoltage in all three, but a
  // record holds only one group, so they do not clash.
  l.push_back(layout::choose(
      "optpType",
      {{{"DI"},
        texts({"channelCount", "isoVoltageMax", "isoResistance", "isoVoltage", "inputCurrentMax",
               "outputLeakageCurrent", "inputVoltageMax", "outputReverseVoltageMax", "transferRatioMin",
               "temperature"})},
       {{"TR"},
        texts({"channelCount", "isoVoltageMax", "isoResistance", "isoVoltage", "inputCurrentMax",
               "outputLeakageCurrent", "inputVoltageMax", "switchingVoltage", "switchingCurrent", "residualVoltage",
               "residualCurrent", "temperature"})},
       {{"TI"},
        texts({"onCurrentMax", "offCurrentMax", "inputCurrentMax", "triggerCurrent", "onVoltageMax", "offVoltageMax",
               "inputVoltageMax", "offVoltageRate", "onCurrentRate", "thermalResistance", "isoVoltage",
               "isoResistance", "switchTime", "temperature"})}}));
  return l;
}

// The controls every optocoupler dialog has, around the family's columns.
FormDecl optpForm(int id, const char* caption, std::vector<ControlDecl> columns) {
  // The controls between line() and end() belong together; a control added to this row has to stay
  // inside the pair.
  std::vector<ControlDecl> c = {
      edit(1009, "Тип", "typeName"),
      line(),
      edit(1188, "Аналог", "analog"),
      combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
      end(),
  };
  // The family's columns land between the common head and the case and diagram controls. The
  // vector is taken by value, so its elements can be moved out without touching anything the
  // caller still uses.
  for (auto& col : columns) c.push_back(std::move(col));
  // The picture control that follows names 1137, the number of this column, and picture 1268 names
  // 1251 in the same way. Renumbering either one means changing both places.
  c.push_back(column(1137, "КОРПУС", "caseName"));
  c.push_back(picture(1269, 1137));
  c.push_back(edit(1251, "Функциональная схема", "diagramPicture"));
  c.push_back(picture(1268, 1251));
  return {id, caption, std::move(c)};
}

// Returns a fresh vector on each call, so the diode and transistor forms can each append to their
// own. The seven columns follow the order of the first seven fields of the "DI" and "TR" groups.
std::vector<ControlDecl> isolationColumns() {
  return {column(1085, "Число каналов", "channelCount"),
          column(1200, "Uиз max, В", "isoVoltageMax"),
          column(1131, "Rиз, ГОм", "isoResistance"),
          column(1201, "Uиз, В", "isoVoltage"),
          column(1202, "Iвх max, мА", "inputCurrentMax"),
          column(1203, "Iут.вых, мкА", "outputLeakageCurrent"),
          column(1204, "Uвх max, В", "inputVoltageMax")};
}

// Seven shared columns and three of its own show the 10 fields of the "DI" group, in the group's
// order.
FormDecl diodeForm() {
  auto cols = isolationColumns();
  cols.push_back(column(1205, "Uобр.вых max, В", "outputReverseVoltageMax"));
  cols.push_back(column(1206, "Ki min, %", "transferRatioMin"));
  cols.push_back(column(1126, "T, °C", "temperature"));
  return optpForm(201, "Оптопары - диодные", std::move(cols));
}

// Seven shared columns and five of its own show the 12 fields of the "TR" group. The label of
// residualCurrent reads on from the column before it: a residual voltage "at" this output current.
FormDecl transistorForm() {
  auto cols = isolationColumns();
  cols.push_back(column(1210, "Uком, В", "switchingVoltage"));
  cols.push_back(column(1211, "Iвых, мА", "switchingCurrent"));
  cols.push_back(column(1212, "Uост, В", "residualVoltage"));
  cols.push_back(column(1213, "при Iвых, мА", "residualCurrent"));
  cols.push_back(column(1126, "T, °C", "temperature"));
  return optpForm(203, "Оптопары - транзисторные", std::move(cols));
}

// Does not use isolationColumns(), because the units differ: isoVoltage is in kV here and in V
// there, isoResistance in MOhm here and in GOhm there. Control numbers are reused as well: 1085 is
// onCurrentMax here but channelCount in the other two, so a number identifies a field only within
// one dialog.
FormDecl thyristorForm() {
  return optpForm(240, "Оптопары - тиристорные",
                  {column(1085, "Iос max (Iос.и max), А", "onCurrentMax"),
                   column(1216, "Iзс max, мА", "offCurrentMax"),
                   column(1131, "Iвх max, мА", "inputCurrentMax"),
                   column(1217, "Iупр, мА", "triggerCurrent"),
                   column(1218, "Uос max, В", "onVoltageMax"),
                   column(1219, "Uзс max, В", "offVoltageMax"),
                   column(1220, "Uвх max, В", "inputVoltageMax"),
                   column(1221, "dUзс/dt, В/мкс", "offVoltageRate"),
                   column(1252, "dIос/dt, А/мкс", "onCurrentRate"),
                   column(1253, "Rт п-с (Rт п-к), °C/Вт", "thermalResistance"),
                   column(1265, "Uиз, кВ", "isoVoltage"),
                   column(1266, "Rиз, МОм", "isoResistance"),
                   column(1267, "tвыкл (tвкл), мкс", "switchTime"),
                   column(1126, "T, °C", "temperature")});
}

}  // namespace

// The three families are tied together by value: the codes "DI", "TR" and "TI" are those of the
// layout's groups, and 201, 203 and 240 are the numbers of the forms, listed in the same order. A
// new family needs an entry in the subgroups, the layout and the forms.
KindSpec optpSpec() {
  return {
      .signature = "SPECIFIC_DAN_OPTP",
      .listText = "Оптопары",
      .currentTag = "TSR47",
      .previousTag = "TSR46",
      .subgroups = {{"Диодные", 7, "DI", 201}, {"Транзисторные", 8, "TR", 203}, {"Тиристорные", 9, "TI", 240}},
      .layout = optpLayout(),
      .forms = {{diodeForm()}, {transistorForm()}, {thyristorForm()}},
      .familyField = "optpType",
      .analogField = "analog",
  };
}

}  // namespace quillon::kinds
