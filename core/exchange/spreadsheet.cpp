/*
 * Reads a table from xlsx, ods or CSV bytes and writes xlsx. On reading, a ZIP part is unpacked in
 * pieces into expat, whose events drive an XmlReader subclass; cells go to a RowAssembler, which
 * passes whole rows to CsvRows. An xlsx needs its workbook, relationships, styles and shared texts
 * parsed before the sheet, whose cells refer to them, and one TextBudget covers the shared texts
 * and the rows together. On writing, XlsxWriter takes cells and row ends in order into a temporary
 * file, and finish() hands its bytes to the caller.
 */
#include "core/exchange/spreadsheet.h"

#include <expat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/exchange/element_csv.h"

namespace quillon {
namespace {

[[noreturn]] void damaged(const std::string& why) { throw ExchangeError(0, {}, "файл повреждён: " + why); }

// Letters have no zero digit, hence the n - 1 at each step. Index 27 gives n = 28: 27 % 26 is 1,
// "B", then n = 27 / 26 = 1 gives "A", so "AB".
std::string columnLetters(size_t index) {
  std::string s;
  for (size_t n = index + 1; n; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

// --- the zip

class Zip {
 public:
  // The third argument of 0 leaves the bytes with the caller: libzip reads them in place, so they
  // must outlive this object.
  explicit Zip(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (src) {
      zip_ = zip_open_from_source(src, ZIP_RDONLY, &error);
      // An opened archive owns the source; after a failed open it is still ours to free.
      if (!zip_) zip_source_free(src);
    }
    zip_error_fini(&error);
    // Reached with a null zip_ when either the source or the archive failed. The destructor does
    // not run for a constructor that throws, so zip_discard() is not given the null.
    if (!zip_) damaged("архив ZIP не читается");
  }
  ~Zip() { zip_discard(zip_); }
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

  // The part's bytes, in pieces as they are unpacked; past `limit` it is refused, whatever the archive
  // claims of its size.
  void read(const std::string& name, size_t limit, const std::function<void(std::string_view)>& take) const {
    const zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
    if (index < 0) damaged("в архиве нет части «" + name + "»");
    zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
    if (!f) damaged("часть «" + name + "» архива не открывается (зашифрована или сжата неизвестным способом)");
    // Closes the entry on the throwing paths too: a fault of the data, the limit, or an exception
    // out of `take`.
    struct Closer {
      zip_file_t* f;
      ~Closer() { zip_fclose(f); }
    } closer{f};
    // An archive that owns to more is refused before anything is unpacked; one that lies is counted.
    zip_stat_t st;
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > limit)
      tooLarge(name, limit);
    std::vector<char> buffer(64 * 1024);
    size_t total = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(f, buffer.data(), buffer.size());
      if (n < 0) damaged("часть «" + name + "» архива не распаковывается");
      if (n == 0) break;
      total += static_cast<size_t>(n);
      // Counted before the piece is handed on, so `take` receives no more than `limit` bytes in
      // total.
      if (total > limit) tooLarge(name, limit);
      take(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
  }
  [[noreturn]] static void tooLarge(const std::string& name, size_t limit) {
    damaged("часть «" + name + "» архива распаковывается в больше чем " + std::to_string(limit >> 20) +
            " МиБ, таких таблиц не бывает");
  }

 private:
  zip_t* zip_ = nullptr;
};

constexpr size_t kSmallPart = size_t(16) << 20;  // the book's lists, its styles, the ods's mimetype

// --- XML, through expat, as a stream of events with the prefixes of the names dropped

std::string_view localName(const char* name) {
  // "table:table-cell" becomes "table-cell", whatever prefix the file binds to the namespace.
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

// Expat's array alternates names and values and ends with a null. The first match wins, and the
// pointer returned lives no longer than the handler's call.
const char* attribute(const char** atts, std::string_view name) {
  for (; *atts; atts += 2)
    if (localName(atts[0]) == name) return atts[1];
  return nullptr;
}

class XmlReader {
 public:
  // The expat parser is made once and not reset, so a reader serves for one parse() and its
  // results are then read from its fields.
  virtual ~XmlReader() { XML_ParserFree(p_); }

  // Parses a part of the archive as it is unpacked; a fault of it throws.
  void parse(const Zip& zip, const std::string& part, size_t limit) {
    part_ = part;
    zip.read(part, limit, [&](std::string_view piece) { feed(piece, false); });
    // The empty last piece tells expat that the text is over, which turns an element left open
    // into an error.
    feed({}, true);
  }

 protected:
  XmlReader() {
    p_ = XML_ParserCreate("UTF-8");
    if (!p_) throw std::bad_alloc();
    XML_SetUserData(p_, this);
    XML_SetElementHandler(p_, onStart, onEnd);
    XML_SetCharacterDataHandler(p_, onText);
    // No part of a book declares entities: a declaration is refused before it can expand to anything.
    XML_SetStartDoctypeDeclHandler(p_, onDoctype);
  }
  virtual void start(std::string_view name, const char** atts) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}
  // Ends the parse early, as a success: the rest of the part is not needed.
  void stop() {
    // Set before the parser stops: XML_Parse() then reports an error status, and done_ is what
    // lets feed() take it for a success.
    done_ = true;
    XML_StopParser(p_, XML_FALSE);
  }

 private:
  // Once stop() was called the remaining pieces are still unpacked but dropped here. The cast to
  // int holds because Zip::read() gives pieces of 64 KiB at most.
  void feed(std::string_view piece, bool last) {
    if (done_) return;
    const XML_Status status = XML_Parse(p_, piece.data(), static_cast<int>(piece.size()), last);
    // The order of these tests matters. A handler's exception, stop() and a DOCTYPE all end as an
    // aborted parse with a failed status, so each is told apart by its flag before the status is
    // read as an XML error.
    if (error_) std::rethrow_exception(error_);
    if (done_) return;
    if (doctype_) damaged("в части «" + part_ + "» объявлен тип документа (DOCTYPE), в таблицах его не бывает");
    if (status != XML_STATUS_OK)
      damaged("ошибка XML в части «" + part_ + "», строка " + std::to_string(XML_GetCurrentLineNumber(p_)) + ": " +
              XML_ErrorString(XML_GetErrorCode(p_)));
  }
  template <class F>
  static void guarded(void* self, F&& f) {
    // Expat is C code, and a C++ exception must not unwind through its frames. It is kept in
    // error_ and thrown again by feed(), after XML_Parse() has returned.
    XmlReader& r = *static_cast<XmlReader*>(self);
    // Expat may still deliver some events after XML_StopParser(); they must not reach a reader
    // that has failed or finished.
    if (r.error_ || r.done_) return;
    try {
      f(r);
    } catch (...) {
      r.error_ = std::current_exception();
      XML_StopParser(r.p_, XML_FALSE);
    }
  }
  static void onStart(void* self, const char* name, const char** atts) {
    guarded(self, [&](XmlReader& r) { r.start(localName(name), atts); });
  }
  static void onEnd(void* self, const char* name) {
    guarded(self, [&](XmlReader& r) { r.end(localName(name)); });
  }
  static void onText(void* self, const char* s, int len) {
    guarded(self, [&](XmlReader& r) { r.text(std::string_view(s, static_cast<size_t>(len))); });
  }
  static void onDoctype(void* self, const char*, const char*, const char*, int) {
    XmlReader& r = *static_cast<XmlReader*>(self);
    // Only marks the fault; feed() throws it once expat has returned.
    r.doctype_ = true;
    XML_StopParser(r.p_, XML_FALSE);
  }

  XML_Parser p_ = nullptr;
  std::string part_;
  std::exception_ptr error_;
  bool doctype_ = false;
  bool done_ = false;
};

// A text of a cell grows within the limit of csv.h.
void checkCellSize(size_t size, int row) {
  if (size > kCsvMaxCell)
    throw ExchangeError(row, {}, "ячейка длиннее " + std::to_string(kCsvMaxCell >> 20) + " МиБ, таких данных у элементов не бывает");
}
void appendLimited(std::string& out, std::string_view s, int row) {
  // Checked before the append, so a text over the limit is not built first.
  checkCellSize(out.size() + s.size(), row);
  out.append(s);
}

// The decoded text of one table, under kTableTextBudget: what is to be made is checked before it is.
class TextBudget {
 public:
  // Leaves the budget as it was; value() spends the bytes later, when the cell is really made.
  void check(uint64_t bytes, int row) const {
    if (bytes > left_) exceeded(row);
  }
  void spend(uint64_t bytes, int row) {
    // The check also keeps the unsigned left_ from wrapping below zero.
    check(bytes, row);
    left_ -= bytes;
  }

 private:
  [[noreturn]] static void exceeded(int row) {
    throw ExchangeError(row, {}, "таблица раскрывается больше чем в " + std::to_string(kTableTextBudget >> 20) +
                                     " МиБ текста (повторённые строки и ячейки и общие строки книги считаются при каждом "
                                     "повторе), таких таблиц у справочника не бывает");
  }
  uint64_t left_ = kTableTextBudget;
};

// --- rows, as both kinds of file give them

// Takes the cells of each row by column and passes whole rows on, under the rules of readTable.
class RowAssembler {
 public:
  // The calls for a row are beginRow(), then formatted() or value() for its cells, then endRow(),
  // and for a repeated ods row repeatRow() right after it. The row and the budget are held by
  // reference and must outlive the assembler.
  RowAssembler(CsvRows& rows, TextBudget& budget) : rows_(rows), budget_(budget) {}

  // Numbers start at 1 and must grow, but may leave gaps: rows skipped that way are not passed on.
  void beginRow(int64_t number) {
    if (number > kXlsxMaxRows) throw ExchangeError(0, {}, "строк больше " + std::to_string(kXlsxMaxRows));
    if (number <= lastRow_) damaged("строка " + std::to_string(number) + " идёт после строки " + std::to_string(lastRow_));
    row_ = static_cast<int>(number);
    lastRow_ = row_;
    formatted_ = false;
    valued_ = false;
    // Clears the texts and not the vector, which keeps the width the header gave it.
    for (auto& c : cells_) c.clear();
  }
  // A cell with nothing in it but a format.
  void formatted(uint64_t column) {
    // Formats do not count before the header is known or to the right of it, whereas a value there
    // is an error.
    if (width_ && column < width_) formatted_ = true;
  }
  // The text of a cell, to be moved from.
  void value(uint64_t column, std::string& text) {
    if (text.empty()) return formatted(column);
    checkColumn(column);
    checkCell(column, text);
    budget_.spend(text.size(), row_);
    // Grows cells_ in the header alone: below it the column was checked against width_, which
    // cells_ already has.
    if (cells_.size() <= column) cells_.resize(column + 1);
    cells_[column] = std::move(text);
    valued_ = true;
  }
  // Before a text is made into `times` cells from `column` on (a shared text copied, an ods cell
  // repeated): refused as value() would refuse a copy, and before any is made.
  void check(uint64_t column, std::string_view text, uint64_t times) {
    if (text.empty()) return;
    // Each target column is tested, so a repeat that starts inside the table but runs past its
    // edge is refused.
    for (uint64_t c = column; c < column + times; ++c) {
      checkColumn(c);
      checkCell(c, text);
    }
    budget_.check(text.size() * times, row_);
  }
  // A row with no value is not passed on here. If it has a formatted cell within the width it
  // waits in pending_, otherwise it is dropped.
  void endRow() {
    if (!valued_) {
      // Waiting rows go out only when a row with a value follows, so formatted but empty rows at
      // the sheet's end vanish, while those between data rows survive as empty ones.
      if (formatted_) pending_.push_back({row_, 1});
      return;
    }
    // No earlier row held a value, so cells_ has just this row's cells and its size is the last
    // filled column plus one.
    if (!width_) {
      // The header: its last named column gives the width.
      width_ = cells_.size();
      pending_.clear();
    }
    // Pads a short row with empty texts, so that CsvRows gets rows of the header's width.
    cells_.resize(width_);
    // Goes before the row itself, to keep the row numbers ascending.
    flushPending();
    rows_.row(row_, cells_);
  }
  // The row just ended, again `times` more times (an ods row repeated).
  void repeatRow(int64_t times) {
    // Must follow endRow() at once, as it relies on the cells, flags and row number still held
    // from that row.
    if (times <= 0) return;
    // Tables often store the unused rest of a sheet as one repeated row. It may run past the limit
    // if it is empty; a row with a value or a counted format may not.
    if (lastRow_ + times > kXlsxMaxRows) {
      if (!valued_ && !formatted_) {
        lastRow_ = kXlsxMaxRows;  // the empty rows down to the sheet's end, as a table saves them
        return;
      }
      throw ExchangeError(0, {}, "строк больше " + std::to_string(kXlsxMaxRows));
    }
    if (!valued_) {
      if (formatted_) pending_.push_back({row_ + 1, static_cast<int>(times)});
    } else {
      uint64_t text = 0;
      for (const auto& c : cells_) text += c.size();
      // Pays for all the copies before the first is passed on, so a small file cannot expand past
      // the budget through repeated rows.
      budget_.spend(text * static_cast<uint64_t>(times), row_ + 1);
      for (int64_t k = 1; k <= times; ++k) rows_.row(row_ + static_cast<int>(k), cells_);
    }
    // Advances past the copies, since the next ods row is numbered from lastRow().
    lastRow_ += static_cast<int>(times);
    row_ = lastRow_;
  }
  int row() const { return row_; }
  int lastRow() const { return lastRow_; }
  size_t width() const { return width_; }

 private:
  void checkColumn(uint64_t column) const {
    // The header may reach kCsvMaxColumns; the rows below it may not go past the header.
    const size_t limit = width_ ? width_ : kCsvMaxColumns;
    if (column < limit) return;
    if (width_)
      throw ExchangeError(row_, {}, "ячейка " + columnLetters(static_cast<size_t>(std::min<uint64_t>(column, 1u << 20))) +
                                        " правее последнего столбца заголовка (" + columnLetters(width_ - 1) + ")");
    throw ExchangeError(row_, {}, "в заголовке больше " + std::to_string(kCsvMaxColumns) + " столбцов, у элементов столько полей нет");
  }
  // The header names fields; a row below it holds what its columns can.
  void checkCell(uint64_t column, std::string_view text) {
    if (width_) return rows_.checkCell(row_, static_cast<size_t>(column), text);
    if (text.size() > kMaxHeaderCell)
      throw ExchangeError(row_, {}, "ячейка " + columnLetters(static_cast<size_t>(column)) + " заголовка длиннее " +
                                        std::to_string(kMaxHeaderCell) + " байт, а заголовок называет поля");
  }

  void flushPending() {
    if (pending_.empty()) return;
    std::vector<std::string> empty(width_);
    // An entry {6, 3} becomes the empty rows 6, 7 and 8.
    for (const auto& [from, count] : pending_)
      for (int k = 0; k < count; ++k) rows_.row(from + k, empty);
    pending_.clear();
  }

  CsvRows& rows_;
  TextBudget& budget_;
  int row_ = 0;
  int lastRow_ = 0;
  bool formatted_ = false, valued_ = false;
  size_t width_ = 0;
  std::vector<std::string> cells_;
  std::vector<std::pair<int, int>> pending_;  // rows of formatted empty cells: first, count
};

// --- xlsx

// The book's escape of a character XML cannot hold: _xHHHH_; "_x005F_" is the underscore that starts a
// text looking like one.
void unescapeBook(std::string& s) {
  // A quick way out for texts without an escape, which need no copy.
  if (s.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // An escape is seven bytes: "_x", four hex digits and "_". Anything shorter or with other
    // characters is copied as it stands.
    if (s.compare(i, 2, "_x") == 0 && i + 7 <= s.size() && s[i + 6] == '_' &&
        std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i + 2), s.begin() + static_cast<std::ptrdiff_t>(i + 6),
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      // Four hex digits reach 0xFFFF at most, so three UTF-8 bytes are enough. For 0416 the
      // two-byte branch gives 0xC0 | 0x10 = 0xD0 and 0x80 | 0x16 = 0x96.
      const unsigned cp = static_cast<unsigned>(std::strtoul(s.substr(i + 2, 4).c_str(), nullptr, 16));
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
      // Steps over the whole escape, and what it produced is not scanned again: "_x005F_x0041_"
      // gives "_" and then the plain "x0041_", so the result is the text "_x0041_" and not "A".
      i += 7;
    } else {
      out += s[i++];
    }
  }
  s = std::move(out);
}

// Escapes what the book's escape would change, and what its writer (a C library) cannot take: NUL and
// the other control characters but tab and line feed, and an underscore that begins a text looking like
// an escape.
std::string escapeBook(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    // Only the underscore needs replacing to break the likeness: "_x0041_" is written as
    // "_x005F_x0041_", which unescapeBook() turns back.
    const bool looksEscaped = c == '_' && i + 7 <= v.size() && v[i + 1] == 'x' && v[i + 6] == '_' &&
                              std::all_of(v.begin() + static_cast<std::ptrdiff_t>(i + 2), v.begin() + static_cast<std::ptrdiff_t>(i + 6),
                                          [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); });
    if ((c < 0x20 && c != '\t' && c != '\n') || looksEscaped) {
      // Seven characters and the closing NUL: byte 0x01 becomes "_x0001_".
      char code[8];
      std::snprintf(code, sizeof code, "_x%04X_", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

size_t utf8Length(std::string_view s) {
  // Counts the bytes that are not UTF-8 continuations (10xxxxxx), which gives the number of code
  // points.
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The column of a cell reference such as "AB12" (0-based); none for another text.
std::optional<uint64_t> referenceColumn(const char* ref) {
  // Reads the letters as a number whose digits run from 1 to 26: "AB12" gives 1, then 1 * 26 + 2 =
  // 28, and 27 once made 0-based. The row digits are not looked at.
  uint64_t col = 0;
  size_t letters = 0;
  for (; std::isalpha(static_cast<unsigned char>(ref[letters])); ++letters) {
    // A fifth letter is refused, which also keeps the number small.
    if (letters >= 4) return std::nullopt;
    col = col * 26 + static_cast<uint64_t>(std::toupper(static_cast<unsigned char>(ref[letters])) - 'A' + 1);
  }
  if (!letters) return std::nullopt;
  return col - 1;
}

int64_t parseCount(const char* s, int64_t fallback) {
  // The fallback serves an absent attribute alone. A text that does not start with a number, a
  // negative number or one out of range throws.
  if (!s) return fallback;
  char* end = nullptr;
  // strtoll() sets errno on failure but does not clear it on success, so an old value must be
  // wiped first.
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || errno || v < 0) damaged(std::string("неверное число «") + std::string(s).substr(0, 20) + "»");
  return v;
}

// The days of a date from 1970-01-01 and back (the civil calendar).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Moves day 0 to 1 March of year 0. With years that begin in March the leap day comes last, so
  // the month arithmetic needs no case for it.
  z += 719468;
  // An era is 400 years, 146097 days. The correction for negative z makes the division round down,
  // so that doe stays within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Counts months from March as 0. For 1970-01-01 z is 719468: era 4, doe 135080, yoe 369, doy
  // 306, mp 10, so day 1 of month 1.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the year that began in March, so they belong to the next calendar
  // year: 1969 becomes 1970 in the same example.
  y += m <= 2;
}

// What General shows: at most 15 significant digits, an exponent past them.
std::string generalNumber(double v) {
  // Also gives a negative zero as "0", without its sign.
  if (v == 0) return "0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  // "1E+019" on some C libraries: two digits at least, as spreadsheets write it.
  if (const size_t e = s.find('E'); e != std::string::npos && e + 2 < s.size()) {
    // Skips the "E" and the sign, then drops leading zeros while more than two digits remain:
    // "1E+019" becomes "1E+19".
    size_t digits = e + 2;
    while (digits + 2 < s.size() && s[digits] == '0') s.erase(digits, 1);
  }
  return s;
}

// A number in a format code, where the code is a simple one: dates and times, fixed decimals and leading
// zeros, a percent; otherwise as General.
std::string shownNumber(double v, std::string_view code, bool date1904) {
  // An infinity or a NaN, which strtod() accepts as text, has no date and no digits to lay out.
  if (!std::isfinite(v)) return generalNumber(v);
  // The section for the value: the second, where there is one, takes negative numbers without the sign.
  std::vector<std::string_view> sections;
  for (size_t at = 0;;) {
    const size_t semi = code.find(';', at);
    sections.push_back(code.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at));
    if (semi == std::string_view::npos) break;
    at = semi + 1;
  }
  std::string_view section = sections[0];
  // True while the sign is still ours to write. With "#,##0 ;(#,##0)" the value -5 takes the
  // second section, loses its sign here and comes out as "(5)".
  bool negative = v < 0;
  if (negative && sections.size() > 1 && !sections[1].empty()) {
    section = sections[1];
    v = -v;
    negative = false;
  }
  // Tokens: literals (quoted, escaped, or plain punctuation) and the format's letters.
  struct Token {
    bool literal;
    std::string text;
  };
  std::vector<Token> tokens;
  bool isDate = false, hasDigits = false, percent = false, exponent = false, general = false;
  for (size_t i = 0; i < section.size();) {
    const char c = section[i];
    if (c == '"') {
      const size_t close = section.find('"', i + 1);
      // A quote that is not closed takes the rest of the section.
      tokens.push_back({true, std::string(section.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1))});
      i = close == std::string_view::npos ? section.size() : close + 1;
    } else if (c == '\\' && i + 1 < section.size()) {
      tokens.push_back({true, std::string(1, section[i + 1])});
      i += 2;
    } else if (c == '[') {
      const size_t close = section.find(']', i);
      i = close == std::string_view::npos ? section.size() : close + 1;  // a colour, a locale, a condition
    } else if (c == '_' || c == '*') {
      // "_" leaves a gap as wide as the next character, shown here as one space; "*" fills the
      // cell with the next character and shows nothing. Both consume that character.
      if (c == '_') tokens.push_back({true, " "});
      i += 2;
    } else if (std::strchr("yYmMdDhHsS", c)) {
      // A run of one letter makes one token whatever its case, since its length chooses the form:
      // "d" or "dd", "mm" or "mmm".
      size_t j = i;
      while (j < section.size() && std::tolower(static_cast<unsigned char>(section[j])) == std::tolower(static_cast<unsigned char>(c))) ++j;
      std::string t(section.substr(i, j - i));
      for (auto& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      tokens.push_back({false, t});
      isDate = true;
      i = j;
    } else if (section.size() - i >= 5 && (section.substr(i, 5) == "AM/PM" || section.substr(i, 5) == "am/pm")) {
      tokens.push_back({false, "ampm"});
      i += 5;
    } else if (section.substr(i, 7) == "General" || section.substr(i, 7) == "general") {
      general = true;
      tokens.push_back({false, "General"});
      i += 7;
    } else {
      if (c == '0' || c == '#' || c == '?') hasDigits = true;
      if (c == '%') percent = true;
      if (c == 'E' || c == 'e') exponent = true;
      // The sign characters are literals; digits, point, comma, percent and exponent are not. That
      // is why a date's separator point arrives below as a token that is not literal.
      tokens.push_back({std::strchr("0#?.,%Ee+-", c) == nullptr || c == '-' || c == '+', std::string(1, c)});
      ++i;
    }
  }
  if (isDate) {
    // Serials of the 1904 system count from a day 1462 later, so adding it brings both systems to
    // the same scale.
    const double serial = v + (date1904 ? 1462 : 0);
    int64_t whole = static_cast<int64_t>(std::floor(serial));
    // The fraction is the time of day. Serial 44197.5 gives day 44197 and 43200 seconds: 44197 -
    // 25569 = 18628 days after 1970-01-01, which is 2021-01-01 at 12 hours.
    int64_t seconds = std::llround((serial - static_cast<double>(whole)) * 86400);
    // Rounding may fill the day: 0.999999 * 86400 rounds to 86400, which is midnight of the next
    // day and not hour 24.
    if (seconds >= 86400) {
      ++whole;
      seconds -= 86400;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(whole - 25569, y, m, d);  // 1970-01-01 is day 25569 of the 1900 system
    const int64_t h = seconds / 3600, mi = seconds / 60 % 60, s = seconds % 60;
    const bool ampm = std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return !t.literal && t.text == "ampm"; });
    std::string out;
    auto two = [](int64_t n) {
      char b[24];
      std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(n));
      return std::string(b);
    };
    for (size_t k = 0; k < tokens.size(); ++k) {
      const Token& t = tokens[k];
      if (t.literal) {
        out += t.text;
        continue;
      }
      if (t.text == "ampm") {
        out += h < 12 ? "AM" : "PM";
        continue;
      }
      if (!std::strchr("ymdhs", t.text[0])) {  // a point or a comma between the parts
        out += t.text;
        continue;
      }
      const char f = t.text[0];
      const size_t n = t.text.size();
      if (f == 'y') {
        // The remainder is taken twice so that a year before 0 still gives two digits from 00 to
        // 99.
        out += n <= 2 ? two(((y % 100) + 100) % 100) : std::to_string(y);
      } else if (f == 'm') {
        // Minutes after hours or before seconds; else the month.
        bool minutes = false;
        // Looks at the nearest token on each side that is not a literal, so the colon is passed
        // over: in "h:mm" the hour before decides, in "mm:ss" the seconds after. In "dd.mm.yyyy"
        // the neighbour is a point, and it is the month.
        for (size_t b = k; b-- > 0;)
          if (!tokens[b].literal) {
            minutes = tokens[b].text[0] == 'h';
            break;
          }
        for (size_t a = k + 1; a < tokens.size() && !minutes; ++a)
          if (!tokens[a].literal) {
            minutes = tokens[a].text[0] == 's';
            break;
          }
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        if (minutes)
          out += n >= 2 ? two(mi) : std::to_string(mi);
        else if (n >= 3)
          out += kMonths[m - 1];
        else
          out += n == 2 ? two(m) : std::to_string(m);
      } else if (f == 'd') {
        out += n == 2 ? two(d) : std::to_string(d);
      } else if (f == 'h') {
        // On a 12-hour clock hours 0 and 12 both show as 12, and 13 as 1.
        const int64_t hh = ampm ? (h % 12 == 0 ? 12 : h % 12) : h;
        out += n >= 2 ? two(hh) : std::to_string(hh);
      } else if (f == 's') {
        out += n >= 2 ? two(s) : std::to_string(s);
      }
    }
    return out;
  }
  // A section without digit places, such as "@", or with an exponent is not laid out by its code.
  if (general || !hasDigits || exponent) {
    std::string out;
    for (const auto& t : tokens)
      out += t.literal || t.text == "," || t.text == "." ? t.text : t.text == "General" ? generalNumber(v) : "";
    // The text gathered above serves the General word alone, as in General" kg", where the literal
    // stays around the number.
    if (!general) return generalNumber(v);
    return out;
  }
  // Digits: zeros before the point give the least width, those after it the decimals.
  size_t zeros = 0, decimals = 0;
  bool afterPoint = false;
  std::string prefix, suffix;
  bool digitsMet = false, digitsDone = false;
  for (const auto& t : tokens) {
    const char c = t.text[0];
    // Commas belong to the digits but count for neither width nor decimals, and no group
    // separators are written: "#,##0" shows 1234567 as "1234567".
    const bool digit = !t.literal && (c == '0' || c == '#' || c == '?' || c == '.' || c == ',');
    if (digit && !digitsDone) {
      digitsMet = true;
      if (c == '.') afterPoint = true;
      else if (afterPoint && c != ',') ++decimals;
      else if (c == '0') ++zeros;
      continue;
    }
    // The first thing after the run of digits closes it; later digit places no longer change the
    // layout.
    if (digitsMet) digitsDone = true;
    if (t.text == "%") {
      (digitsMet ? suffix : prefix) += '%';
      continue;
    }
    if (!t.literal) continue;
    (digitsMet ? suffix : prefix) += t.text;
  }
  if (percent) v *= 100;
  char buf[400];
  // The largest double has 309 digits before the point, so with a point and 30 decimals the text
  // fits in 400 bytes.
  std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(std::min<size_t>(decimals, 30)), std::fabs(v));
  std::string number = buf;
  const size_t point = number.find('.');
  size_t intDigits = point == std::string::npos ? number.size() : point;
  // Without a zero before the point, a whole part of 0 is not shown.
  if (number.compare(0, intDigits, std::string(intDigits, '0')) == 0 && zeros == 0) {
    number.erase(0, intDigits);  // "#.##" shows .5
    intDigits = 0;
  }
  // "000" asks for three digits, so 7 gets two zeros in front and becomes "007".
  if (intDigits < zeros) number.insert(0, zeros - intDigits, '0');
  // A value that rounds to nothing loses its sign: -0.001 in "0.00" shows "0.00" and not "-0.00".
  const bool minus = v < 0 && number.find_first_not_of("0.") != std::string::npos;
  return (minus && negative ? "-" : "") + prefix + number + suffix;
}

// The built-in number formats a book names by number.
std::string_view builtinFormat(unsigned id) {
  // An id not listed, 49 for text among them, falls to General.
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 14: return "dd.mm.yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "dd.mm.yyyy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;(#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;(#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "h:mm:ss";
    case 47: return "mm:ss";
    default: return "General";
  }
}

struct BookParts {
  std::string sheet, sharedStrings, styles;
  bool date1904 = false;
};

std::string partPath(const std::string& target) {
  // Names in the archive carry no leading slash, so a target given from the root just loses it;
  // others are relative to xl/.
  if (target.starts_with('/')) return target.substr(1);
  std::string path = "xl/" + target;
  // "../x" from xl/ (some writers)
  while (true) {
    const size_t up = path.find("/../");
    if (up == std::string::npos) break;
    // Removes the folder before "/../" together with it: "xl/a/../b" becomes "xl/b", and
    // "xl/../b", with no slash further left, becomes "b".
    const size_t before = path.rfind('/', up - 1);
    path.erase(before == std::string::npos ? 0 : before + 1, up + 4 - (before == std::string::npos ? 0 : before + 1));
  }
  return path;
}

class WorkbookReader final : public XmlReader {
 public:
  // The relationship id of the first sheet listed, such as "rId1"; RelsReader maps it to a part of
  // the archive.
  std::string firstSheetId;
  bool date1904 = false;

 private:
  void start(std::string_view name, const char** atts) override {
    if (name == "workbookPr") {
      const char* d = attribute(atts, "date1904");
      date1904 = d && (std::strcmp(d, "1") == 0 || std::strcmp(d, "true") == 0);
    } else if (name == "sheet" && firstSheetId.empty()) {
      // With the prefix dropped "r:id" matches here, while "sheetId" is another name and does not.
      const char* id = attribute(atts, "id");
      if (id) firstSheetId = id;
    }
  }
  void end(std::string_view) override {}
};

class RelsReader final : public XmlReader {
 public:
  std::unordered_map<std::string, std::string> targets;
  std::string sharedStrings, styles;

 private:
  void start(std::string_view name, const char** atts) override {
    if (name != "Relationship") return;
    const char *id = attribute(atts, "Id"), *target = attribute(atts, "Target"), *type = attribute(atts, "Type");
    if (!id || !target) return;
    const std::string_view t = type ? type : "";
    // Compares just the tail of the type, as the base of its URI differs between the variants of
    // the format.
    if (t.ends_with("/sharedStrings")) sharedStrings = target;
    if (t.ends_with("/styles")) styles = target;
    targets.emplace(id, target);
  }
  void end(std::string_view) override {}
};

class StylesReader final : public XmlReader {
 public:
  std::unordered_map<unsigned, std::string> formats;  // custom number formats by id
  std::vector<unsigned> cellFormats;                  // a cell's style -> its number format's id

 private:
  void start(std::string_view name, const char** atts) override {
    if (name == "numFmt") {
      const char *id = attribute(atts, "numFmtId"), *code = attribute(atts, "formatCode");
      if (id && code) formats[static_cast<unsigned>(parseCount(id, 0))] = code;
    } else if (name == "cellXfs") {
      // Other lists of the styles part hold xf elements too, but a cell's style number indexes the
      // ones in cellXfs.
      inCellXfs_ = true;
    } else if (name == "xf" && inCellXfs_) {
      if (cellFormats.size() >= 65536) damaged("в книге больше 65536 стилей ячеек");
      // Kept for an xf without a format id as well, as 0, so that the positions still match the
      // numbers in the cells.
      cellFormats.push_back(static_cast<unsigned>(parseCount(attribute(atts, "numFmtId"), 0)));
    }
  }
  void end(std::string_view name) override {
    if (name == "cellXfs") inCellXfs_ = false;
  }
  bool inCellXfs_ = false;
};

// The book's table of shared texts, held in one block.
class SharedStringsReader final : public XmlReader {
 public:
  explicit SharedStringsReader(TextBudget& budget) : budget_(budget) {}
  std::string block;
  // ends[k] is where text k stops in block and text k + 1 begins. The texts "ab", "" and "c" give
  // the block "abc" and the ends 2, 2, 3.
  std::vector<size_t> ends;
  // k must be below ends.size(). The view points into block, so it is good once parsing has ended
  // and block no longer grows.
  std::string_view at(size_t k) const {
    const size_t from = k ? ends[k - 1] : 0;
    return std::string_view(block).substr(from, ends[k] - from);
  }

 private:
  // Empty texts cost nothing of the budget but still take an entry in ends, so their number needs
  // a bound of its own.
  static constexpr size_t kMaxStrings = size_t(32) << 20;
  void start(std::string_view name, const char**) override {
    if (name == "si") {
      current_.clear();
      inSi_ = true;
    } else if (name == "t" && inSi_ && !phonetic_) {
      // A text with mixed formatting comes as several t elements, which join in current_. Those
      // inside rPh are reading hints, not part of the text.
      inT_ = true;
    } else if (name == "rPh") {
      phonetic_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "t") {
      inT_ = false;
    } else if (name == "rPh") {
      phonetic_ = false;
    } else if (name == "si" && inSi_) {
      inSi_ = false;
      if (ends.size() >= kMaxStrings) damaged("в таблице общих строк книги больше " + std::to_string(kMaxStrings) + " строк");
      unescapeBook(current_);
      // Charged once for the table itself; a cell that uses the text is charged again by
      // RowAssembler::value().
      budget_.spend(current_.size(), 0);
      block += current_;
      // An empty text gets an entry too, because cells refer to texts by position.
      ends.push_back(block.size());
    }
  }
  void text(std::string_view s) override {
    if (inT_) appendLimited(current_, s, 0);
  }
  TextBudget& budget_;
  std::string current_;
  bool inSi_ = false, inT_ = false, phonetic_ = false;
};

class SheetReader final : public XmlReader {
 public:
  // Keeps references: the shared texts and styles must be parsed before this reader starts and
  // must outlive it.
  SheetReader(RowAssembler& rows, const SharedStringsReader& strings, const StylesReader& styles, bool date1904)
      : rows_(rows), strings_(strings), styles_(styles), date1904_(date1904) {}

 private:
  void start(std::string_view name, const char** atts) override {
    if (name == "row") {
      // A row without a number takes the one after the last row.
      const int64_t number = parseCount(attribute(atts, "r"), rows_.lastRow() + 1);
      rows_.beginRow(number);
      column_ = 0;
      inRow_ = true;
      nextColumn_ = 0;
    } else if (name == "c" && inRow_) {
      const char* ref = attribute(atts, "r");
      // A cell without a reference stands right after the one before it.
      const auto col = ref ? referenceColumn(ref) : std::optional<uint64_t>(nextColumn_);
      // Columns must advance within a row, so a column that comes twice is refused rather than
      // overwritten.
      if (!col || (ref && *col < nextColumn_)) damaged(std::string("неверная ссылка на ячейку «") + (ref ? std::string(ref).substr(0, 20) : "") + "»");
      column_ = *col;
      nextColumn_ = column_ + 1;
      const char* t = attribute(atts, "t");
      type_ = t ? t : "n";
      style_ = static_cast<size_t>(parseCount(attribute(atts, "s"), 0));
      value_.clear();
      inline_.clear();
      inCell_ = true;
    } else if (inCell_ && name == "v") {
      inV_ = true;
    } else if (inCell_ && name == "is") {
      inIs_ = true;
    } else if (inIs_ && name == "t") {
      inT_ = true;
    } else if (inIs_ && name == "rPh") {
      phonetic_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "v") {
      inV_ = false;
    } else if (name == "t") {
      inT_ = false;
    } else if (name == "rPh") {
      phonetic_ = false;
    } else if (name == "is") {
      inIs_ = false;
    } else if (name == "c" && inCell_) {
      inCell_ = false;
      std::string text = shown();
      rows_.value(column_, text);
    } else if (name == "row" && inRow_) {
      inRow_ = false;
      rows_.endRow();
    } else if (name == "sheetData") {
      // Nothing after the cells is needed, so a fault further on in the part does not matter.
      stop();
    }
  }
  void text(std::string_view s) override {
    if (inV_) appendLimited(value_, s, rows_.row());
    else if (inT_ && !phonetic_) appendLimited(inline_, s, rows_.row());
  }

  // Turns the stored value into the text a reader of the sheet sees, by the cell's type. The
  // buffers may be moved from, since the next cell clears them.
  std::string shown() {
    if (type_ == "inlineStr") {
      unescapeBook(inline_);
      return std::move(inline_);
    }
    if (type_ == "s") {
      // A cell with no index becomes -1 and is refused along with an index past the table.
      const int64_t k = value_.empty() ? -1 : parseCount(value_.c_str(), -1);
      if (k < 0 || static_cast<size_t>(k) >= strings_.ends.size())
        damaged("ячейка " + columnLetters(static_cast<size_t>(std::min<uint64_t>(column_, 1u << 20))) + std::to_string(rows_.row()) +
                " ссылается на общую строку № " + value_.substr(0, 20) + ", которой в книге нет");
      const std::string_view shared = strings_.at(static_cast<size_t>(k));
      // Checked before the copy below is made, so a long shared text used in many cells is stopped
      // before it takes memory; value() then spends the bytes.
      rows_.check(column_, shared, 1);
      return std::string(shared);
    }
    // A cell with a style but no value returns an empty text, which value() counts as formatted.
    if (value_.empty()) return {};
    if (type_ == "b") return value_ == "1" ? "TRUE" : "FALSE";
    if (type_ == "str" || type_ == "e" || type_ == "d") {
      unescapeBook(value_);
      return std::move(value_);
    }
    char* end = nullptr;
    const double v = std::strtod(value_.c_str(), &end);
    // A value that is not a number to its last character is shown as it is stored.
    if (end == value_.c_str() || *end) return std::move(value_);
    // A style number past the table falls back to format 0, General.
    const unsigned id = style_ < styles_.cellFormats.size() ? styles_.cellFormats[style_] : 0;
    const auto custom = styles_.formats.find(id);
    // The book's own format wins over the built-in one with the same id.
    return shownNumber(v, custom != styles_.formats.end() ? std::string_view(custom->second) : builtinFormat(id), date1904_);
  }

  RowAssembler& rows_;
  const SharedStringsReader& strings_;
  const StylesReader& styles_;
  bool date1904_;
  bool inRow_ = false, inCell_ = false, inV_ = false, inIs_ = false, inT_ = false, phonetic_ = false;
  uint64_t column_ = 0, nextColumn_ = 0;
  size_t style_ = 0;
  std::string type_, value_, inline_;
};

void readXlsx(const Zip& zip, CsvRows& rows, size_t limit) {
  WorkbookReader book;
  book.parse(zip, "xl/workbook.xml", kSmallPart);
  RelsReader rels;
  rels.parse(zip, "xl/_rels/workbook.xml.rels", kSmallPart);
  // The sheet's part is found through its relationship, not by a fixed name.
  const auto sheet = rels.targets.find(book.firstSheetId);
  if (book.firstSheetId.empty() || sheet == rels.targets.end()) damaged("в книге нет листа");
  StylesReader styles;
  // Styles and shared texts may be absent: numbers then show by the built-in default, and a
  // reference to a shared text is refused.
  if (!rels.styles.empty() && zip.has(partPath(rels.styles))) styles.parse(zip, partPath(rels.styles), kSmallPart);
  // Shared by both readers below, so the table of texts and the cells made from it draw on the
  // same sum.
  TextBudget budget;
  SharedStringsReader strings(budget);
  if (!rels.sharedStrings.empty() && zip.has(partPath(rels.sharedStrings)))
    strings.parse(zip, partPath(rels.sharedStrings), limit);
  RowAssembler assembler(rows, budget);
  SheetReader(assembler, strings, styles, book.date1904).parse(zip, partPath(sheet->second), limit);
  // The width is set by the first row that holds a value, so 0 means the sheet had none.
  if (!assembler.width()) throw ExchangeError(0, {}, "в файле нет строки заголовка с названиями полей");
}

// --- ods

class OdsReader final : public XmlReader {
 public:
  // Reads the first table alone. depth_ counts the open elements inside it, and skip_ those inside
  // a subtree that is being passed over.
  explicit OdsReader(RowAssembler& rows) : rows_(rows) {}

 private:
  void start(std::string_view name, const char** atts) override {
    if (skip_) {
      // While skipping, starts and ends are counted against each other until the skipped element's
      // own end brings skip_ back to 0.
      ++skip_;
      return;
    }
    if (name == "table" && !inTable_) {
      inTable_ = true;
      depth_ = 0;
      return;
    }
    if (!inTable_) return;
    ++depth_;
    if (name == "annotation" || (inCell_ && name == "table")) {
      skip_ = 1;  // a comment on a cell, a table inside one: not the cell's text
      // The end of the skipped element is taken by skip_ and does not lower depth_, so the
      // increment above is undone here.
      --depth_;
      return;
    }
    if (name == "table-row") {
      // Rows of an ods carry no numbers; they are counted, with repeatRow() accounting for the
      // repeated ones.
      rows_.beginRow(rows_.lastRow() + 1);
      repeatRows_ = parseCount(attribute(atts, "number-rows-repeated"), 1);
      column_ = 0;
      inRow_ = true;
    } else if (inRow_ && (name == "table-cell" || name == "covered-table-cell")) {
      repeatColumns_ = parseCount(attribute(atts, "number-columns-repeated"), 1);
      formatted_ = attribute(atts, "style-name") != nullptr;
      const char* valueType = attribute(atts, "value-type");
      fallback_.clear();
      // Without a paragraph the cell's value is what it shows.
      if (valueType) {
        const std::string_view t = valueType;
        const char* v = attribute(atts, t == "string" ? "string-value" : t == "boolean" ? "boolean-value" : t == "date" ? "date-value" : t == "time" ? "time-value" : "value");
        if (v) fallback_ = v;
      }
      text_.clear();
      paragraphs_ = 0;
      inCell_ = true;
    } else if (inCell_ && name == "p") {
      // The line feed goes between paragraphs, so the first gets none.
      if (paragraphs_++) appendLimited(text_, "\n", rows_.row());
      inP_ = true;
    } else if (inP_ && name == "s") {
      const uint64_t n = static_cast<uint64_t>(parseCount(attribute(atts, "c"), 1));
      // The count is capped at one past the limit before adding: the sum cannot wrap, and an
      // oversized count is still refused before the spaces are made.
      checkCellSize(static_cast<size_t>(std::min<uint64_t>(n, kCsvMaxCell + 1)) + text_.size(), rows_.row());
      text_.append(static_cast<size_t>(n), ' ');
    } else if (inP_ && name == "tab") {
      appendLimited(text_, "\t", rows_.row());
    } else if (inP_ && name == "line-break") {
      appendLimited(text_, "\n", rows_.row());
    }
  }
  void end(std::string_view name) override {
    if (skip_) {
      --skip_;
      return;
    }
    if (!inTable_) return;
    // An end met at depth 0 is the table's own; the ends of elements inside it find a larger
    // depth.
    if (depth_-- == 0) {  // the first table's end: the rest is other sheets
      if (inRow_) rows_.endRow();
      stop();
      return;
    }
    if (name == "p") {
      inP_ = false;
    } else if (inCell_ && (name == "table-cell" || name == "covered-table-cell")) {
      inCell_ = false;
      // Any paragraph, even an empty one, takes precedence over the value in the attributes.
      std::string text = paragraphs_ ? std::move(text_) : std::move(fallback_);
      const bool empty = text.empty();
      if (empty) {
        if (formatted_) rows_.formatted(column_);
      } else {
        // Cuts a huge repeat to end one column past the largest table. That is still enough for
        // check() to refuse it, without walking through the whole count.
        if (column_ + static_cast<uint64_t>(repeatColumns_) > kCsvMaxColumns + 1)
          repeatColumns_ = static_cast<int64_t>(kCsvMaxColumns + 1 - std::min<uint64_t>(column_, kCsvMaxColumns));
        rows_.check(column_, text, static_cast<uint64_t>(std::max<int64_t>(repeatColumns_, 1)));
        for (int64_t k = 1; k < repeatColumns_; ++k) {
          // value() moves its argument away, so the copies are spent first and the original goes
          // to the last column.
          std::string copy = text;
          rows_.value(column_++, copy);
        }
        rows_.value(column_, text);
      }
      // Text at column 2 repeated 3 times fills 2 and 3 in the loop and 4 after it; this step
      // leaves column_ at 5.
      column_ += 1;
      // Empty cells repeated to the sheet's edge: counted, never made.
      if (empty && repeatColumns_ > 1) column_ = std::min<uint64_t>(column_ + static_cast<uint64_t>(repeatColumns_ - 1), uint64_t(1) << 40);
    } else if (name == "table-row" && inRow_) {
      inRow_ = false;
      rows_.endRow();
      // endRow() has passed the row once, so one less is left; a count of 0 gives -1, which
      // repeatRow() ignores.
      rows_.repeatRow(repeatRows_ - 1);
    }
  }
  void text(std::string_view s) override {
    if (!skip_ && inP_) appendLimited(text_, s, rows_.row());
  }

  RowAssembler& rows_;
  bool inTable_ = false, inRow_ = false, inCell_ = false, inP_ = false, formatted_ = false;
  int depth_ = 0, skip_ = 0, paragraphs_ = 0;
  int64_t repeatRows_ = 1, repeatColumns_ = 1;
  uint64_t column_ = 0;
  std::string text_, fallback_;
};

constexpr std::string_view kOdsMime = "application/vnd.oasis.opendocument.spreadsheet";

bool isOds(const Zip& zip) {
  if (!zip.has("mimetype")) return false;
  std::string mime;
  // The type is a short text, so 256 bytes are plenty; a longer part throws as damaged.
  zip.read("mimetype", 256, [&](std::string_view piece) { mime += piece; });
  while (!mime.empty() && std::isspace(static_cast<unsigned char>(mime.back()))) mime.pop_back();
  return mime == kOdsMime;
}

void readOds(const Zip& zip, CsvRows& rows, size_t limit) {
  TextBudget budget;
  RowAssembler assembler(rows, budget);
  OdsReader(assembler).parse(zip, "content.xml", limit);
  if (!assembler.width()) throw ExchangeError(0, {}, "в файле нет строки заголовка с названиями полей");
}

bool isZip(std::string_view bytes) { return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06"); }

}  // namespace

TableFile tableFileOf(std::string_view bytes) {
  if (!isZip(bytes)) return TableFile::Csv;
  // A broken archive is not an error here and ends as Csv, like a ZIP of another kind. For the
  // same bytes readTable() does not try CSV but throws the reason.
  try {
    const Zip zip(bytes);
    if (isOds(zip)) return TableFile::Ods;
    if (zip.has("xl/workbook.xml")) return TableFile::Xlsx;
  } catch (const ExchangeError&) {
  }
  return TableFile::Csv;
}

namespace {
bool isOldBook(std::string_view bytes) { return bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }
}  // namespace

// `start` should hold at least the first eight bytes of the file, the length of the longest
// signature compared.
bool readAsCsv(std::string_view start) { return !isOldBook(start) && !isZip(start); }

CsvInfo readTable(std::string_view bytes, CsvRows& rows, size_t partLimit) {
  if (isOldBook(bytes))
    throw ExchangeError(0, {}, "это книга Excel старого формата (.xls); сохраните её как .xlsx или CSV");
  // partLimit bounds the unpacked size of the large parts, the sheet and its shared texts; it does
  // not apply to CSV.
  if (!isZip(bytes)) return readCsv(bytes, rows);
  const Zip zip(bytes);
  if (isOds(zip))
    readOds(zip, rows, partLimit);
  else if (zip.has("xl/workbook.xml"))
    readXlsx(zip, rows, partLimit);
  else
    throw ExchangeError(0, {}, "файл — архив ZIP, но не книга Excel (.xlsx) и не таблица OpenDocument (.ods)");
  // A book has no CSV properties to report, so the defaults are returned.
  return {};
}

// --- writing

struct XlsxWriter::Book {
  std::string path;
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_format* text = nullptr;
  // The place of the next cell, counted from 0; errors add 1 to the row.
  lxw_row_t row = 0;
  lxw_col_t column = 0;
  // The first row's texts before escaping, kept to name the field in an error further down.
  std::vector<std::string> header;
  std::vector<size_t> widths;  // the longest text of each column, in characters

  ~Book() {
    // Not null only when finish() did not close the book, as after an exception; this frees it
    // without writing.
    if (workbook) lxw_workbook_free(workbook);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

XlsxWriter::XlsxWriter() : book_(std::make_unique<Book>()) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quillon-book-XXXXXX").string();
  // Creates the file and fills in the X's of the template in place. The descriptor is closed at
  // once, because the library opens the file by its path.
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("книга Excel не записана: нельзя создать временный файл в " +
                             std::filesystem::temp_directory_path().string());
  ::close(fd);
  // Stored before anything else can throw: if the constructor fails later, the destructor of Book
  // removes the file.
  book_->path = tmpl;
  // Rows go to the library's own temp file as they are written: a large table is not held.
  lxw_workbook_options options = {};
  // In this mode a finished row cannot be reached again, so cells must come row by row, as cell()
  // and endRow() make them.
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  book_->workbook = workbook_new_opt(book_->path.c_str(), &options);
  if (!book_->workbook) throw std::bad_alloc();
  book_->sheet = workbook_add_worksheet(book_->workbook, nullptr);
  book_->text = workbook_add_format(book_->workbook);
  if (!book_->sheet || !book_->text) throw std::bad_alloc();
  format_set_num_format_index(book_->text, 49);  // "@": text
}

// Defined here because the unique_ptr needs the complete Book to destroy it.
XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::cell(std::string_view utf8) {
  Book& b = *book_;
  const auto columnName = [&] { return b.column < b.header.size() ? b.header[b.column] : std::string(); };
  if (b.row >= static_cast<lxw_row_t>(kXlsxMaxRows))
    throw ExchangeError(kXlsxMaxRows + 1, {}, "в книге Excel не больше " + std::to_string(kXlsxMaxRows) + " строк; выгрузите таблицу в CSV");
  const std::string escaped = escapeBook(utf8);
  // Measured after escaping, as that is what the book stores: a control byte counts as seven
  // characters.
  const size_t length = utf8Length(escaped);
  if (length > kXlsxMaxCell)
    throw ExchangeError(static_cast<int>(b.row) + 1, columnName(),
                        "в ячейке " + std::to_string(length) + " знаков (с заменой управляющих), а книга Excel вмещает не больше " +
                            std::to_string(kXlsxMaxCell) + "; выгрузите таблицу в CSV");
  if (b.row == 0) b.header.emplace_back(utf8);
  if (b.widths.size() <= b.column) b.widths.resize(b.column + 1, 0);
  // The widest line of the cell.
  size_t widest = 0;
  // The bound is inclusive, so a text that ends in a line feed gets a last empty line and the loop
  // then stops.
  for (size_t at = 0; at <= escaped.size();) {
    const size_t nl = std::min(escaped.find('\n', at), escaped.size());
    widest = std::max(widest, utf8Length(std::string_view(escaped).substr(at, nl - at)));
    at = nl + 1;
  }
  b.widths[b.column] = std::max(b.widths[b.column], widest);
  // An empty text becomes a blank cell that keeps the text format. The others hold no NUL after
  // escaping, so c_str() passes them whole.
  const lxw_error e = escaped.empty() ? worksheet_write_blank(b.sheet, b.row, b.column, b.text)
                                      : worksheet_write_string(b.sheet, b.row, b.column, escaped.c_str(), b.text);
  if (e != LXW_NO_ERROR) throw ExchangeError(static_cast<int>(b.row) + 1, columnName(), std::string("книга Excel: ") + lxw_strerror(e));
  ++b.column;
}

void XlsxWriter::endRow() {
  ++book_->row;
  book_->column = 0;
}

// To be called once, after the last endRow(): closing the workbook is what writes the file, and
// the library frees the workbook with it.
void XlsxWriter::finish(const std::function<void(std::string_view)>& put) {
  Book& b = *book_;
  const lxw_col_t columns = static_cast<lxw_col_t>(b.widths.size());
  if (b.row > 0 && columns > 0) {
    worksheet_freeze_panes(b.sheet, 1, 0);
    worksheet_autofilter(b.sheet, 0, 0, b.row - 1, columns - 1);
    // A longest line of 10 characters gives the width 13; 1 gives the least width, 6, and 100 the
    // greatest, 60.
    for (lxw_col_t c = 0; c < columns; ++c)
      // Room for the filter's button beside the header; a long text wraps or is cut at the column's edge.
      worksheet_set_column(b.sheet, c, c, static_cast<double>(std::clamp<size_t>(b.widths[c] + 3, 6, 60)), nullptr);
  }
  const lxw_error e = workbook_close(b.workbook);
  // Cleared before the error is tested, since the workbook is gone after a failed close too and
  // Book must not free it twice.
  b.workbook = nullptr;
  if (e != LXW_NO_ERROR) throw std::runtime_error(std::string("книга Excel не записана: ") + lxw_strerror(e));
  FILE* f = std::fopen(b.path.c_str(), "rb");
  if (!f) throw std::runtime_error("книга Excel не записана: не читается временный файл " + b.path);
  std::vector<char> buffer(1 << 16);
  size_t n;
  // `put` is the caller's and may throw; the file is closed before the exception goes on.
  try {
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) put(std::string_view(buffer.data(), n));
  } catch (...) {
    std::fclose(f);
    throw;
  }
  // fread() returns 0 both at the end and on an error, and ferror() has to be asked while the file
  // is still open.
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) throw std::runtime_error("книга Excel не записана: не читается временный файл " + b.path);
}

void exportXlsx(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family,
                const std::function<void(std::string_view)>& put, bool raw) {
  // The temporary file lives as long as this object, so it is removed on return and on an
  // exception from the steps below.
  XlsxWriter book;
  exportRows(kind, elements, family, book, raw ? Words::Stored : Words::Shown);
  book.finish(put);
}

}  // namespace quillon
