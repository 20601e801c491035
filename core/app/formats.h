#pragma once
// Whole-file operations shared by the command-line tool: dump as JSON, convert, import.
#include <functional>
#include <memory>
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

// UTF-8 text made safe for a terminal: control characters (C0, DEL, C1) and bytes that are not UTF-8 become
// escapes, as in the JSON dump, so that text from a file cannot drive the terminal.
std::string printable(std::string_view utf8);

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file loaded as its editor loads it (conversion included).
class LoadedFile {
 public:
  virtual ~LoadedFile() = default;
  virtual std::string note() const = 0;     // a conversion note, or empty
  virtual std::string summary() const = 0;  // a few human-readable lines
  virtual std::string saved() const = 0;    // the bytes its editor writes after opening it
  virtual json::Value dump() const = 0;
  // The same text as json::write(dump()), handed over in pieces so a large file needs no whole tree.
  virtual void writeDump(const std::function<void(const std::string&)>& sink) const;
};

// Throws FormatError with one clear line naming `fileName`.
std::unique_ptr<LoadedFile> loadFile(std::string_view bytes, FileFormat format, const std::string& fileName);
// The bytes of a file described by a dump. Throws FormatError or json::Error.
std::string importFile(const json::Value& doc, FileFormat format);

}  // namespace quillon
