// Any text as a JSON document to import: a clean error or a file that dumps back to the same document.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/formats.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  json::Value doc;
  try {
    doc = json::parse(text);
  } catch (const json::Error&) {
    return 0;
  }
  const std::string text1 = json::write(doc);
  if (json::write(json::parse(text1)) != text1) std::abort();
  for (const FileFormat format : {FileFormat::Dan, FileFormat::InfoVer, FileFormat::Cod, FileFormat::Pl}) {
    std::string bytes;
    try {
      bytes = importFile(doc, format);
    } catch (const std::runtime_error&) {
      continue;
    }
    const auto loaded = loadFile(bytes, format, "fuzz");
    if (loaded->saved() != bytes) std::abort();
  }
  return 0;
}
