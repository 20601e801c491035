#pragma once
// A field that holds a choice stores a short code and is edited through a combo box showing a text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct CodeRow {
  const char* code;
  const char* text;  // UTF-8, shown in the combo
};
using CodeTable = std::vector<CodeRow>;

// "R" Отечественные, "E" Зарубежные: the domestic/foreign mark of elements and price items.
const CodeTable& standardTable();

std::vector<std::string> tableItems(const CodeTable& table);  // UTF-8, in order
// The Windows-1251 text shown for a code; empty for a code in no row.
std::string shownText(const CodeTable& table, std::string_view code);
// The code of a Windows-1251 combo text, compared exactly; nothing for a text in no row.
std::optional<std::string> codeOf(const CodeTable& table, std::string_view shown);

// What an editable combo over `items` (UTF-8) shows for a stored text: the first item that begins
// with it, ignoring case, or else the text itself. Windows-1251 in and out.
std::string comboShows(const std::vector<std::string>& items, std::string_view text);

// Why a combo of `items` (UTF-8) captioned `label` (UTF-8) refuses `value` (Windows-1251), in the words
// the element's dialog and the table both say it (UTF-8).
std::string notAmongItems(std::string_view value, const std::string& label, const std::vector<std::string>& items);

}  // namespace quillon
