// Transistors: five families, each with its own block and dialog.
#include "core/engine/kind_spec.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::text;
using layout::texts;

// The fifth class, "SMBM", covers two of the others at once and is a code of its own. The bipolar
// form uses the table whole; the field-effect and unijunction forms pass it together with
// kFirstFourPowers.
const CodeTable kPower = {{"EM", "Нет"},
                          {"MM", "Малой мощности"},
                          {"SM", "Средней мощности"},
                          {"BM", "Большой мощности"},
                          {"SMBM", "Средней и большой мощности"}};
// Used by the bipolar form alone. The digital form has the first two structures as plain texts,
// without these codes, and keeps them in another field, digStructure.
const CodeTable kStructure = {{"NP", "N-P-N"}, {"PN", "P-N-P"}, {"NPPN", "N-P-N и P-N-P"}};
// "NCH+SCH" is a single code for one choice in the list, not two codes to be split at the plus
// sign.
const CodeTable kFrequency = {{"ECH", "Нет"},
                              {"NCH", "Низкой частоты"},
                              {"SCH", "Средней частоты"},
                              {"NCH+SCH", "Низкой и средней частоты"},
                              {"VCH", "Высокой частоты"},
                              {"SVCH", "Сверхвысокой частоты"}};
const CodeTable kAssembly = {{"ES", "Нет"}, {"SS", "Составные"}, {"TS", "Транзисторные сборки"}};
// The table has one row, so the gate combo of the field-effect form has a single text to offer,
// and that text is also the value named there.
const CodeTable kGate = {{"PN", "P-N переход"}};
const CodeTable kChannel = {{"P", "P-типа"}, {"N", "N-типа"}};
const CodeTable kBase = {{"N", "n-База"}, {"P", "p-База"}};
const CodeTable kGaasPurpose = {{"FOR_VCH_USIL", "Для ВЧ усилителей мощности"}, {"FOR_VCH", "Для ВЧ усилителей"}};
// "NC" is the row for a band that isn't set, yet the GaAs form names the "L,S" text as its combo's
// value, not this one.
const CodeTable kGaasBand = {{"NC", "Не задано"},
                             {"LS_D", "L,S диапазонов частот"},
                             {"C_D", "Диапазона частот C"},
                             {"XKU_D", "X,KU диапазонов частот"}};

// The record is a set of common fields followed by one block chosen by the value of "family".
// Field names differ between the blocks even for like quantities, for example tjMax for bipolar
// and ujtTjMax for unijunction types, so a name alone tells which block it belongs to.
Layout tranzLayout() {
  // "family" stands among the common fields, ahead of the block that depends on it. These six
  // names belong to all five families, so the blocks must not repeat them.
  Layout l = texts({"typeName", "family", "standard", "caseName", "powerClass", "analog"});
  // The blocks are picked by code, not by position: "DIG" is first here but fourth among the
  // subgroups of tranzSpec. A code spelled differently in the two places would leave that family
  // without its block. Within the bipolar block the unit fields, such as icMaxUnit, stand apart
  // from the values they belong to, and the form brings the two together.
  l.push_back(layout::choose(
      "family",
      {{{"DIG"}, texts({"digStructure", "digUceMax", "digIcMax", "digPcMax", "r1", "r2"})},
       {{"BT"},
        texts({"material",   "icMax",         "icPulseMax",   "uceMax",    "ucboMax",        "ueboMax",
               "pcMax",      "pcMaxTemp",     "tjMax",        "tMax",      "h21e",           "h21Voltage",
               "h21Current", "uceSat",        "icbo",         "fh21",      "noiseFigure",    "cCollector",
               "cEmitter",   "tOff",          "rThermal",     "structure", "frequencyClass", "tOffUnit",
               "fh21Unit",   "pcMaxUnit",     "icMaxUnit",    "icPulseMaxUnit", "icboUnit",  "h21CurrentUnit",
               "assembly",   "powerGain",     "tOn",          "tOnUnit",   "h21Ratio",       "ubeMismatch"})},
       {{"PT"},
        texts({"fetPMax", "udsMax", "udgMax", "ugsMax", "idMax", "fetTMax", "ugsOff", "ugsOffUds", "igLeak",
               "igLeakUgs", "transconductance", "transconductanceUds", "idss", "c11", "c12", "fetNoise", "gateType",
               "channel", "rdsOn", "fetRThermal"})},
       {{"OT"},
        texts({"ieMax", "iePulseMax", "ub1b2Max", "ub2eMax", "ujtPMax", "ujtPMaxTemp", "ujtTjMax", "ujtTMax", "iebo",
               "eta", "etaUb1b2", "ubeSat", "iOn", "iOff", "rb1b2", "ujtTOn", "ujtFMax", "ib2Min", "ujtRThermal",
               "baseType"})},
       {{"SVCH_GAAS_P"},
        texts({"gaasFrequency", "gaasUds", "gaasId", "gaasGain", "gaasPae", "gaasPurpose", "gaasBand"})}}));
  return l;
}

// These repeat the first four texts of kPower and must match them character for character, since
// they are used beside that table. A text changed in kPower has to be changed here too.
const std::vector<std::string> kFirstFourPowers = {"Нет", "Малой мощности", "Средней мощности", "Большой мощности"};

// Several quantities have a unit the user chooses. Its combo is placed by under() with the id of
// the column it belongs to, so 1065 appears twice: once for the "icMax" column and once to put
// "icMaxUnit" below it. If a column is renumbered, its under() must follow. The unit is a field of
// its own, so 1.5 with "А" and 1500 with "мА" are different records of the same current.
FormDecl bipolarForm() {
  return {149,
          "Транзисторы - биполярные",
          {
              edit(1009, "Тип", "typeName"),
              edit(1188, "Аналог", "analog"),
              column(1037, "Материал", "material"),
              column(1065, "IК max", "icMax"),
              under(1065, textCombo(1094, "Единица IК max", "icMaxUnit", {"мА", "А"}, "мА")),
              column(1067, "IК и.max", "icPulseMax"),
              under(1067, textCombo(1095, "Единица IК и.max", "icPulseMaxUnit", {"мА", "А"}, "мА")),
              column(1068, "UКЭR max (UКЭ0 max) [UКЭ0 гр], В", "uceMax"),
              column(1069, "UКБ0 max, В", "ucboMax"),
              column(1070, "UЭБ0 max, В", "ueboMax"),
              column(1071, "PК max (P max)", "pcMax"),
              under(1071, textCombo(1093, "Единица PК max", "pcMaxUnit", {"Вт", "мВт"}, "мВт")),
              column(1072, "при T, °C (Tк, °C)", "pcMaxTemp"),
              column(1073, "Tп max, °C", "tjMax"),
              column(1074, "T max, °C (Tк max, °C)", "tMax"),
              column(1075, "h21э (h21Э) [S21 тип]", "h21e"),
              column(1076, "при UКБ (UКЭ), В", "h21Voltage"),
              column(1077, "при IЭ (IК)", "h21Current"),
              under(1077, textCombo(1128, "Единица при IЭ", "h21CurrentUnit", {"мА", "А"}, "мА")),
              spare(column(1187, "ΔUЭБ (ΔUКБ), мВ", "ubeMismatch")),
              nextRow(),
              column(1066, "UКЭ нас, В", "uceSat"),
              column(1078, "IКБ0 (IКЭR)", "icbo"),
              under(1078, textCombo(1127, "Единица IКБ0", "icboUnit", {"мкА", "мА"}, "мкА")),
              column(1079, "f h21 (f гр)", "fh21"),
              under(1079, textCombo(1092, "Единица f h21", "fh21Unit", {"МГц", "ГГц"}, "МГц")),
              spare(column(1084, "Кш, дБ", "noiseFigure")),
              spare(column(1130, "К ур, дБ", "powerGain")),
              spare(column(1080, "СК, пФ", "cCollector")),
              spare(column(1081, "СЭ, пФ", "cEmitter")),
              column(1082, "t рас (t выкл)", "tOff"),
              under(1082, textCombo(1091, "Единица t рас", "tOffUnit", {"мкс", "нс"}, "мкс")),
              column(1131, "t вкл", "tOn"),
              under(1131, textCombo(1140, "Единица t вкл", "tOnUnit", {"мкс", "нс"}, "мкс")),
              column(1083, "RТп-с (RТп-к), °С/Вт", "rThermal"),
              column(1186, "h21Э1/h21Э2", "h21Ratio"),
              column(1137, "КОРПУС", "caseName"),
              line(),
              combo(1085, "Структура", "structure", kStructure, "N-P-N"),
              combo(1089, "Мощность", "powerClass", kPower, "Нет"),
              combo(1090, "Частота", "frequencyClass", kFrequency, "Нет"),
              sorted(combo(1129, "Дополнение", "assembly", kAssembly, "Нет")),
              combo(1097, "Стандарт", "standard", standardTable(), "Отечественные"),
              end(),
          }};
}

// Control ids have a meaning only within one form. Here 1085 is the maximum power and 1097 a
// voltage, while in the bipolar form they are the structure and the standard. Code that reaches a
// control by number must therefore know which form is open. Units are fixed in the captions, so
// unlike the bipolar form there are no unit fields to keep in step. The standard is at 1143, as
// 1097 is taken.
FormDecl fetForm() {
  return {154,
          "Транзисторы - полевые",
          {
              edit(1009, "Тип", "typeName"),
              edit(1188, "Аналог", "analog"),
              column(1085, "Pmax, мВт", "fetPMax"),
              column(1096, "Uси max, В", "udsMax"),
              column(1097, "Uзс max, В", "udgMax"),
              column(1098, "Uзи max, В", "ugsMax"),
              column(1099, "Iс max, мА", "idMax"),
              column(1100, "Tmax, °C", "fetTMax"),
              column(1101, "Uзи отс, В", "ugsOff"),
              column(1102, "при Uси, В", "ugsOffUds"),
              column(1103, "Iз ут, нА", "igLeak"),
              column(1104, "при Uзи, В", "igLeakUgs"),
              column(1105, "S, мА/В", "transconductance"),
              column(1106, "при Uси, В", "transconductanceUds"),
              nextRow(),
              column(1107, "Iс нач, мА", "idss"),
              column(1108, "C11и, пФ", "c11"),
              column(1109, "C12и, пФ", "c12"),
              column(1110, "[Eш], Кш, дБ", "fetNoise"),
              column(1141, "R си отк, Ом", "rdsOn"),
              column(1144, "RТп-с (RТп-к), °С/Вт", "fetRThermal"),
              column(1137, "КОРПУС", "caseName"),
              line(),
              only(kFirstFourPowers, combo(1089, "Мощность", "powerClass", kPower, "Нет")),
              combo(1086, "Переход", "gateType", kGate, "P-N переход"),
              combo(1112, "Канал", "channel", kChannel, "P-типа"),
              combo(1143, "Стандарт", "standard", standardTable(), "Отечественные"),
              end(),
          }};
}

// Most of the block's fields carry their unit in the caption, so values are entered in that unit:
// 2 mA of peak-point current goes into "I вкл, мкА" as 2000, but into "I выкл, мА" as 2. Id 1131
// is a voltage here and the turn-on time in the bipolar form. The "powerClass" field is common to
// the families, so it uses the same table as there, cut to four texts.
FormDecl unijunctionForm() {
  return {184,
          "Транзисторы - однопереходные",
          {
              edit(1009, "Тип", "typeName"),
              edit(1188, "Аналог", "analog"),
              column(1085, "Iэ max, мА", "ieMax"),
              column(1154, "Iэ и max, мА", "iePulseMax"),
              column(1131, "UБ1Б2 max, В", "ub1b2Max"),
              column(1155, "UБЭ2 max, В", "ub2eMax"),
              column(1156, "P max, мВт", "ujtPMax"),
              column(1157, "при T, °C", "ujtPMaxTemp"),
              column(1158, "Tп max, °C", "ujtTjMax"),
              column(1159, "T max, °C", "ujtTMax"),
              column(1160, "IЭБ0 max, мкА", "iebo"),
              column(1161, "η", "eta"),
              column(1162, "при UБ1Б2, В", "etaUb1b2"),
              nextRow(),
              column(1171, "UБЭ нас, В", "ubeSat"),
              column(1163, "I вкл, мкА", "iOn"),
              column(1164, "I выкл, мА", "iOff"),
              column(1165, "R Б1Б2, кОм", "rb1b2"),
              column(1166, "t вкл (t нр), мкс", "ujtTOn"),
              column(1167, "f max, кГц", "ujtFMax"),
              column(1168, "I Б2 min, мА", "ib2Min"),
              column(1169, "RТп-с (RТп-к), °С/Вт", "ujtRThermal"),
              column(1137, "КОРПУС", "caseName"),
              line(),
              sorted(combo(1093, "База", "baseType", kBase, "n-База")),
              only(kFirstFourPowers, combo(1089, "Мощность", "powerClass", kPower, "Нет")),
              combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
              end(),
          }};
}

// The structure is a textCombo with its texts given in place, so no code table stands behind it,
// and "N-P-N" here is not the "NP" of kStructure. Of the common fields, "powerClass" has no
// control in this form. Collector current is in amperes and power in watts, where the field-effect
// form uses milliamperes and milliwatts.
FormDecl digitalForm() {
  return {229,
          "Цифровые",
          {
              edit(1009, "Тип", "typeName"),
              line(),
              edit(1188, "Аналог", "analog"),
              combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
              end(),
              inColumns(textCombo(1085, "Структура", "digStructure", {"N-P-N", "P-N-P"}, "N-P-N")),
              column(1234, "Uк-э макс., В", "digUceMax"),
              column(1235, "Iк макс., А", "digIcMax"),
              column(1236, "Pк макс., Вт", "digPcMax"),
              column(1237, "R1, кОм", "r1"),
              column(1238, "R2, кОм", "r2"),
              column(1137, "КОРПУС", "caseName"),
          }};
}

// Both combos name their value by a shown text that must stay in its table: the first row of
// kGaasPurpose, but the second of kGaasBand. As in the digital form, "powerClass" has no control.
FormDecl gaasForm() {
  return {250,
          "СВЧ GaAs полевые транзисторы",
          {
              edit(1009, "Тип", "typeName"),
              edit(1188, "Аналог", "analog"),
              column(1347, "Частота, ГГц", "gaasFrequency"),
              column(1348, "Напряжение сток-исток, В", "gaasUds"),
              column(1349, "Ток стока, А", "gaasId"),
              column(1350, "Коэф-т усиления, дБ", "gaasGain"),
              column(1351, "КПД суммирования мощности, %", "gaasPae"),
              column(1137, "Тип корпуса", "caseName"),
              line(),
              sorted(combo(1093, "Назначение", "gaasPurpose", kGaasPurpose, "Для ВЧ усилителей мощности")),
              sorted(combo(1094, "Диапазон", "gaasBand", kGaasBand, "L,S диапазонов частот")),
              combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
              end(),
          }};
}

}  // namespace

// Each subgroup row joins a family's name, its position, its code and the number of its form, and
// these must agree with two other places. The code must be one that tranzLayout chooses by, and
// the form must stand at the same position in the forms list: "DIG" has position 3 and number 229,
// and digitalForm(), which returns 229, is the fourth entry. A new family therefore needs a block,
// a form and a row here, with the forms kept in row order.
KindSpec tranzSpec() {
  return {
      .signature = "SPECIFIC_DAN_TRANZ",
      .listText = "Транзисторы",
      .currentTag = "TSR47",
      .previousTag = "TSR46",
      .subgroups = {{"Биполярные", 0, "BT", 149},
                    {"Полевые", 1, "PT", 154},
                    {"Однопереходные", 2, "OT", 184},
                    {"Цифровые", 3, "DIG", 229},
                    {"СВЧ GaAs полевые транзисторы", 4, "SVCH_GAAS_P", 250}},
      .layout = tranzLayout(),
      .forms = {{bipolarForm()}, {fetForm()}, {unijunctionForm()}, {digitalForm()}, {gaasForm()}},
      .familyField = "family",
      .analogField = "analog",
  };
}

}  // namespace quillon::kinds
