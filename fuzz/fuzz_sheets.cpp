// Any bytes as a spreadsheet file: a clean refusal, or rows; and rows that make elements of a kind come
// back unchanged through a book. The first byte picks the kind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/exchange/element_csv.h"
#include "core/sheets/spreadsheet.h"
#include "core/kinds/kinds.h"

using namespace quillon;

namespace {
struct Count : CsvRows {
  size_t cells = 0;
  void row(int, std::span<const std::string> c) override { cells += c.size(); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto kinds = elementKinds();
  const KindHandler& kind = kinds[data[0] % kinds.size()];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (tableFileOf(bytes) == TableFile::Csv) return 0;  // fuzz_csv's
  try {
    Count count;
    readTable(bytes, count, size_t(16) << 20);
  } catch (const ExchangeError&) {
    return 0;
  }
  CsvImport first;
  try {
    first = importCsv(kind, bytes, {}, nullptr);
  } catch (const ExchangeError&) {
    return 0;
  }
  std::vector<const Element*> all;
  for (const Element& e : first.elements) all.push_back(&e);
  std::string book;
  try {
    exportXlsx(kind, all, nullptr, [&](std::string_view piece) { book += piece; });
  } catch (const ExchangeError&) {
    return 0;  // a value longer than a cell holds
  }
  if (importCsv(kind, book, {}, nullptr).elements != first.elements) std::abort();
  return 0;
}
