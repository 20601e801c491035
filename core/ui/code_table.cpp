/*
 * Converts between the code a field stores and the text its combo shows. Table and item texts are
 * UTF-8 while field values are Windows-1251, so a text is converted before it is compared, and
 * codes are compared as they stand. The first matching row or item wins.
 */
#include "core/ui/code_table.h"

#include "core/archive/codec.h"

namespace quillon {

const CodeTable& standardTable() {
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
  // Every item begins with an empty text, so without this an empty field would show the first
  // item.
  if (text.empty()) return {};
  const std::string upper = cp1251Upper(text);
  for (const auto& item : items) {
    const std::string bytes = utf8ToCp1251Lossy(item);
    // Windows-1251 has one byte per character, so cutting the prefix cannot split a letter.
    if (bytes.size() >= upper.size() && cp1251Upper(bytes.substr(0, upper.size())) == upper) return bytes;
  }
  return std::string(text);
}

std::string notAmongItems(std::string_view value, const std::string& label, const std::vector<std::string>& items) {
  std::string list;
  for (const auto& i : items) list += (list.empty() ? "«" : ", «") + i + "»";
  return "«" + printable(cp1251ToUtf8(value)) + "» нет среди значений поля «" + label + "»: " + list +
         ". Выберите значение из списка.";
}

}  // namespace quillon
