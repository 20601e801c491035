#pragma once
// A number of a book as the spreadsheet shows it in its cell's format.
#include <string>
#include <string_view>

namespace quillon::sheet {

// A number in a format code, where the code is a simple one: dates and times, fixed decimals and leading
// zeros, a percent; otherwise as General.
std::string shownNumber(double v, std::string_view code, bool date1904);
// The built-in number formats a book names by number.
std::string_view builtinFormat(unsigned id);

}  // namespace quillon::sheet
