#pragma once
// CSV (RFC 4180) in and out, for exchanging elements with spreadsheets. Reading goes through libcsv, row by
// row; the text reaches the caller as UTF-8 whatever the file held (UTF-8 with or without its byte-order
// mark, or Windows-1251).
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillon {

// A refused exchange, worded in Russian for the user: where (row as a spreadsheet counts it, the header
// being row 1; the column's name) and why.
class ExchangeError : public std::runtime_error {
 public:
  ExchangeError(int row, std::string column, std::string reason);
  int row;             // 0: the file as a whole
  std::string column;  // UTF-8; empty: no one column
  std::string reason;
};

enum class CsvEncoding { Utf8, Windows1251 };
// Plain: ',' and no byte-order mark, RFC 4180 as it stands. Excel ("UTF-8 для Excel"): the mark and ';',
// which a Russian Excel opens as columns, and formulas guarded: a value that begins with '=', '+', '-' or
// '@' (or with the guard itself, an apostrophe followed by one of those or by another apostrophe) is
// written after one apostrophe. A spreadsheet opens a CSV cell beginning with an apostrophe as that
// text, apostrophe and all (unlike one typed in a cell), so nothing runs, and saves it back so; a
// file with ';' (as a Russian Excel or Calc saves one back, with the mark or without) is read with that
// one apostrophe taken off again.
enum class CsvStyle { Plain, Excel };
inline constexpr char kFormulaGuard = '\'';

// Beyond anything an element needs, in a file or a paste; larger is junk, refused with a message that
// gives the limit.
inline constexpr size_t kCsvMaxColumns = 4096;
inline constexpr size_t kCsvMaxCell = size_t(16) << 20;
// A header cell names a field, by its name or its caption (tens of characters): a longer one is refused
// before a book or an ods repeats it or copies a shared text into it.
inline constexpr size_t kMaxHeaderCell = 1024;
// What a book or an ods table may decode to in all: its shared texts and every cell, a repeated row or
// cell and each use of a shared text counted each time it is made. 512 MiB is some ten times the text of
// the largest tables the benchmarks make (200 000 elements, some 40 MB as a database), and a bomb of a
// few KB that repeats a cell is refused at once, before the repeats are made. A CSV holds its text
// itself, so none of it expands: its size is its own bound.
inline constexpr size_t kTableTextBudget = size_t(512) << 20;

struct CsvInfo {
  CsvEncoding encoding = CsvEncoding::Utf8;
  char separator = ',';
};

// "файл прочитан в кодировке Windows-1251" when it was, else empty.
std::string encodingNote(CsvEncoding e);

// Takes the rows one by one: with a header, the first non-blank row is it. Blank lines are skipped but
// counted. Rows of empty cells none of which is quoted are rows between others below a header, and
// skipped elsewhere: before a header, after the last row, and where there is no header.
class CsvRows {
 public:
  virtual ~CsvRows() = default;
  // `cells` are UTF-8, as many as the header has where there is one. May throw ExchangeError, which
  // reading passes on.
  virtual void row(int number, std::span<const std::string> cells) = 0;
  // A cell of `column` (UTF-8) below the header, asked by a reader that makes cells out of less (a book's
  // shared text, an ods cell or row repeated) before it makes them: throws ExchangeError where the column
  // cannot hold it.
  virtual void checkCell(int row, size_t column, std::string_view text) {
    (void)row, (void)column, (void)text;
  }
};

// The separator of a header line: the one of ',', ';' and tab that occurs most often outside quotes;
// ',' on a tie or when none does.
char detectSeparator(std::string_view bytes);

// How a text of rows is cut into cells, for a CSV file and for rows pasted from a spreadsheet alike: one
// quoting rule (a cell in quotes, each quote in it doubled, opens at the cell's start and closes before a
// separator or line end), one set of limits, one check of the bytes.
struct DelimitedText {
  char separator = ',';
  CsvEncoding encoding = CsvEncoding::Utf8;
  bool checkUtf8 = false;  // the text says it is UTF-8 (by its byte-order mark): a bad sequence is a fault
  bool encodingMixed = false;  // it is UTF-8 but for some bytes: the fault says so
  // The first row names the columns: every row has as many cells, and a NUL in it says the text is not
  // CSV. Without one, rows may differ in width and a NUL is a character anywhere.
  bool header = true;
  // A quote that breaks the rule (inside a cell without quotes, or opening a cell that does not close
  // before a separator or line end) is a character of its cell, up to the next separator or line end, as
  // spreadsheets copy 5" unquoted; otherwise it is a fault.
  bool strayQuotesAreText = false;
  // The file is in the style "для Excel": a cell's formula guard (see CsvStyle) is taken off.
  bool formulaGuarded = false;
  // Rows of well-formed cells are cut without libcsv, which reads the rest as it would have read them all.
  bool quickRows = true;
};

// Reads the whole text as `format` says. Throws ExchangeError for a fault of the text (a stray quote, a
// row of another width than the header, a NUL byte in the header, invalid UTF-8 where it is checked, the
// limits above). A NUL in a cell below the header is a character like any other: the writer gives back
// what a text holds.
void readDelimited(std::string_view bytes, const DelimitedText& format, CsvRows& rows);

// A CSV file: its encoding (a UTF-16 text refused) and separator found, then read as above with a header;
// the message names the encoding when it was Windows-1251. A text in UTF-8 but for some bytes is refused,
// naming the row of the first.
CsvInfo readCsv(std::string_view bytes, CsvRows& rows);

// A text handed over in pieces, from its start each time it is called (a file read twice, say).
using PutPiece = std::function<void(std::string_view)>;
using TextPieces = std::function<void(const PutPiece& put)>;

// What a first pass over a CSV text finds, holding none of it: how readCsv reads it, and how many elements
// its rows make (as importCsv reads them, when it reads them at all), for a file whose header gives the
// count before the elements.
struct CsvScan {
  bool utf16 = false;
  bool bom = false;
  CsvInfo info;
  bool mixed = false;  // UTF-8 but for some bytes
  size_t elementRows = 0;
};
CsvScan scanCsv(const TextPieces& text);
// readCsv over the same text in pieces, as `scan` found it.
CsvInfo readCsv(const TextPieces& text, const CsvScan& scan, CsvRows& rows);

// Appends a cell, in quotes (each quote doubled) where it holds the separator, a quote or a line end: the
// rule of CSV, and of a tab-separated copy that a spreadsheet pastes as a table.
void appendCell(std::string& out, std::string_view v, char separator);

// Where an export writes its rows: a CSV text, or a spreadsheet file.
class RowWriter {
 public:
  virtual ~RowWriter() = default;
  virtual void cell(std::string_view utf8) = 0;
  virtual void endRow() = 0;
};

class CsvWriter final : public RowWriter {
 public:
  explicit CsvWriter(CsvStyle style);
  void cell(std::string_view utf8) override;
  void endRow() override;  // CRLF
  // A whole row: cell() of each, then endRow().
  void row(std::span<const std::string> cells);
  std::string& text() { return out_; }

 private:
  std::string out_;
  char separator_;
  bool guard_;
  size_t cellsInRow_ = 0;
  size_t rowStart_ = 0;
  bool allEmpty_ = true;
};

}  // namespace quillon
