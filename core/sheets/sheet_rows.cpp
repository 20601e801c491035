/*
 * Gathers cells into rows of one width and hands them to CsvRows in rising order. A row goes
 * through beginRow(), then value() or formatted() for its cells, then endRow(), and repeatRow() if
 * it is repeated. The first row with a value is the header and fixes the width. Later rows with
 * only formatted empty cells wait in pending_ until a row with a value follows; at the table's end
 * they are never passed on.
 */
#include "core/sheets/sheet_rows.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/sheets/sheet_zip.h"
#include "core/sheets/spreadsheet.h"

namespace quillon::sheet {

// Base 26 without a zero digit, hence the n - 1 at each step. Index 27: n = 28 gives 'B', then n =
// 1 gives 'A' before it, so "AB".
std::string columnLetters(size_t index) {
  std::string s;
  for (size_t n = index + 1; n; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

int64_t parseCount(const char* s, int64_t fallback) {
  if (!s) return fallback;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an older error would otherwise look
  // like a bad count.
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || errno || v < 0) damaged(std::string("неверное число «") + std::string(s).substr(0, 20) + "»");
  return v;
}

void checkCellSize(size_t size, int row) {
  if (size > kCsvMaxCell)
    throw ExchangeError(row, {}, "ячейка длиннее " + std::to_string(kCsvMaxCell >> 20) + " МиБ, таких данных у элементов не бывает");
}

void appendLimited(std::string& out, std::string_view s, int row) {
  checkCellSize(out.size() + s.size(), row);
  out.append(s);
}

void TextBudget::exceeded(int row) {
  throw ExchangeError(row, {}, "таблица раскрывается больше чем в " + std::to_string(kTableTextBudget >> 20) +
                                   " МиБ текста (повторённые строки и ячейки и общие строки книги считаются при каждом "
                                   "повторе), таких таблиц у справочника не бывает");
}

void RowAssembler::beginRow(int64_t number) {
  if (number > kXlsxMaxRows) throw ExchangeError(0, {}, "строк больше " + std::to_string(kXlsxMaxRows));
  // Gaps between numbers are allowed, going back or repeating a number is not.
  if (number <= lastRow_) damaged("строка " + std::to_string(number) + " идёт после строки " + std::to_string(lastRow_));
  row_ = static_cast<int>(number);
  lastRow_ = row_;
  formatted_ = false;
  valued_ = false;
  for (auto& c : cells_) c.clear();
}

void RowAssembler::value(uint64_t column, std::string& text) {
  if (text.empty()) return formatted(column);
  // The column is checked before cells_ grows to it, so a far column cannot cause a huge
  // allocation.
  checkColumn(column);
  checkCell(column, text);
  budget_.spend(text.size(), row_);
  if (cells_.size() <= column) cells_.resize(column + 1);
  cells_[column] = std::move(text);
  valued_ = true;
}

void RowAssembler::check(uint64_t column, std::string_view text, uint64_t times) {
  if (text.empty()) return;
  for (uint64_t c = column; c < column + times; ++c) {
    checkColumn(c);
    checkCell(c, text);
  }
  // Only a test of the total: 3 copies of 100 bytes need 300 left. Each value() call spends its
  // own share later.
  budget_.check(text.size() * times, row_);
}

void RowAssembler::endRow() {
  if (!valued_) {
    if (formatted_) pending_.push_back({row_, 1});
    return;
  }
  if (!width_) {
    // The header: its last named column gives the width.
    width_ = cells_.size();
    pending_.clear();
  }
  cells_.resize(width_);
  // Held rows have lower numbers than this one, so they must go out first.
  flushPending();
  rows_.row(row_, cells_);
}

// Relies on the flags and cells the ended row left behind, so it must run before the next
// beginRow().
void RowAssembler::repeatRow(int64_t times) {
  if (times <= 0) return;
  if (lastRow_ + times > kXlsxMaxRows) {
    if (!valued_ && !formatted_) {
      lastRow_ = kXlsxMaxRows;  // the empty rows down to the sheet's end, as a table saves them
      return;
    }
    throw ExchangeError(0, {}, "строк больше " + std::to_string(kXlsxMaxRows));
  }
  if (!valued_) {
    // The row itself was queued by endRow(); row 5 with 3 more adds {6, 3}.
    if (formatted_) pending_.push_back({row_ + 1, static_cast<int>(times)});
  } else {
    uint64_t text = 0;
    for (const auto& c : cells_) text += c.size();
    // value() paid for the first copy only. A row of 10 bytes repeated 99 more times costs 990
    // here, before any is passed on.
    budget_.spend(text * static_cast<uint64_t>(times), row_ + 1);
    for (int64_t k = 1; k <= times; ++k) rows_.row(row_ + static_cast<int>(k), cells_);
  }
  lastRow_ += static_cast<int>(times);
  row_ = lastRow_;
}

void RowAssembler::checkColumn(uint64_t column) const {
  // Until the header is complete the general limit holds; afterwards its width does, so with three
  // columns index 3 is refused.
  const size_t limit = width_ ? width_ : kCsvMaxColumns;
  if (column < limit) return;
  if (width_)
    throw ExchangeError(row_, {}, "ячейка " + columnLetters(static_cast<size_t>(std::min<uint64_t>(column, 1u << 20))) +
                                      " правее последнего столбца заголовка (" + columnLetters(width_ - 1) + ")");
  throw ExchangeError(row_, {}, "в заголовке больше " + std::to_string(kCsvMaxColumns) + " столбцов, у элементов столько полей нет");
}

void RowAssembler::checkCell(uint64_t column, std::string_view text) {
  if (width_) return rows_.checkCell(row_, static_cast<size_t>(column), text);
  if (text.size() > kMaxHeaderCell)
    throw ExchangeError(row_, {}, "ячейка " + columnLetters(static_cast<size_t>(column)) + " заголовка длиннее " +
                                      std::to_string(kMaxHeaderCell) + " байт, а заголовок называет поля");
}

// Expands the held ranges into rows of width_ empty strings: {5, 1} and {6, 3} become rows 5 to 8.
void RowAssembler::flushPending() {
  if (pending_.empty()) return;
  std::vector<std::string> empty(width_);
  for (const auto& [from, count] : pending_)
    for (int k = 0; k < count; ++k) rows_.row(from + k, empty);
  pending_.clear();
}

}  // namespace quillon::sheet
