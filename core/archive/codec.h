#pragma once
// Windows-1251, the code page of every text the handbook's files hold.
// Byte 0x98 is unassigned there; it maps to U+0098 and back so that any byte survives a round trip.
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// The byte for a code point, or nothing when the code page lacks it.
std::optional<unsigned char> unicodeToCp1251(char32_t cp);

std::string cp1251ToUtf8(std::string_view bytes);
// Strict: nothing when the text is not valid UTF-8 or holds a character outside the code page.
std::optional<std::string> utf8ToCp1251(std::string_view utf8);
// The same two appending to `out`, for writers that build one buffer; a refused text leaves `out` as it was.
void appendCp1251AsUtf8(std::string& out, std::string_view bytes);
bool appendUtf8AsCp1251(std::string& out, std::string_view utf8);
// The one rule for text that comes in from outside (a pasted cell, a cell edited in the table, a CSV cell;
// UTF-8): every character Windows-1251 has becomes its byte, NUL, control characters, DEL, U+0098, tabs and
// line ends included, so that whatever a file can hold comes back exactly. Nothing for a text with a
// character the code page lacks (or bytes that are not UTF-8): the cell is refused, and refusedText says
// why (in Russian, naming the character and its code point).
std::optional<std::string> incomingText(std::string_view utf8);
bool appendIncomingText(std::string& out, std::string_view utf8);  // false: refused, `out` as it was
std::string refusedText(std::string_view utf8);
// Lossy: characters outside the code page become '?', as the platform's converter does.
std::string utf8ToCp1251Lossy(std::string_view utf8);
// UTF-16 little-endian bytes (an even count) to the code page, '?' for what it lacks.
std::string utf16leToCp1251(std::string_view bytes);

unsigned char cp1251Upper(unsigned char byte);
std::string cp1251Upper(std::string_view bytes);
// `text` holds `upper` (upper case already) somewhere, `text`'s case ignored.
bool containsFolded(std::string_view text, std::string_view upper);

// UTF-8 text made safe for a terminal: control characters (C0, DEL, C1) and bytes that are not UTF-8 become
// escapes, as in the JSON dump, so that text from a file cannot drive the terminal.
std::string printable(std::string_view utf8);
// The same in double quotes, `"` and `\` escaped as in JSON: a value in a line people read.
std::string quotedPrintable(std::string_view utf8);

}  // namespace quillon
