#pragma once
// Tables as spreadsheet files: reading a CSV, an Excel book (.xlsx) or an OpenDocument table (.ods), told
// apart by their contents, and writing a book whose every cell is text, so that no spreadsheet takes a
// value for a number, a date or a formula.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/sheets/csv.h"

namespace quillon {


enum class TableFile { Csv, Xlsx, Ods };

// What the bytes are, by their contents: a zip holding xl/workbook.xml is a book, one whose mimetype is
// an OpenDocument table an ods; anything else is taken for CSV.
TableFile tableFileOf(std::string_view bytes);

// Reads the first sheet of a book or table (a CSV as readCsv does) into `rows`, a row numbered as the
// spreadsheet numbers it and every cell as the text the spreadsheet shows; the header is the first row
// that holds a value and gives the width. A row of empty cells that carry a format (as the book's writer
// leaves for an element whose every field is empty) is a row when a row with a value follows it; rows of
// nothing are skipped but counted. Throws ExchangeError for a damaged file, and under the limits of
// csv.h; no part of a file is unpacked beyond `partLimit` bytes.
inline constexpr size_t kMaxSheetPart = size_t(1) << 30;
// Whether readTable reads a file beginning with these bytes (its first kTableStart at most) as CSV: then
// readCsv's pieces-wise reading does the same.
inline constexpr size_t kTableStart = 8;
bool readAsCsv(std::string_view start);
CsvInfo readTable(std::string_view bytes, CsvRows& rows, size_t partLimit = kMaxSheetPart);
// What a cell of a book holds at most, in characters; a longer value is refused, never cut.
inline constexpr size_t kXlsxMaxCell = 32767;
inline constexpr int kXlsxMaxRows = 1048576;

// A book of one sheet: the header row frozen and filtered, every cell text (formatted as "@", so that what
// a user types into it stays text too), each column as wide as its longest text, within reason. Cells
// hold any bytes: a control character, NUL included, is written as the book's escape _xHHHH_ and comes
// back through readTable. Throws ExchangeError (row as the book counts it, the column's header) for a
// value longer than kXlsxMaxCell or rows beyond kXlsxMaxRows.
class XlsxWriter final : public RowWriter {
 public:
  XlsxWriter();
  ~XlsxWriter() override;
  void cell(std::string_view utf8) override;
  void endRow() override;
  // Closes the book and hands its bytes over in pieces. Throws std::runtime_error (in Russian) where the
  // book cannot be made (its temp file unwritable).
  void finish(const std::function<void(std::string_view)>& put);

 private:
  struct Book;
  std::unique_ptr<Book> book_;
};

}  // namespace quillon
