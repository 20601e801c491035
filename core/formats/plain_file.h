#pragma once
// Files of plain records (colour codes, price lists): a header of the version tag, one more text and the
// count, then records of one layout, walked by the engine as the element kinds' records are.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/archive.h"
#include "core/engine/element.h"
#include "core/json/json.h"

namespace quillon {

struct PlainRecords;

// The header as read: a previous tag is converted to the current one and noted in `convertedFrom`;
// `count` as the file claims it.
struct PlainHeader {
  std::string versionTag, name, convertedFrom;
  int32_t count = 0;
  bool previousLayout() const { return !convertedFrom.empty(); }
};
PlainHeader readPlainHeader(ArchiveReader& in, const PlainRecords& type);
void writePlainHeader(ArchiveWriter& out, std::string_view versionTag, std::string_view name, int32_t count);
// The dump's members besides the list, and back (refusing the previous tag, which would misread).
json::Object plainHeaderToJson(const PlainRecords& type, const char* format, const PlainHeader& h);
PlainHeader plainHeaderFromJson(const PlainRecords& type, const json::Value& members);

struct PlainFile {
  PlainHeader header;  // its count is the file's claim
  std::vector<Element> records;
  std::optional<ArchiveError> error;  // the records read before it are kept
};
PlainFile loadPlainFile(const PlainRecords& type, std::string_view bytes);
std::string savePlainFile(const PlainRecords& type, std::string_view versionTag, std::string_view name,
                          const std::vector<Element>& records);

}  // namespace quillon
