#pragma once
// Whole-file operations shared by the command-line tool: dump as JSON, convert, import.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/archive/archive.h"
#include "core/formats/file_type.h"
#include "core/json/json.h"
#include "core/json/stream.h"

namespace quillon {

// "InfoVer.dan" (any case) is the version file; otherwise the extension decides.
std::optional<FileFormat> formatFromPath(const std::string& path);
std::optional<FileFormat> formatFromName(std::string_view name);  // dan, cod, pl, infover
const char* formatName(FileFormat f);

// What a file holds, told from its first bytes whatever its name: a database (its signature names a kind),
// colour codes, a price list, or the version file (by its name and contents both). Nothing for any other
// file, one that cannot be read, and anything but a regular file (never read, so it cannot block).
std::optional<FileIdentity> identifyFile(const std::string& path);
// The same from `start`, the file's first bytes (`whole`: all of them).
std::optional<FileIdentity> identifyBytes(std::string_view start, bool whole, const std::string& path);

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using ByteSink = std::function<void(std::string_view)>;

// What `read` returns; a fault of the bytes it reads becomes a FormatError naming `fileName`.
template <class Read>
auto readingFile(const std::string& fileName, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const ArchiveError& e) {
    throw FormatError(e.message(fileName));
  }
}

class KindHandler;
// The kind of the database `bytes` by its signature; throws FormatError naming `fileName`.
const KindHandler& databaseKind(std::string_view bytes, const std::string& fileName);

// A file as its editor loads it (conversion included), checked whole when loaded but kept as its bytes:
// saving and dumping walk the records again and hand the output over in pieces, so that no format
// holds its records, its output or a JSON tree in memory at once.
class LoadedFile {
 public:
  virtual ~LoadedFile() = default;
  virtual std::string note() const = 0;     // a conversion note, or empty
  virtual std::string summary() const = 0;  // a few human-readable lines
  virtual void save(const ByteSink& sink) const = 0;       // the bytes its editor writes after opening it
  virtual void writeDump(const ByteSink& sink) const = 0;  // the file as one JSON document
  std::string saved() const;
  json::Value dump() const;
};

// Throws FormatError with one clear line naming `fileName`. Unless `checkRecords` is false, every record is
// read once here; otherwise a fault in the records is found (and thrown) by whatever walks them first,
// which saves a pass where the output can still be dropped, as in an atomic write.
std::unique_ptr<LoadedFile> loadFile(std::string bytes, FileFormat format, const std::string& fileName,
                                     bool checkRecords = true);

// A JSON document's members and the size of its list, read without parsing its records. Throws json::Error
// on a fault outside the records.
json::Outline readOutline(json::TextSource& source);
// Its "format" member; nothing when it has none or names no format.
std::optional<FileFormat> declaredFormat(const json::Outline& outline);
// The file a JSON document of the dump's schema describes, in pieces; read in two passes over `source`
// (the first one's outline may be given), item by item. Throws FormatError or json::Error.
void importFile(json::TextSource& source, FileFormat format, const ByteSink& sink);
void importFile(json::TextSource& source, const json::Outline& outline, FileFormat format, const ByteSink& sink);
std::string importFile(std::string_view jsonText, FileFormat format);

}  // namespace quillon
