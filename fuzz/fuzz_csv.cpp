// Any bytes as a CSV of elements: a clean refusal, or elements that export and read back unchanged. The
// first byte picks the kind (and, when odd, reads the rows as of the kind's first family; its top bit
// exports for Excel, not plain). The same bytes pasted into a table: a clean refusal, or rows that a copy
// writes out and a paste reads back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/exchange/element_csv.h"
#include "core/kinds/kinds.h"
#include "core/table/family_table.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto kinds = elementKinds();
  const KindHandler& kind = kinds[(data[0] & 0x7f) / 2 % kinds.size()];
  const std::vector<std::string> families = csvFamilies(kind);
  const std::string* family = data[0] % 2 && !families.empty() ? &families.front() : nullptr;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const std::vector<TabbedRow> rows = splitTabbed(text);
    std::string copy;
    for (const TabbedRow& r : rows) {
      // As the table copies a row: one cell quoted where all are empty, so that it stays a row.
      if (std::all_of(r.cells.begin(), r.cells.end(), [](const std::string& c) { return c.empty(); })) copy += "\"\"";
      for (size_t k = 0; k < r.cells.size(); ++k) {
        if (k) copy += '\t';
        appendCell(copy, r.cells[k], '\t');
      }
      copy += "\r\n";
    }
    const std::vector<TabbedRow> again = splitTabbed(copy);
    if (again.size() != rows.size()) std::abort();
    for (size_t k = 0; k < rows.size(); ++k)
      if (again[k].cells != rows[k].cells) std::abort();
  } catch (const PasteError&) {
  }
  CsvImport first;
  try {
    first = importCsv(kind, text, {}, family);
  } catch (const ExchangeError&) {
    return 0;
  }
  // The count a database's header is written with before its elements, as import-csv writes them.
  if (scanCsv([text](const PutPiece& put) { put(text); }).elementRows != first.elements.size()) std::abort();
  std::vector<const Element*> all;
  for (const Element& e : first.elements) all.push_back(&e);
  // One style a run: each round trip reads every row again, and a run was mostly reading rows.
  const CsvStyle style = data[0] & 0x80 ? CsvStyle::Excel : CsvStyle::Plain;
  const CsvImport again = importCsv(kind, exportCsv(kind, all, family, style), {}, family);
  if (again.elements != first.elements) std::abort();
  return 0;
}
