// Photoelements: photodiodes and phototransistors.
#include "core/engine/kind_spec.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::text;

const CodeTable kLens = {{"B", "Черная"}, {"P", "Прозрачная"}};

// Both fotoLayout and previousLayout use this block, so adding or moving a field here changes the
// current and the old record together. A field meant for new records alone has to go somewhere
// else.
Layout diodeBlock() {
  return layout::texts({"openCircuitVoltage", "shortCircuitCurrent", "reverseLightCurrent", "reverseDarkCurrent",
                        "reverseBreakdownVoltage", "riseFallTime"});
}
Layout transistorBlock() {
  return layout::texts({"bvCeo", "bvEco", "vceSat", "fallTime", "riseTime", "darkCurrent"});
}

// lens and wavelength stand before the choice, so phototransistors have them too.
Layout fotoLayout() {
  return {text("typeName"), text("fotoType"), text("standard"), text("analog"), text("lens"), text("wavelength"),
          layout::choose("fotoType", {{{"F_D"}, diodeBlock()}, {{"F_T"}, transistorBlock()}})};
}

// The old layout held lens, wavelength and a block only for photodiodes.
Layout previousLayout() {
  // For "F_D" the old order equals the current one: typeName, fotoType, standard, analog, lens,
  // wavelength, then the six photodiode texts. For "F_T" the old record ends after analog.
  Layout diode = {text("lens"), text("wavelength")};
  for (Node& n : diodeBlock()) diode.push_back(std::move(n));
  return {text("typeName"), text("fotoType"), text("standard"), text("analog"),
          layout::whenCode("fotoType", {"F_D"}, std::move(diode))};
}

// Puts the controls common to both forms around the caller's columns: type, analog and lens in
// front, the standard at the end. columns is taken by value, so its elements can be moved out.
FormDecl fotoForm(int id, const char* caption, std::vector<ControlDecl> columns) {
  std::vector<ControlDecl> c = {
      edit(1009, "Тип", "typeName"),
      edit(1188, "Аналог", "analog"),
      inColumns(sorted(combo(1093, "Линза", "lens", kLens, "Черная"))),
  };
  for (auto& col : columns) c.push_back(std::move(col));
  c.push_back(combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"));
  return {id, caption, std::move(c)};
}

FormDecl photodiodeForm() {
  return fotoForm(209, "Фотоэлементы - Фотодиоды",
                  {column(1216, "λ, нм", "wavelength"), column(1131, "Uхх, В", "openCircuitVoltage"),
                   column(1217, "Iкз, мА", "shortCircuitCurrent"), column(1218, "Iсв.обр, мА", "reverseLightCurrent"),
                   column(1219, "Iт.обр max, нА", "reverseDarkCurrent"),
                   column(1220, "Uпроб.обр, В", "reverseBreakdownVoltage"),
                   column(1221, "tнар/tсп, нс", "riseFallTime")});
}

// The numbers are reused from photodiodeForm for other fields: 1216 is wavelength there and bvCeo
// here. The field name, not the number, ties a column to the record.
FormDecl phototransistorForm() {
  return fotoForm(213, "Фотоэлементы - Фототранзисторы",
                  {column(1085, "λ, нм", "wavelength"), column(1216, "BVceo min, В", "bvCeo"),
                   column(1131, "BVeco min, В", "bvEco"), column(1217, "Vce(sat) max, В", "vceSat"),
                   // Rise time stands left of fall time, though the file holds fall time first.
                   column(1218, "tнар, мс", "riseTime"), column(1219, "tсп, мс", "fallTime"),
                   column(1220, "Iceo max, нА", "darkCurrent")});
}

}  // namespace

// The codes "F_D" and "F_T" must match those in both layouts, and 209 and 213 the numbers given to
// fotoForm.
KindSpec fotoalemSpec() {
  return {
      .signature = "SPECIFIC_DAN_FOTOALEM",
      .listText = "Фотоэлементы",
      .currentTag = "TSR11",
      .previousTag = "TSR10",
      .subgroups = {{"Фотодиоды", 10, "F_D", 209}, {"Фототранзисторы", 11, "F_T", 213}},
      .layout = fotoLayout(),
      .previous = previousLayout(),
      .forms = {{photodiodeForm()}, {phototransistorForm()}},
      .familyField = "fotoType",
      // "Удалить все аналоги" leaves photoelements as they are
  };
}

}  // namespace quillon::kinds
