// Any bytes as a CSV of elements: a clean refusal, or elements that export and read back unchanged. The
// first byte picks the kind (and, when odd, reads the rows as of the kind's first family).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/element_csv.h"
#include "kinds/kinds.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto kinds = elementKinds();
  const KindHandler& kind = kinds[data[0] / 2 % kinds.size()];
  const std::vector<std::string> families = csvFamilies(kind);
  const std::string* family = data[0] % 2 && !families.empty() ? &families.front() : nullptr;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  CsvImport first;
  try {
    first = importCsv(kind, text, {}, family);
  } catch (const ExchangeError&) {
    return 0;
  }
  std::vector<const Element*> all;
  for (const Element& e : first.elements) all.push_back(&e);
  for (const CsvStyle style : {CsvStyle::Plain, CsvStyle::Excel}) {
    const CsvImport again = importCsv(kind, exportCsv(kind, all, family, style), {}, family);
    if (again.elements != first.elements) std::abort();
  }
  return 0;
}
