// Pin designations: a part type, its kind of element and the picture of its pins.
#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::texts;

// One row serves two views of a type: comboText, mostly plural, fills the dialog's combo, and
// listName, mostly singular, ends the line in the list. The field elementType is compared with
// code.
struct PinType {
  const char* code;
  const char* comboText;
  const char* listName;
};
// The order of the rows is the order of the combo's table. Codes have to stay unique, because
// listLine() does not stop at the first match and would append the name of every row that fits.
const PinType kPinTypes[] = {
    {"NC", "Не задано", "Не задано"},       {"T", "Транзисторы", "Транзистор"},
    {"D", "Диоды", "Диод"},                 {"S", "Стабилитроны", "Стабилитрон"},
    {"V", "Варикапы", "Варикап"},           {"FD", "Фотодиоды", "Фотодиод"},
    {"FT", "Фототранзисторы", "Фототранзистор"}, {"SD", "Светодиоды", "Светодиод"},
    {"TI", "Тиристоры", "Тиристор"},        {"SB", "Стабилизаторы", "Стабилизатор"},
    {"IND", "Индикаторы", "Индикатор"},     {"C", "Конденсаторы", "Конденсаторы"},
};

// Turns kPinTypes into a combo table on the first call and returns the same table from then on. A
// type added to kPinTypes thus reaches both the combo and the list line.
const CodeTable& pinTypeTable() {
  static const CodeTable table = [] {
    CodeTable t;
    for (const auto& p : kPinTypes) t.push_back({p.code, p.comboText});
    return t;
  }();
  return table;
}

const CodeTable kFolder = {{"P", "Pin"}, {"K", "Korpus"}};

// The type name and the element type's list name; an unknown type gives nothing after " - ".
std::string listLine(const KindHandler& k, const Element& e) {
  // Only the names from the table are converted from UTF-8 to CP1251; the type name is joined as
  // the handler gives it. A name "KD1" with type "D" gives "KD1 - Диод", and with "NC" it gives
  // "KD1 - Не задано".
  std::string line = std::string(k.typeName(e)) + " - ";
  const std::string type = k.field(e, "elementType");
  for (const auto& p : kPinTypes)
    if (type == p.code) line += utf8ToCp1251Lossy(p.listName);
  return line;
}

}  // namespace

// A kind without families: it has no subgroups and no family field, a flat layout of six fields
// and one form that shows all six. The list line comes from listLine(), since it needs elementType
// besides the name.
KindSpec pinSpec() {
  return {
      .signature = "SPECIFIC_DAN_PIN",
      .listText = "Обозначение выводов",
      .currentTag = "TSR13",
      .previousTag = "TSR12",
      .layout = texts({"typeName", "standard", "analog", "caseName", "elementType", "pictureFolder"}),
      .forms = {{FormDecl{231,
                          "Обозначение выводов",
                          {
                              line(),
                              edit(1009, "Наименование", "typeName"),
                              edit(1188, "Аналог", "analog"),
                              end(),
                              line(),
                              combo(1090, "Стандарт", "standard", standardTable(), "Отечественные"),
                              combo(1094, "Вид элемента", "elementType", pinTypeTable(), "Не задано"),
                              end(),
                              line(),
                              edit(1137, "Корпус", "caseName"),
                              picture(1269, 1137),
                              combo(1093, "Название папки для  рисунка", "pictureFolder", kFolder, "Pin"),
                              end(),
                          }}}},
      // "Удалить все аналоги" leaves pin designations as they are
      .listLine = listLine,
  };
}

}  // namespace quillon::kinds
