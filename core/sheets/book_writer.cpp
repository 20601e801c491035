#include "core/sheets/spreadsheet.h"

#include <unistd.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/sheets/sheet_rows.h"
#include "core/sheets/sheet_zip.h"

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
    const bool looksEscaped = c == '_' && i + 7 <= v.size() && v[i + 1] == 'x' && v[i + 6] == '_' &&
                              std::all_of(v.begin() + static_cast<std::ptrdiff_t>(i + 2), v.begin() + static_cast<std::ptrdiff_t>(i + 6),
                                          [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); });
    if ((c < 0x20 && c != '\t' && c != '\n') || looksEscaped) {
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
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// The book's parts but its rows are libxlsxwriter's, made at the end from a book of the same layout whose
// sheet holds only the two corner cells (for its dimension); the rows, in the form it gives them, are made
// here as they come and deflated into a temp file, and the sheet's part is joined from its head, them
// and its tail, deflated apart at the level chosen for speed.
struct XlsxWriter::Book {
  std::string path;
  lxw_row_t row = 0;
  lxw_col_t column = 0;
  std::vector<std::string> header;
  std::vector<size_t> widths;  // the longest text of each column, in characters
  std::vector<std::string> letters;  // the columns' names, "A" on
  std::string rowNumber;  // of the row being written, once it has a cell
  bool rowOpen = false;
  bool any = false;  // a cell was written
  lxw_row_t firstRow = 0, lastRow = 0;
  lxw_col_t firstColumn = 0, lastColumn = 0;
  std::string xml;  // rows not deflated yet
  std::FILE* packed = nullptr;  // the rows deflated
  std::unique_ptr<sheet::Deflater> rows;

  ~Book() {
    if (packed) std::fclose(packed);
    if (!path.empty()) ::unlink(path.c_str());
  }
  void deflate() {
    rows->add(xml);
    xml.clear();
  }
};

namespace {

constexpr lxw_col_t kBookColumns = 16384;
constexpr size_t kRowsPiece = size_t(1) << 18;
constexpr std::string_view kSheetPart = "xl/worksheets/sheet1.xml";
constexpr int kTextStyle = 1;  // the one format's index, the first after the default

// What libxlsxwriter writes of a text in a cell: &, < and > as entities.
void appendData(std::string& out, std::string_view v) {
  size_t from = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c != '&' && c != '<' && c != '>') continue;
    out.append(v.substr(from, i - from));
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
    from = i + 1;
  }
  out.append(v.substr(from));
}

}  // namespace

XlsxWriter::XlsxWriter() : book_(std::make_unique<Book>()) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quillon-book-XXXXXX").string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("книга Excel не записана: нельзя создать временный файл в " +
                             std::filesystem::temp_directory_path().string());
  ::close(fd);
  book_->path = tmpl;
  // Rows go to a temp file as they are written: a large table is not held.
  book_->packed = std::tmpfile();
  if (!book_->packed) throw std::runtime_error("книга Excel не записана: нельзя создать временный файл в " +
                                         std::filesystem::temp_directory_path().string());
  book_->rows = std::make_unique<sheet::Deflater>([f = book_->packed](std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size())
      throw std::runtime_error("книга Excel не записана: не пишется временный файл");
  });
}

XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::cell(std::string_view utf8) {
  Book& b = *book_;
  const auto columnName = [&] { return b.column < b.header.size() ? b.header[b.column] : std::string(); };
  if (b.row >= static_cast<lxw_row_t>(kXlsxMaxRows))
    throw ExchangeError(kXlsxMaxRows + 1, {}, "в книге Excel не больше " + std::to_string(kXlsxMaxRows) + " строк; выгрузите таблицу в CSV");
  // Most texts hold nothing to escape: the text itself, uncopied.
  std::string copy;
  std::string_view escaped = utf8;
  if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '_'; })) {
    copy = escapeBook(utf8);
    escaped = copy;
  }
  const size_t length = utf8Length(escaped);
  if (length > kXlsxMaxCell)
    throw ExchangeError(static_cast<int>(b.row) + 1, columnName(),
                        "в ячейке " + std::to_string(length) + " знаков (с заменой управляющих), а книга Excel вмещает не больше " +
                            std::to_string(kXlsxMaxCell) + "; выгрузите таблицу в CSV");
  if (b.row == 0) b.header.emplace_back(utf8);
  if (b.widths.size() <= b.column) b.widths.resize(b.column + 1, 0);
  // The widest line of the cell.
  size_t widest = length;
  if (escaped.find('\n') != std::string_view::npos) {
    widest = 0;
    for (size_t at = 0; at <= escaped.size();) {
      const size_t nl = std::min(escaped.find('\n', at), escaped.size());
      widest = std::max(widest, utf8Length(escaped.substr(at, nl - at)));
      at = nl + 1;
    }
  }
  b.widths[b.column] = std::max(b.widths[b.column], widest);
  if (b.column >= kBookColumns)
    throw ExchangeError(static_cast<int>(b.row) + 1, columnName(),
                        std::string("книга Excel: ") + lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
  if (!b.rowOpen) {
    b.rowOpen = true;
    b.rowNumber = std::to_string(b.row + 1);
    b.xml += "<row r=\"";
    b.xml += b.rowNumber;
    b.xml += "\">";
  }
  while (b.letters.size() <= b.column) b.letters.push_back(sheet::columnLetters(b.letters.size()));
  b.xml += "<c r=\"";
  b.xml += b.letters[b.column];
  b.xml += b.rowNumber;
  if (escaped.empty()) {
    b.xml += "\" s=\"1\"/>";
  } else {
    const bool preserve = std::isspace(static_cast<unsigned char>(escaped.front())) ||
                          std::isspace(static_cast<unsigned char>(escaped.back()));
    b.xml += preserve ? "\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" : "\" s=\"1\" t=\"inlineStr\"><is><t>";
    appendData(b.xml, escaped);
    b.xml += "</t></is></c>";
  }
  if (!b.any) {
    b.any = true;
    b.firstRow = b.row;
    b.firstColumn = b.column;
  }
  b.lastRow = b.row;
  b.firstColumn = std::min(b.firstColumn, b.column);
  b.lastColumn = std::max(b.lastColumn, b.column);
  if (b.xml.size() >= kRowsPiece) b.deflate();
  ++b.column;
}

void XlsxWriter::endRow() {
  Book& b = *book_;
  if (b.rowOpen) b.xml += "</row>";
  b.rowOpen = false;
  ++b.row;
  b.column = 0;
}

void XlsxWriter::finish(const std::function<void(std::string_view)>& put) {
  Book& b = *book_;
  if (b.rowOpen) endRow();
  // The book of the same layout, its sheet holding the corners of the table.
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(b.path.c_str(), &options);
  if (!workbook) throw std::bad_alloc();
  struct Closer {
    lxw_workbook*& w;
    ~Closer() {
      if (w) lxw_workbook_free(w);
    }
  } closer{workbook};
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  lxw_format* text = workbook_add_format(workbook);
  if (!sheet || !text) throw std::bad_alloc();
  format_set_num_format_index(text, 49);  // "@": text
  if (b.any) {
    worksheet_write_blank(sheet, b.firstRow, b.firstColumn, text);
    worksheet_write_blank(sheet, b.lastRow, b.lastColumn, text);
    if (lxw_format_get_xf_index(text) != kTextStyle) throw std::runtime_error("книга Excel не записана: стиль ячеек не тот");
  }
  const lxw_col_t columns = static_cast<lxw_col_t>(b.widths.size());
  if (b.row > 0 && columns > 0) {
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, b.row - 1, columns - 1);
    for (lxw_col_t c = 0; c < columns; ++c)
      // Room for the filter's button beside the header; a long text wraps or is cut at the column's edge.
      worksheet_set_column(sheet, c, c, static_cast<double>(std::clamp<size_t>(b.widths[c] + 3, 6, 60)), nullptr);
  }
  const lxw_error e = workbook_close(workbook);
  workbook = nullptr;
  if (e != LXW_NO_ERROR) throw std::runtime_error(std::string("книга Excel не записана: ") + lxw_strerror(e));
  std::string layout;
  {
    FILE* f = std::fopen(b.path.c_str(), "rb");
    if (!f) throw std::runtime_error("книга Excel не записана: не читается временный файл " + b.path);
    std::vector<char> buffer(1 << 16);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) layout.append(buffer.data(), n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) throw std::runtime_error("книга Excel не записана: не читается временный файл " + b.path);
  }
  b.deflate();
  b.rows->flush();
  const sheet::Zip zip(layout);
  sheet::ZipWriter out(put);
  for (const std::string& name : zip.names()) {
    std::string part;
    zip.read(name, kMaxSheetPart, [&](std::string_view piece) { part += piece; });
    const size_t open = part.find("<sheetData>"), close = part.find("</sheetData>");
    if (name != kSheetPart || !b.any || open == std::string::npos || close == std::string::npos) {
      out.add(name, part);
      continue;
    }
    // The head, the rows and the tail: one stream of deflate blocks.
    std::string head, tail;
    sheet::Deflater first([&](std::string_view piece) { head += piece; });
    first.add(std::string_view(part).substr(0, open + 11));
    first.flush();
    sheet::Deflater last([&](std::string_view piece) { tail += piece; });
    last.add(std::string_view(part).substr(close));
    last.finish();
    const sheet::Deflater& rows = *b.rows;
    uint32_t crc = static_cast<uint32_t>(crc32_combine(first.crc(), rows.crc(), static_cast<z_off_t>(rows.size())));
    crc = static_cast<uint32_t>(crc32_combine(crc, last.crc(), static_cast<z_off_t>(last.size())));
    out.add(name, crc, first.size() + rows.size() + last.size(), first.packed() + rows.packed() + last.packed(),
            [&](const std::function<void(std::string_view)>& write) {
              write(head);
              if (std::fflush(b.packed) != 0 || std::fseek(b.packed, 0, SEEK_SET) != 0)
                throw std::runtime_error("книга Excel не записана: не читается временный файл");
              std::vector<char> buffer(1 << 16);
              size_t n;
              while ((n = std::fread(buffer.data(), 1, buffer.size(), b.packed)) > 0) write(std::string_view(buffer.data(), n));
              if (std::ferror(b.packed)) throw std::runtime_error("книга Excel не записана: не читается временный файл");
              write(tail);
            });
  }
  out.finish();
}

}  // namespace quillon
