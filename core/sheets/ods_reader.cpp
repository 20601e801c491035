/*
 * Turns the first table of an ods part into numbered rows. XML events drive a small state machine:
 * a table opens rows, a row opens cells, and text is gathered only inside a cell's paragraphs.
 * When a cell closes, its text goes to a RowAssembler, which applies the limits and passes whole
 * rows on to CsvRows. Repeat counts come from the file, so they are checked before anything is
 * copied.
 */
#include "core/sheets/sheet_readers.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/sheets/sheet_rows.h"
#include "core/sheets/sheet_xml.h"
#include "core/sheets/sheet_zip.h"

namespace quillon::sheet {
namespace {

class OdsReader final : public XmlReader {
 public:
  explicit OdsReader(RowAssembler& rows) : rows_(rows) {}

 private:
  void start(std::string_view name, const char** atts) override {
    // Inside an ignored subtree only nesting is counted; the matching end() calls bring skip_ back
    // to zero.
    if (skip_) {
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
      // The end of the ignored element returns from end() before depth_ is lowered, so its count
      // is taken back here.
      --depth_;
      return;
    }
    if (name == "table-row") {
      // repeatRow() moves lastRow() on, so a row after one repeated 5 times from row 2 gets number
      // 7.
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
      if (paragraphs_++) appendLimited(text_, "\n", rows_.row());
      inP_ = true;
    } else if (inP_ && name == "s") {
      const uint64_t n = static_cast<uint64_t>(parseCount(attribute(atts, "c"), 1));
      // The count is cut to one past the limit before the sum, so that it cannot wrap, and a huge
      // one is refused before the spaces are made.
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
    // Tested before the decrement: depth_ counts the open elements below the table, so zero here
    // means the table itself is closing.
    if (depth_-- == 0) {  // the first table's end: the rest is other sheets
      if (inRow_) rows_.endRow();
      stop();
      return;
    }
    if (name == "p") {
      inP_ = false;
    } else if (inCell_ && (name == "table-cell" || name == "covered-table-cell")) {
      inCell_ = false;
      std::string text = paragraphs_ ? std::move(text_) : std::move(fallback_);
      const bool empty = text.empty();
      if (empty) {
        // One call serves a repeated cell too: if any of its columns is within the header's width,
        // the first one is.
        if (formatted_) rows_.formatted(column_);
      } else {
        // A repeat past the limit is cut to end one column beyond it. From column 2 the last copy
        // falls on index kCsvMaxColumns, which check() still refuses, but after a bounded loop.
        if (column_ + static_cast<uint64_t>(repeatColumns_) > kCsvMaxColumns + 1)
          repeatColumns_ = static_cast<int64_t>(kCsvMaxColumns + 1 - std::min<uint64_t>(column_, kCsvMaxColumns));
        rows_.check(column_, text, static_cast<uint64_t>(std::max<int64_t>(repeatColumns_, 1)));
        // value() moves the text away, so all cells but the last get a copy.
        for (int64_t k = 1; k < repeatColumns_; ++k) {
          std::string copy = text;
          rows_.value(column_++, copy);
        }
        rows_.value(column_, text);
      }
      // With the loop's steps this moves past every copy: 3 repeats give two steps there and one
      // here.
      column_ += 1;
      // Empty cells repeated to the sheet's edge: counted, never made.
      if (empty && repeatColumns_ > 1) column_ = std::min<uint64_t>(column_ + static_cast<uint64_t>(repeatColumns_ - 1), uint64_t(1) << 40);
    } else if (name == "table-row" && inRow_) {
      inRow_ = false;
      rows_.endRow();
      // endRow() has already passed the row once; a count of 0 or 1 adds nothing.
      rows_.repeatRow(repeatRows_ - 1);
    }
  }
  void text(std::string_view s) override {
    // Whitespace between elements falls outside a paragraph and is dropped; text in elements
    // nested in a paragraph is kept.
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

}  // namespace

bool isOds(const Zip& zip) {
  if (!zip.has("mimetype")) return false;
  std::string mime;
  zip.read("mimetype", 256, [&](std::string_view piece) { mime += piece; });
  while (!mime.empty() && std::isspace(static_cast<unsigned char>(mime.back()))) mime.pop_back();
  return mime == kOdsMime;
}

// A width still at zero after the parse means that no row held a value, so there was no header.
void readOds(const Zip& zip, CsvRows& rows, size_t limit) {
  TextBudget budget;
  RowAssembler assembler(rows, budget);
  OdsReader(assembler).parse(zip, "content.xml", limit);
  if (!assembler.width()) throw ExchangeError(0, {}, "в файле нет строки заголовка с названиями полей");
}

}  // namespace quillon::sheet
