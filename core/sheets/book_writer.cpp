/*
 * Writes a table as an Excel book with libxlsxwriter, building it in a temporary file and then
 * handing that file's bytes on in pieces. Cells arrive left to right and rows top to bottom:
 * cell() writes at the current place and steps right, endRow() steps down and back to the first
 * column. On the way the first row is kept for naming columns in errors, and the longest line of
 * each column for its width. finish() comes last and once, as it closes the workbook.
 */
#include "core/sheets/spreadsheet.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>


namespace quillon {
namespace {

// Escapes what the book's escape would change, and what its writer (a C library) cannot take: NUL and
// the other control characters but tab and line feed, and an underscore that begins a text looking like
// an escape.
std::string escapeBook(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    // Seven characters make an escape: '_', 'x', four hex digits, '_'. The text "_x0041_" would be
    // read back as "A", so its first underscore is escaped in turn, giving "_x005F_x0041_".
    const bool looksEscaped = c == '_' && i + 7 <= v.size() && v[i + 1] == 'x' && v[i + 6] == '_' &&
                              std::all_of(v.begin() + static_cast<std::ptrdiff_t>(i + 2), v.begin() + static_cast<std::ptrdiff_t>(i + 6),
                                          [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); });
    if ((c < 0x20 && c != '\t' && c != '\n') || looksEscaped) {
      // Holds exactly the seven characters of an escape and the closing NUL; `c` is one byte, so
      // four hex digits are enough.
      char code[8];
      std::snprintf(code, sizeof code, "_x%04X_", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Counts the bytes that do not continue a character (10xxxxxx), so "Ж", two bytes long, counts as
// one.
size_t utf8Length(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

struct XlsxWriter::Book {
  std::string path;
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_format* text = nullptr;
  lxw_row_t row = 0;
  lxw_col_t column = 0;
  std::vector<std::string> header;
  std::vector<size_t> widths;  // the longest text of each column, in characters

  // Also cleans up when the XlsxWriter constructor throws half way, since Book is complete by
  // then. Both members are checked because either may not have been set yet, and finish() clears
  // `workbook`.
  ~Book() {
    if (workbook) lxw_workbook_free(workbook);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

XlsxWriter::XlsxWriter() : book_(std::make_unique<Book>()) {
  // mkstemp writes the real name over the X's, so the string must be writable.
  std::string tmpl = (std::filesystem::temp_directory_path() / "quillon-book-XXXXXX").string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("книга Excel не записана: нельзя создать временный файл в " +
                             std::filesystem::temp_directory_path().string());
  ::close(fd);
  book_->path = tmpl;
  // Rows go to the library's own temp file as they are written: a large table is not held.
  lxw_workbook_options options = {};
  // In this mode a row that has been left cannot be written again, which is why cells may only
  // move right and down.
  options.constant_memory = LXW_TRUE;
  // Lets the book's zip container grow past 4 GB.
  options.use_zip64 = LXW_TRUE;
  book_->workbook = workbook_new_opt(book_->path.c_str(), &options);
  if (!book_->workbook) throw std::bad_alloc();
  book_->sheet = workbook_add_worksheet(book_->workbook, nullptr);
  book_->text = workbook_add_format(book_->workbook);
  if (!book_->sheet || !book_->text) throw std::bad_alloc();
  format_set_num_format_index(book_->text, 49);  // "@": text
}

XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::cell(std::string_view utf8) {
  Book& b = *book_;
  // Empty beyond the header's width, and also for a header cell refused for its length, which is
  // not yet in `header`.
  const auto columnName = [&] { return b.column < b.header.size() ? b.header[b.column] : std::string(); };
  if (b.row >= static_cast<lxw_row_t>(kXlsxMaxRows))
    throw ExchangeError(kXlsxMaxRows + 1, {}, "в книге Excel не больше " + std::to_string(kXlsxMaxRows) + " строк; выгрузите таблицу в CSV");
  const std::string escaped = escapeBook(utf8);
  // Measured after escaping, so one control character takes seven of the cell's characters.
  const size_t length = utf8Length(escaped);
  if (length > kXlsxMaxCell)
    throw ExchangeError(static_cast<int>(b.row) + 1, columnName(),
                        "в ячейке " + std::to_string(length) + " знаков (с заменой управляющих), а книга Excel вмещает не больше " +
                            std::to_string(kXlsxMaxCell) + "; выгрузите таблицу в CSV");
  // The name is kept unescaped, as it is meant for messages.
  if (b.row == 0) b.header.emplace_back(utf8);
  if (b.widths.size() <= b.column) b.widths.resize(b.column + 1, 0);
  // The widest line of the cell.
  size_t widest = 0;
  // "ab\ncde" gives lines of 2 and 3 characters, then `at` becomes 7, past the size of 6, and the
  // loop ends. An empty text makes one pass of width 0.
  for (size_t at = 0; at <= escaped.size();) {
    const size_t nl = std::min(escaped.find('\n', at), escaped.size());
    widest = std::max(widest, utf8Length(std::string_view(escaped).substr(at, nl - at)));
    at = nl + 1;
  }
  b.widths[b.column] = std::max(b.widths[b.column], widest);
  // A blank cell still carries the text format. For the rest, c_str() gives the whole text because
  // escapeBook leaves no NUL in it.
  const lxw_error e = escaped.empty() ? worksheet_write_blank(b.sheet, b.row, b.column, b.text)
                                      : worksheet_write_string(b.sheet, b.row, b.column, escaped.c_str(), b.text);
  if (e != LXW_NO_ERROR) throw ExchangeError(static_cast<int>(b.row) + 1, columnName(), std::string("книга Excel: ") + lxw_strerror(e));
  ++b.column;
}

void XlsxWriter::endRow() {
  ++book_->row;
  book_->column = 0;
}

void XlsxWriter::finish(const std::function<void(std::string_view)>& put) {
  Book& b = *book_;
  const lxw_col_t columns = static_cast<lxw_col_t>(b.widths.size());
  // Rows count once endRow() has been called. With 3 rows and 2 columns the filter spans rows 0 to
  // 2 and columns 0 to 1, the header included.
  if (b.row > 0 && columns > 0) {
    worksheet_freeze_panes(b.sheet, 1, 0);
    worksheet_autofilter(b.sheet, 0, 0, b.row - 1, columns - 1);
    // A longest line of 2 characters gives 5, raised to 6; one of 20 gives 23; one of 100 is held
    // to 60.
    for (lxw_col_t c = 0; c < columns; ++c)
      // Room for the filter's button beside the header; a long text wraps or is cut at the column's edge.
      worksheet_set_column(b.sheet, c, c, static_cast<double>(std::clamp<size_t>(b.widths[c] + 3, 6, 60)), nullptr);
  }
  const lxw_error e = workbook_close(b.workbook);
  // workbook_close frees the workbook even when it fails, so the pointer is cleared before the
  // error is thrown, or ~Book would free it again.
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
  // fread gives 0 both at the end and on a failure; ferror tells them apart and must be asked
  // before fclose.
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) throw std::runtime_error("книга Excel не записана: не читается временный файл " + b.path);
}

}  // namespace quillon
