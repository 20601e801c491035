/*
 * Translates between stored codes and combo texts. Tables and items are UTF-8 while the dialog's
 * values are Windows-1251, so each lookup converts the row's text before it compares or returns
 * it.
 */
#include "ui/code_table.h"

#include "archive/codec.h"

namespace quillon {

const CodeTable& standardTable() {
  // Static, because ControlDecl::table keeps a pointer to the table it is given.
  static const CodeTable table = {{"R", "Отечественные"}, {"E", "Зарубежные"}};
  return table;
}

std::vector<std::string> tableItems(const CodeTable& table) {
  std::vector<std::string> items;
  for (const auto& row : table) items.emplace_back(row.text);
  return items;
}

std::string shownText(const CodeTable& table, std::string_view code) {
  for (const auto& row : table)
    if (code == row.code) return utf8ToCp1251Lossy(row.text);
  return {};
}

std::optional<std::string> codeOf(const CodeTable& table, std::string_view shown) {
  for (const auto& row : table)
    if (shown == utf8ToCp1251Lossy(row.text)) return std::string(row.code);
  return std::nullopt;
}

std::string comboShows(const std::vector<std::string>& items, std::string_view text) {
  // An empty text is a prefix of every item and would otherwise show the first one.
  if (text.empty()) return {};
  const std::string upper = cp1251Upper(text);
  for (const auto& item : items) {
    const std::string bytes = utf8ToCp1251Lossy(item);
    if (bytes.size() >= upper.size() && cp1251Upper(bytes.substr(0, upper.size())) == upper) return bytes;
  }
  return std::string(text);
}

}  // namespace quillon
