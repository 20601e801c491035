#pragma once
// The elements of one family as a table: a column per field of the family's form (and of its sub-forms),
// captioned as the form captions it, each cell the text the form's control shows. Rows are the positions
// of the family's elements in the collection, in the collection's order or sorted by a column, and
// narrowed by a filter.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillon {

class Element;
class KindHandler;
struct CodeRow;
struct ControlDecl;
struct KindForm;
struct Node;

struct TableColumn {
  enum class Type {
    Text,    // an edit box
    Choice,  // a combo of `items`
    Flag,    // a check box: "0" or "1"
    List,    // a list box: its lines, read only
  };
  std::string caption;             // UTF-8
  const char* field;               // the record field, as in the JSON dump
  Type type;
  std::vector<std::string> items;  // UTF-8, a Choice's texts
  bool fixedItems = false;         // a Choice whose field holds a code or a unit: only its items are values
  bool editable = true;
  const KindForm* owner;           // the form or sub-form holding the control
  const ControlDecl* control;
  // A code column's table: the one some control of the family's forms shows the field through, whichever
  // form or sub-form holds it. Cells show a code's text; a code no row holds shows as itself.
  const std::vector<CodeRow>* codes = nullptr;
};

// A pasted value of a code column that no row of its table holds, or of a unit column that its list
// lacks: stored as it is, shown marked, as `check` reports a code. The row counts from 1, as a spreadsheet
// counts.
struct UnknownCode {
  int row;
  std::string column;  // UTF-8
  std::string value;   // UTF-8
};

// A cell that cannot take the value given; the message says why (UTF-8).
class CellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A pasted cell that cannot go in; the message names the row (from 1, as a spreadsheet counts) and column.
class PasteError : public CellError {
 public:
  PasteError(const std::string& message, int row, std::string column)
      : CellError(message), row(row), column(std::move(column)) {}
  int row;
  std::string column;  // UTF-8; empty when the fault is the row's
};

// A row of pasted text: its number as a spreadsheet counts rows (from 1, blank ones included), its cells.
struct TabbedRow {
  int number;
  std::vector<std::string> cells;
  bool operator==(const TabbedRow&) const = default;
};

// Tab-separated text as spreadsheets copy it, read as CSV with a tab for the separator and no header: rows
// end in LF, CRLF or CR; a cell in quotes may hold tabs, line ends and doubled quotes; a quote that opens
// no such cell is a character. Throws PasteError past the limits (of text, cells and columns).
std::vector<TabbedRow> splitTabbed(std::string_view text);

// How a code column's cell (Windows-1251) is stored: as the code of the row whose text it is, else a
// row's code as itself; null for a value no row has, which is then stored as it is.
class CellCodes {
 public:
  explicit CellCodes(const std::vector<CodeRow>& codes);
  const std::string* code(const std::string& value) const;
  // The text a code is shown as where it reads back as that code; null: none, the code stays (UTF-8).
  const std::string* shownUtf8(const std::string& codeUtf8) const;

 private:
  std::unordered_map<std::string, std::string> byText_;  // the first row's code of each text
  std::unordered_set<std::string> codes_;
  std::unordered_map<std::string, std::string> shown_;
};

class FamilyTable {
 public:
  // The family of `form`'s elements: those whose family field holds `family` (empty: every element).
  FamilyTable(const KindHandler& handler, const KindForm& form, std::string family);
  ~FamilyTable();
  FamilyTable(const FamilyTable&) = delete;
  FamilyTable& operator=(const FamilyTable&) = delete;

  const KindHandler& handler() const { return h_; }
  const KindForm& form() const { return form_; }
  const std::string& family() const { return family_; }
  const std::vector<TableColumn>& columns() const { return columns_; }
  bool belongs(const Element& e) const;

  // What the cells show (Windows-1251): one, or all of an element's at once. A code column's cell shows
  // the code's text, or the stored code itself where no row of the table holds it (`unknown` marks those,
  // as `check` flags them, and a unit its column's list lacks; an empty one is blank and not marked).
  std::string cell(const Element& e, int column) const;
  std::vector<std::string> cells(const Element& e, std::vector<bool>* unknown = nullptr) const;
  bool unknownCode(const Element& e, int column) const;
  // `e` with one cell set to `value` (Windows-1251, as the cell shows it), stored as the form stores its
  // controls; a code column takes a row's text or code, a unit column one of its units (or the unknown
  // value the cell holds, unchanged). Throws CellError for a value the column cannot hold, saying why as
  // the element's dialog does.
  Element withCell(const Element& e, int column, const std::string& value) const;
  // `elements` as a spreadsheet takes them from the clipboard (UTF-8): a header row of the captions, then
  // a row of what the cells show per element; a cell with a tab, a line end or a quote goes in quotes.
  std::string copied(const std::vector<const Element*>& elements) const;
  // Rows copied from a spreadsheet (UTF-8, tab-separated, quoted cells as spreadsheets quote them) as new
  // elements of the family. A first row of column captions or field names is a header and orders the
  // columns; without one the cells follow the table's columns. A Choice cell may hold its text or its
  // code; a code column's cell holding neither, or a unit column's holding no unit of its list, is stored
  // as it is, as a copy writes an unknown code, and listed in `unknown`; an empty one stores an empty
  // value. Every text is kept as incomingText takes it. List columns are not pasted. All or nothing:
  // throws PasteError for the first bad cell. A type name `existing` or an earlier row has, where the kind
  // keeps them apart, goes in and is listed once (UTF-8) in `namesakes`. `held`, when given, says whether
  // `existing` may hold a type name (false: surely not), so that it is walked only for those it may.
  std::vector<Element> pasted(std::string_view utf8, const std::vector<Element>& existing,
                              std::vector<UnknownCode>* unknown = nullptr,
                              std::vector<std::string>* namesakes = nullptr,
                              const std::function<bool(std::string_view)>& held = {}) const;

  // The rows shown: positions in `elements`. Sorting is stable; -1 keeps the collection's order. The
  // filter (Windows-1251, any case) keeps rows with a cell holding it: any cell, or column `filterColumn`.
  void setSort(int column, bool descending);
  void setFilter(std::string text, int filterColumn);
  int sortColumn() const { return sortColumn_; }
  bool descending() const { return descending_; }
  void refresh(const std::vector<Element>& elements);
  const std::vector<int>& rows() const { return rows_; }

 private:
  struct Finder;
  class CellSink;
  struct Input;
  // How a cell of `column` takes `value` (Windows-1251, as shown); throws CellError.
  Input checked(int column, const std::string& value) const;
  // `e` with `values` (column, value) stored as they are, where no control of the form would take them.
  Element withStored(const Element& e, const std::vector<std::pair<int, std::string>>& values) const;
  CellSink walkCells(const Element& e, int only) const;
  bool directCell(const Element& e, int column, std::string& out, bool* unknown = nullptr) const;
  bool ofFamily(const Element& e) const;
  const KindHandler& h_;
  const KindForm& form_;
  std::string family_;
  std::vector<TableColumn> columns_;
  std::unique_ptr<Finder> finder_;
  int sortColumn_ = -1;
  bool descending_ = false;
  std::string filter_;  // upper case
  int filterColumn_ = -1;
  std::vector<int> rows_;
};

// Orders cell texts as the table sorts them: numbers (a leading number, "," or "." before its
// fraction, any unit after it) by value before texts, texts in Russian alphabetical order ignoring
// case, empty cells last. Returns <0, 0, >0.
int compareCells(std::string_view a, std::string_view b);

}  // namespace quillon
