// Diodes: ordinary and light-emitting, each with its own block and dialog.
#include "core/engine/kind_spec.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::added;
using layout::text;

// Each row pairs a short code with the text shown for it. The last argument of combo() in
// ordinaryForm picks a row by its text, not its code, so a reworded "Нет" has to change in both
// places.
const CodeTable kRectifier = {{"NT", "Нет"}, {"VP", "Выпрямительные"}, {"UI", "Универсальные и импульсные"}};
// The class is picked by hand and has a field of its own, powerClass. These declarations do not
// link it to ifMax, so the two are entered separately.
const CodeTable kPower = {{"NT", "Нет"},
                          {"MM", "Маломощные (на ток до 1 А)"},
                          {"SM", "Средней мощности (на ток от 1 до 10 А)"},
                          {"BM", "Мощные (на ток более 10 А)"}};
const CodeTable kColour = {{"NT", "Нет"},         {"R", "Красный"},         {"O", "Оранжевый"},
                           {"A", "Янтарный"},     {"G", "Зеленый"},         {"Y", "Желтый"},
                           {"B", "Голубой"},      {"2Y", "Два желтых"},     {"2G", "Два зеленых"},
                           {"2R", "Два красных"}, {"RGB", "Красный-Зеленый-Голубой"}, {"RG", "Красно-зеленый"},
                           {"RO", "Красно-оранжевый"}};
const CodeTable kEmitPurpose = {{"SV", "Светоизлучающие"}, {"IK", "ИК - диапазон"}};

// The five fields at the front belong to every diode; diodeType then decides which block follows.
// A record with "OB" goes on with material and the other ordinary parameters, one with "IZ" with
// glowColour and the other light-emitting ones. diodeType has to stand ahead of the choice that
// tests it. The controls refer to these fields by name, so a renamed field must be renamed in the
// forms as well.
Layout diodLayout() {
  return {text("typeName"), text("diodeType"), text("standard"), text("caseName"), added(text("analog")),
          layout::choose("diodeType",
                         {{{"OB"},
                           {text("material"), text("ifMax"), text("ifPulseMax"), text("pulseWidth"), text("irMax"),
                            text("urMax"), text("urPulseMax"), text("ufMax"), text("ufCurrent"), text("frequency"),
                            text("trr"), text("trrCurrent"), text("capacitance"), text("temperature"),
                            text("rectifierClass"), text("powerClass")}},
                          {{"IZ"},
                           {text("glowColour"), text("lambdaMin"), text("lambdaMax"), text("luminousIntensity"),
                            text("ivCurrent"), text("ledUfMax"), text("ledUrMax"), text("ledIfMax"), text("peMin"),
                            text("ledIfPulseMax"), text("ledPulseWidth"), text("pulseDuty"), text("ledTemperature"),
                            text("emitPurpose"), text("pulseUnit")}}})};
}

// Columns bind to the layout by field name, so their order on screen is free: caseName sits in the
// common front part of the record but is shown after the temperature. nextRow() splits the columns
// into two rows, with "fр, кГц" starting the second.
FormDecl ordinaryForm() {
  return {143,
          "Диоды - обычные",
          {
              edit(1009, "Тип", "typeName"),
              edit(1188, "Аналог", "analog"),
              column(1037, "Материал", "material"),
              column(1038, "Iпр.max, А", "ifMax"),
              column(1039, "Iпр.и.max, А", "ifPulseMax"),
              column(1040, "tи, мкс", "pulseWidth"),
              column(1041, "Iобр.max, мкА (Iобр.max.имп)", "irMax"),
              column(1042, "Uобр.max, В (Uобр.max.имп)", "urMax"),
              column(1043, "Uобр.и.max, В", "urPulseMax"),
              column(1044, "Uпр.max, В", "ufMax"),
              column(1031, "Iпр, А", "ufCurrent"),
              nextRow(),
              column(1046, "fр, кГц", "frequency"),
              column(1047, "tвос.обр.max, нс", "trr"),
              column(1063, "Iпр, А", "trrCurrent"),
              column(1048, "Сд, пФ", "capacitance"),
              column(1049, "T,°C", "temperature"),
              column(1137, "КОРПУС", "caseName"),
              combo(1093, "Диоды", "rectifierClass", kRectifier, "Нет"),
              combo(1089, "Мощность", "powerClass", kPower, "Нет"),
              combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
          }};
}

// Control numbers have a meaning only within one form. Here 1093 edits glowColour, while in
// ordinaryForm it edits rectifierClass, and 1038 is ledIfMax here but ifMax there. The pulse width
// needs a unit, so the pulseUnit combo is placed under column 1181 although the layout keeps that
// field last in the block.
FormDecl emittingForm() {
  return {190,
          "Диоды - излучающие",
          {
              edit(1009, "Тип", "typeName"),
              edit(1188, "Аналог", "analog"),
              inColumns(combo(1093, "Цвет свечения", "glowColour", kColour, "Нет")),
              column(1173, "λmin, нм", "lambdaMin"),
              column(1131, "λmax, нм", "lambdaMax"),
              column(1174, "Iv, мДж", "luminousIntensity"),
              column(1031, "при Iпр, мА", "ivCurrent"),
              column(1044, "Uпр max (Uпр max имп), В", "ledUfMax"),
              column(1042, "Uобр max (Uобр max имп), В", "ledUrMax"),
              column(1038, "Iпр max (Iпр max имп), мА", "ledIfMax"),
              nextRow(),
              column(1179, "Pe min, мВт", "peMin"),
              column(1180, "Iпр и max, мА", "ledIfPulseMax"),
              column(1181, "при tи", "ledPulseWidth"),
              under(1181, textCombo(1185, "Единица tи", "pulseUnit", {"мс", "мкс"}, "мс")),
              column(1182, "при Q", "pulseDuty"),
              column(1126, "T,°C", "ledTemperature"),
              column(1137, "КОРПУС", "caseName"),
              combo(1094, "Назначение", "emitPurpose", kEmitPurpose, "Светоизлучающие"),
              combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
          }};
}

}  // namespace

// Three places must agree for each subgroup: its code, the code in the layout's choice on
// diodeType, and the number of its form. "Обычные" carries "OB" and 143, which lead to the first
// block of diodLayout and to ordinaryForm; "Излучающие" carries "IZ" and 190, which lead to the
// second block and to emittingForm. Only the light-emitting form turns duplicateTest off.
KindSpec diodSpec() {
  return {
      .signature = "SPECIFIC_DAN_DIOD",
      .listText = "Диоды",
      .currentTag = "TSR27",
      .previousTag = "TSR26",
      .subgroups = {{"Обычные", 5, "OB", 143}, {"Излучающие", 6, "IZ", 190}},
      .layout = diodLayout(),
      .forms = {{ordinaryForm()}, {.form = emittingForm(), .duplicateTest = false}},
      .familyField = "diodeType",
      .analogField = "analog",
  };
}

}  // namespace quillon::kinds
