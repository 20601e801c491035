#pragma once
// The element database file: header, then the records of one kind.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/archive.h"
#include "core/engine/element.h"

namespace quillon {

class Source;

class KindHandler;
struct FileType;

// The declaration of the element database's file type.
const FileType& databaseFileType();

struct DatabaseFile {
  std::string versionTag;   // as held after loading: the current tag when converted
  std::string signature;
  std::optional<int32_t> databaseCode;  // none when an old header lacks it
  std::string convertedFrom;            // the previous tag when the file was converted, else empty
  std::vector<Element> elements;
};

struct LoadResult {
  DatabaseFile db;
  // Set when the file ended early or held an impossible length; `db` keeps what was read before.
  std::optional<ArchiveError> error;
};

struct FileKind {
  std::string versionTag;
  std::string signature;
};

// The tag and signature at the start of a database. Throws ArchiveError.
FileKind readFileKind(std::string_view bytes);

// The header of a database of `kind`: the tag (converted to the current one when it is the previous
// tag), the signature, the element count as the file claims it, and the code when the header holds one.
struct DatabaseHeader {
  std::string versionTag, signature, convertedFrom;
  int32_t elementCount = 0;
  std::optional<int32_t> databaseCode;
  bool previousLayout() const { return !convertedFrom.empty(); }
};
DatabaseHeader readDatabaseHeader(ArchiveReader& in, const KindHandler& kind);

LoadResult loadDatabase(std::string_view bytes, const KindHandler& kind);
// loadDatabase without holding the elements: `db.elements` stays empty, every record is checked (a damaged
// file gives its error here, before any element is used), and `records` is where they begin, for
// forEachRecord to read them one at a time.
struct CheckedDatabase {
  LoadResult loaded;
  size_t records = 0;
};
CheckedDatabase checkDatabase(std::string_view bytes, const KindHandler& kind);
// The records as sources of the kind's layout, each walked whole by `take` as it is read: no element is
// built for a file in the current layout.
void forEachRecord(std::string_view bytes, const KindHandler& kind, const CheckedDatabase& checked,
                   const std::function<void(Source&)>& take);

// Always the current layout: `versionTag`, `signature`, the element count, the code, the records.
std::string saveDatabase(std::string_view versionTag, std::string_view signature, int32_t databaseCode,
                         const std::vector<Element>& elements, const KindHandler& kind);
void writeDatabaseHeader(ArchiveWriter& out, std::string_view versionTag, std::string_view signature,
                         int32_t elementCount, int32_t databaseCode);

// The leading decimal integer of a text (blanks and one sign allowed), 0 when it has no digits.
int32_t leadingInteger(std::string_view text);

}  // namespace quillon
