#pragma once
// Rows as both kinds of spreadsheet file give them, cell by cell under readTable's rules and limits.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sheets/csv.h"

namespace quillon::sheet {

// "A" for the first column, "AA" for the 27th.
std::string columnLetters(size_t index);

// A count in an attribute, `fallback` where there is none; another text than a count is a damage.
int64_t parseCount(const char* s, int64_t fallback);

// A text of a cell grows within the limit of csv.h.
void checkCellSize(size_t size, int row);
void appendLimited(std::string& out, std::string_view s, int row);

// The decoded text of one table, under kTableTextBudget: what is to be made is checked before it is.
class TextBudget {
 public:
  void check(uint64_t bytes, int row) const {
    if (bytes > left_) exceeded(row);
  }
  void spend(uint64_t bytes, int row) {
    check(bytes, row);
    left_ -= bytes;
  }

 private:
  [[noreturn]] static void exceeded(int row);
  uint64_t left_ = kTableTextBudget;
};

// Takes the cells of each row by column and passes whole rows on, under the rules of readTable.
class RowAssembler {
 public:
  RowAssembler(CsvRows& rows, TextBudget& budget) : rows_(rows), budget_(budget) {}

  void beginRow(int64_t number);
  // A cell with nothing in it but a format.
  void formatted(uint64_t column) {
    if (width_ && column < width_) formatted_ = true;
  }
  // The text of a cell, to be moved from.
  void value(uint64_t column, std::string& text);
  // Before a text is made into `times` cells from `column` on (a shared text copied, an ods cell
  // repeated): refused as value() would refuse a copy, and before any is made.
  void check(uint64_t column, std::string_view text, uint64_t times);
  void endRow();
  // The row just ended, again `times` more times (an ods row repeated).
  void repeatRow(int64_t times);
  int row() const { return row_; }
  int lastRow() const { return lastRow_; }
  size_t width() const { return width_; }

 private:
  void checkColumn(uint64_t column) const;
  // The header names fields; a row below it holds what its columns can.
  void checkCell(uint64_t column, std::string_view text);
  void flushPending();

  CsvRows& rows_;
  TextBudget& budget_;
  int row_ = 0;
  int lastRow_ = 0;
  bool formatted_ = false, valued_ = false;
  size_t width_ = 0;
  std::vector<std::string> cells_;
  std::vector<std::pair<int, int>> pending_;  // rows of formatted empty cells: first, count
};

}  // namespace quillon::sheet
