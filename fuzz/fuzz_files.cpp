// Any bytes, read as each file format: a clean error or a file whose saved form reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/formats.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const FileFormat format : {FileFormat::Dan, FileFormat::InfoVer, FileFormat::Cod, FileFormat::Pl}) {
    std::unique_ptr<LoadedFile> loaded;
    try {
      loaded = loadFile(std::string(bytes), format, "fuzz");
    } catch (const FormatError&) {
      continue;
    }
    const std::string saved = loaded->saved();
    std::string dumped;
    loaded->writeDump([&](std::string_view part) { dumped += part; });
    // Saving is a fixed point, and import(dump) is the same file.
    const auto again = loadFile(saved, format, "fuzz");
    if (again->saved() != saved) std::abort();
    if (importFile(dumped, format) != saved) std::abort();
  }
  return 0;
}
