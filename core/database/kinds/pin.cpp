// Pin designations: a part type, its kind of element and the picture of its pins.
#include "archive/codec.h"
#include "database/kinds/kinds.h"

namespace quillon {
namespace {

using namespace form;
using layout::text;

// One row gives a stored code two wordings: comboText goes into the combo's table and listName
// into the list line. For "S" the dialog offers "Стабилитроны" while the list shows "Стабилитрон".
struct PinType {
  const char* code;
  const char* comboText;
  const char* listName;
};
const PinType kPinTypes[] = {
    {"NC", "Не задано", "Не задано"},       {"T", "Транзисторы", "Транзистор"},
    {"D", "Диоды", "Диод"},                 {"S", "Стабилитроны", "Стабилитрон"},
    {"V", "Варикапы", "Варикап"},           {"FD", "Фотодиоды", "Фотодиод"},
    {"FT", "Фототранзисторы", "Фототранзистор"}, {"SD", "Светодиоды", "Светодиод"},
    {"TI", "Тиристоры", "Тиристор"},        {"SB", "Стабилизаторы", "Стабилизатор"},
    {"IND", "Индикаторы", "Индикатор"},     {"C", "Конденсаторы", "Конденсаторы"},
};

// Derived from kPinTypes on the first call, so the combo and listLine share one set of codes and a
// new row reaches both. The table is static because controls refer to their table by pointer, so
// it has to outlive the form.
const CodeTable& pinTypeTable() {
  static const CodeTable table = [] {
    CodeTable t;
    for (const auto& p : kPinTypes) t.push_back({p.code, p.comboText});
    return t;
  }();
  return table;
}

// The element stores "P" or "K"; the combo shows the word beside the code.
const CodeTable kFolder = {{"P", "Pin"}, {"K", "Korpus"}};

KindDecl pinDecl() {
  return KindDecl{
      9,
      {text("typeName"), text("standard"), text("analog"), text("caseName"), text("elementType"),
       text("pictureFolder")},
      {},
      "Этот файл от старой версии 1.2.\rБудет произведена автоматическая конвертация\rв новую версию 1.3.\r",
      {{FormDecl{231,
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
      nullptr,
      nullptr,  // "Удалить все аналоги" leaves pin designations as they are
  };
}

class PinKind final : public DeclaredKind {
 public:
  PinKind() : DeclaredKind(pinDecl()) {}
  // The type name and the element type's list name; an unknown type gives nothing after " - ".
  std::string listLine(const Element& e) const override {
    std::string line = std::string(typeName(e)) + " - ";
    const std::string type = field(e, "elementType");
    // The codes in kPinTypes are distinct, so at most one row adds its name and no break is
    // needed: code "T" adds "Транзистор". The names are UTF-8 here and are converted to the CP1251
    // that the element's own text uses.
    for (const auto& p : kPinTypes)
      if (type == p.code) line += utf8ToCp1251Lossy(p.listName);
    return line;
  }
};

}  // namespace

const KindHandler& pinKind() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const PinKind kind;
  return kind;
}

}  // namespace quillon
