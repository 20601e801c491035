// Fuse holders: one form, an integer flag among the texts.
#include "database/kinds/kinds.h"

namespace quillon {
namespace {

using namespace form;
using layout::added;
using layout::text;

// Each row pairs the code kept in the element with the text the combo shows: choosing "Обычные"
// stores "OB".
const CodeTable kPurpose = {{"NT", "Нет"},
                            {"OB", "Обычные"},
                            {"MP", "Монтаж на плату"},
                            {"NP", "На проводе"},
                            {"AP", "Для автомобильных предохранителей"}};
const CodeTable kMaterial = {{"NT", "Нет"},
                             {"PLAST_HITEMP", "пластик устойчивый к высоким температурам"},
                             {"BAK", "бакелит"},
                             {"MED_SER", "медные, покрытые серебром"}};
// Separate from kMaterial since the combo lists its table's texts, and contacts are offered just
// these two.
const CodeTable kContacts = {{"NT", "Нет"}, {"MED_SER", "медные, покрытые серебром"}};

// The layout order is the record's order and need not follow the form, where fields stand in
// screen order. The previous layout is left empty, so DeclaredKind derives it by leaving out
// analog and extraInfo: nine fields of eleven, and both come out as "" when an old record is read.
// With no family field the one form serves every element.
KindDecl dergpredDecl() {
  return KindDecl{
      5,
      {text("typeName"), added(text("analog")), text("standard"), text("fuseType"), text("ratedVoltage"),
       text("ratedCurrent"), text("purpose"), layout::integer("isDiameter"), text("bodyMaterial"), text("contacts"),
       added(text("extraInfo"))},
      {},
      "Этот файл от старой версии 4.1.\rБудет произведена автоматическая конвертация\rв новую версию 4.2.\r",
      {{FormDecl{196,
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
      nullptr,
      nullptr,  // "Удалить все аналоги" leaves fuse holders as they are
  };
}

}  // namespace

// The declaration is prepared once, on the first call, and later calls share that one const
// object.
const KindHandler& dergpredKind() {
  static const DeclaredKind kind(dergpredDecl());
  return kind;
}

}  // namespace quillon
