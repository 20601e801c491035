// Any text as a JSON document to import: a clean error or a file that dumps back to the same document.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/formats/formats.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool parses = true;
  try {
    const std::string text1 = json::write(json::parse(text));
    if (json::write(json::parse(text1)) != text1) std::abort();
  } catch (const json::Error&) {
    parses = false;
  }
  for (const FileType& type : fileTypes()) {
    const FileFormat format = type.id;
    std::string bytes;
    try {
      bytes = importFile(text, format);
    } catch (const std::runtime_error&) {
      continue;
    }
    // The streamed reader accepts nothing that the whole-document parser refuses.
    if (!parses) std::abort();
    const auto loaded = loadFile(bytes, format, "fuzz");
    if (loaded->saved() != bytes) std::abort();
  }
  return 0;
}
