// Fuse holders: one form, an integer flag among the texts.
#include "core/engine/kind_spec.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::added;
using layout::text;

// Each pair is a code and its UTF-8 text. The form names its preset choice by the text, so
// rewording "Обычные" here means changing the combo below too.
const CodeTable kPurpose = {{"NT", "Нет"},
                            {"OB", "Обычные"},
                            {"MP", "Монтаж на плату"},
                            {"NP", "На проводе"},
                            {"AP", "Для автомобильных предохранителей"}};
// "NT" and "MED_SER" also occur in the contacts table with the same texts; keep the two in step
// when rewording.
const CodeTable kMaterial = {{"NT", "Нет"},
                             {"PLAST_HITEMP", "пластик устойчивый к высоким температурам"},
                             {"BAK", "бакелит"},
                             {"MED_SER", "медные, покрытые серебром"}};
const CodeTable kContacts = {{"NT", "Нет"}, {"MED_SER", "медные, покрытые серебром"}};

}  // namespace

// Layout and form list the same fields in different orders and are joined by field name alone, so
// controls can be rearranged without touching the record. isDiameter is the one integer among the
// texts and is therefore a check box; its last argument, 1085, is the control of fuseType.
KindSpec dergpredSpec() {
  // Designated initializers must follow the order in which KindSpec declares its members, so a new
  // one cannot simply be added at the end.
  return {
      .signature = "SPECIFIC_DAN_DERGPRED",
      .listText = "Держатели предохранителей",
      .currentTag = "TSR42",
      .previousTag = "TSR41",
      .layout = {text("typeName"), added(text("analog")), text("standard"), text("fuseType"), text("ratedVoltage"),
                 text("ratedCurrent"), text("purpose"), layout::integer("isDiameter"), text("bodyMaterial"),
                 text("contacts"), added(text("extraInfo"))},
      .forms = {{FormDecl{196,
                          "Держатели предохранителей",
                          {
                              column(1009, "Наименование", "typeName"),
                              column(1085, "Тип предохранителя", "fuseType"),
                              check(1190, "Диаметр (Ф)", "isDiameter", 1085),
                              column(1189, "Uраб max, В", "ratedVoltage"),
                              column(1131, "Iраб max, А", "ratedCurrent"),
                              edit(1216, "Аналог", "analog"),
                              line(),
                              combo(1037, "Материал", "bodyMaterial", kMaterial, "Нет"),
                              combo(1185, "Контакты", "contacts", kContacts, "Нет"),
                              end(),
                              line(),
                              combo(1093, "Назначение", "purpose", kPurpose, "Обычные"),
                              combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
                              end(),
                              edit(1217, "Дополнительные данные", "extraInfo"),
                          }}}},
      // "Удалить все аналоги" leaves fuse holders as they are
  };
}

}  // namespace quillon::kinds
