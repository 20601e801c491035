#pragma once
// Whole-file operations shared by the command-line tool: dump as JSON, convert, import.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/json.h"

namespace quillon {

enum class FileFormat { Dan, Cod, Pl, InfoVer };

// "InfoVer.dan" (any case) is the version file; otherwise the extension decides.
std::optional<FileFormat> formatFromPath(const std::string& path);
std::optional<FileFormat> formatFromName(std::string_view name);  // dan, cod, pl, infover
const char* formatName(FileFormat f);

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoadedFile {
  json::Value dump;
  std::string saved;  // the bytes the editor would write after opening the file
  std::string note;   // a conversion note, or empty
  std::string summary;  // a few human-readable lines
};

// Throws FormatError with one clear line; `fileName` names the file in it.
LoadedFile loadFile(std::string_view bytes, FileFormat format, const std::string& fileName);
// The bytes of a file described by a dump. Throws FormatError or json::Error.
std::string importFile(const json::Value& doc, FileFormat format);

}  // namespace quillon
