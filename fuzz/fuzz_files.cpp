// Any bytes, read as each file format: a clean error or a file whose saved form reads back the same, and
// which diff finds the same as that saved form; and as text in the code page and in UTF-8, whose
// conversions keep every byte that can be kept.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/archive/codec.h"
#include "core/formats/formats.h"
#include "core/review/check.h"
#include "core/review/diff.h"

using namespace quillon;

namespace {

// The bytes a convert writes, which checks the records only as it writes them; nothing on a fault.
std::optional<std::string> convertLike(std::string_view bytes, FileFormat format) {
  try {
    return loadFile(std::string(bytes), format, "fuzz", false)->saved();
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (utf8ToCp1251(cp1251ToUtf8(bytes)) != bytes) std::abort();
  const std::string lossy = utf8ToCp1251Lossy(bytes);
  if (lossy.size() > size) std::abort();
  if (const auto strict = utf8ToCp1251(bytes); strict && *strict != lossy) std::abort();
  // Bytes refused are refused by convert, diff and check too: asked of one type per input (its length
  // picks which), as three more reads of each type made up a third of a run.
  const size_t refusals = size % fileTypes().size();
  for (size_t t = 0; t < fileTypes().size(); ++t) {
    const FileFormat format = fileTypes()[t].get().id;
    std::unique_ptr<LoadedFile> loaded;
    try {
      loaded = loadFile(std::string(bytes), format, "fuzz");
    } catch (const FormatError&) {
      if (t != refusals) continue;
      if (convertLike(bytes, format)) std::abort();
      // diff and check refuse it as cleanly.
      try {
        diffFiles(std::string(bytes), "a", std::string(bytes), "b", format, [](const FileDiff&) {}, [](RecordChange&&) {});
        std::abort();
      } catch (const FormatError&) {
      }
      try {
        checkFile(std::string(bytes), "fuzz", format, nullptr);
        std::abort();
      } catch (const FormatError&) {
      }
      continue;
    }
    const std::string saved = loaded->saved();
    if (convertLike(bytes, format) != saved) std::abort();
    std::string dumped;
    loaded->writeDump([&](std::string_view part) { dumped += part; });
    // Saving is a fixed point, and import(dump) is the same file.
    const auto again = loadFile(saved, format, "fuzz");
    if (again->saved() != saved) std::abort();
    if (importFile(dumped, format) != saved) std::abort();
    // The file and its saved form hold the same records; check reads whatever loads.
    const auto none = [](const FileDiff&) {};
    if (!diffFiles(std::string(bytes), "a", saved, "b", format, none, [](RecordChange&&) { std::abort(); }).same())
      std::abort();
    checkFile(std::string(bytes), "fuzz", format, nullptr);
  }
  return 0;
}
