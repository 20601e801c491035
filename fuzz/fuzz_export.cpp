// Any bytes as an element database: one that loads goes out as CSV, plain and for Excel, and its own import
// reads it back to the same elements; or the export refuses it cleanly. An import refusing what the export
// wrote ends the run.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine/kind.h"
#include "core/exchange/element_csv.h"
#include "core/formats/database_file.h"
#include "core/formats/formats.h"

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
    // Onto the database itself, every row updates its own element: nothing changes.
    if (updateFromCsv(*kind, csv, loaded.db.elements, nullptr, true).elements != loaded.db.elements) std::abort();
  }
  return 0;
}
