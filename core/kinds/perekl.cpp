// Switches: DIP and rocker families, each with its block and dialog.
#include "core/engine/kind_spec.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::added;
using layout::text;
using layout::texts;

// In these tables the first text of a row is the code and the second the name shown for it. "NC"
// is the unset row in all four tables, though its name differs: "Не задано" here and "Не задан"
// for colours.
const CodeTable kContactMaterial = {{"NC", "Не задано"}, {"FB", "Фосфористая бронза"}, {"NG", "Никель. Напыление золота"}};
const CodeTable kCaseMaterial = {{"NC", "Не задано"}, {"TP", "Термопластик"}};
const CodeTable kActuator = {{"NC", "Не задано"}, {"V", "Сверху"}};
// Ten colours and the unset row. The colour combos of the rocker form pick their rows from here by
// name, so a name changed here has to be changed in their lists too.
const CodeTable kColour = {{"CH", "Черный"}, {"KOR", "Коричневый"}, {"KR", "Красный"}, {"OR", "Оранжевый"},
                           {"GEL", "Желтый"}, {"ZEL", "Зеленый"},   {"SIN", "Синий"},  {"GOL", "Голубой"},
                           {"SER", "Серый"},  {"BEL", "Белый"},     {"NC", "Не задан"}};

// Six common fields, then the group chosen by switchType, which therefore stands among the common
// ones. Both groups have 11 fields: "DIP" lists them all at once, while "KLAV" is built beforehand
// because its last field is wrapped differently.
Layout pereklLayout() {
  Layout l = texts({"typeName", "standard", "caseType", "analog", "switchType", "caseView"});
  Layout rocker = texts({"rockerVoltage", "rockerCurrent", "rockerBacklight", "rockerPattern", "rockerContactsPerGroup",
                         "rockerContactGroups", "rockerPins", "rockerKeys", "caseColour", "keyColour"});
  // Has to be appended before rocker is moved into the choose below; it then stands last in the
  // "KLAV" group.
  rocker.push_back(added(text("backlightColour")));
  l.push_back(layout::choose(
      "switchType",
      {{{"DIP"},
        texts({"dipContactGroups", "dipPitch", "dipLife", "dipForce", "dipContactResistance", "dipContactMaterial",
               "dipVoltage", "dipCurrent", "dipCaseMaterial", "dipTemperature", "dipActuator"})},
       {{"KLAV"}, std::move(rocker)}}));
  return l;
}

// A colour combo: a typed name in no row stores an empty code, as on add.
ControlDecl colour(int id, const char* label, const char* field, const char* initial) {
  // Offers all eleven rows of kColour; the callers narrow the choice with only().
  return typedClears(combo(id, label, field, kColour, initial));
}

// The controls follow the dialog, not the record: dipContactMaterial is the sixth field of its
// group but is shown after dipTemperature, the tenth. The binding goes by field name, so controls
// can be reordered here without changing the layout.
FormDecl dipForm() {
  return {232,
          "DIP переключатель",
          {
              edit(1009, "Наименование", "typeName"),
              edit(1188, "Аналог", "analog"),
              edit(1253, "Вид корпуса", "caseView"),
              column(1252, "Тип корпуса", "caseType"),
              column(1085, "Количество контактных групп", "dipContactGroups"),
              column(1216, "Шаг, мм", "dipPitch"),
              column(1131, "Электрическая надежность (количество переключений при рабочей нагрузке)", "dipLife"),
              column(1217, "Усилие при переключении не более, Гс", "dipForce"),
              column(1218, "Сопротивление контактов, Ом", "dipContactResistance"),
              column(1219, "Рабочее напряжение, В", "dipVoltage"),
              column(1220, "Рабочий ток, мА", "dipCurrent"),
              column(1221, "Рабочая температура, С", "dipTemperature"),
              line(),
              sorted(combo(1093, "Материал контактов", "dipContactMaterial", kContactMaterial, "Не задано")),
              sorted(combo(1094, "Материал корпуса", "dipCaseMaterial", kCaseMaterial, "Не задано")),
              sorted(combo(1185, "Движок", "dipActuator", kActuator, "Не задано")),
              end(),
              combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
          }};
}

// Control numbers overlap with the DIP form but mean other fields: 1131 is rockerCurrent here and
// dipLife there, and 1185 is backlightColour here and dipActuator there. The backlight and pattern
// combos take plain texts with no code table, unlike the colours, which go through kColour.
FormDecl rockerForm() {
  // Shared by the case and key combos. It leaves out the unset row, so both begin with a real
  // colour, "Черный". The backlight combo has its own list: it offers "Не задан" and begins with
  // it, but has no black, brown or grey. Each initial name has to be in the list of its combo.
  const std::vector<std::string> tenColours = {"Черный", "Коричневый", "Красный", "Оранжевый", "Желтый",
                                               "Зеленый", "Синий",      "Голубой", "Серый",     "Белый"};
  return {235,
          "Клавишные (рокерные)",
          {
              edit(1009, "Наименование", "typeName"),
              edit(1188, "Аналог", "analog"),
              edit(1253, "Вид корпуса", "caseView"),
              column(1189, "Рабочее напряжение, В", "rockerVoltage"),
              column(1131, "Рабочий ток, А", "rockerCurrent"),
              inColumns(sorted(textCombo(1093, "Подсветка", "rockerBacklight", {"Да", "Нет"}, "Да"))),
              inColumns(sorted(textCombo(1094, "Алгоритм работы", "rockerPattern",
                                         {"ON-ON", "ON-OFF", "2xON-OFF", "ON-OFF-ON"}, "ON-ON"))),
              column(1254, "Количество контактов в группе", "rockerContactsPerGroup"),
              column(1255, "Количество контактных групп", "rockerContactGroups"),
              column(1256, "Количество pin", "rockerPins"),
              column(1257, "Количество клавиш", "rockerKeys"),
              line(),
              only(tenColours, colour(1258, "Цвет корпуса", "caseColour", "Черный")),
              only(tenColours, colour(1259, "Цвет клавиши", "keyColour", "Черный")),
              only({"Не задан", "Красный", "Оранжевый", "Желтый", "Зеленый", "Синий", "Голубой", "Белый"},
                   colour(1185, "Цвет подсветки", "backlightColour", "Не задан")),
              end(),
              combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
          }};
}

}  // namespace

// The subgroup codes "DIP" and "KLAV" repeat those of the layout's choose, and 232 and 235 repeat
// the numbers of the forms, which stand in the same order. Changing a code in one place only would
// part a subgroup from its fields.
KindSpec pereklSpec() {
  return {
      .signature = "SPECIFIC_DAN_PEREKL",
      .listText = "Переключатели",
      .currentTag = "TSR11",
      .previousTag = "TSR10",
      .subgroups = {{"DIP переключатель", 26, "DIP", 232}, {"Клавишные (рокерные)", 27, "KLAV", 235}},
      .layout = pereklLayout(),
      .forms = {{dipForm()}, {rockerForm()}},
      .familyField = "switchType",
      // "Удалить все аналоги" leaves switches as they are
  };
}

}  // namespace quillon::kinds
