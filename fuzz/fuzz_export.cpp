// Any bytes as an element database: one that loads goes out as CSV, plain and for Excel, and its own import
// reads it back to the same elements; or the export refuses it cleanly. An import refusing what the export
// wrote ends the run.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/kind.h"
#include "exchange/element_csv.h"
#include "formats/database_file.h"
#include "formats/formats.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const KindHandler* kind = nullptr;
  try {
    kind = &databaseKind(bytes, "fuzz");
  } catch (const FormatError&) {
    return 0;
  }
  const LoadResult loaded = loadDatabase(bytes, *kind);
  if (loaded.error) return 0;
  // An import refuses namesakes where the kind forbids them, as Add warns of them: no round trip is owed.
  std::vector<std::string_view> names;
  for (const Element& e : loaded.db.elements) names.push_back(kind->typeName(e));
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) return 0;

  std::vector<const Element*> all;
  for (const Element& e : loaded.db.elements) all.push_back(&e);
  for (const CsvStyle style : {CsvStyle::Plain, CsvStyle::Excel}) {
    std::string csv;
    try {
      csv = exportCsv(*kind, all, nullptr, style);
    } catch (const ExchangeError&) {
      continue;
    }
    if (importCsv(*kind, csv, {}, nullptr).elements != loaded.db.elements) std::abort();
  }
  return 0;
}
