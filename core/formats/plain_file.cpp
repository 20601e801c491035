/*
 * Reads and writes files made of a short header and a run of records laid out by the type's codec.
 * Binary and JSON input both end up in a PlainHeader, which also carries whether the records are
 * in the previous layout. The header reader and writer must keep the same field order.
 */
#include "core/formats/plain_file.h"

#include "core/archive/codec.h"
#include "core/formats/file_type.h"
#include "core/json/fields.h"

namespace quillon {

PlainHeader readPlainHeader(ArchiveReader& in, const PlainRecords& type) {
  PlainHeader h;
  h.versionTag = in.readString();
  if (*type.previousTag && h.versionTag == type.previousTag) {
    // Kept before the tag is overwritten: previousLayout() looks only at this text.
    h.convertedFrom = h.versionTag;
    h.versionTag = type.currentTag;
  }
  h.name = in.readString();
  h.count = in.readInt();
  return h;
}

void writePlainHeader(ArchiveWriter& out, std::string_view versionTag, std::string_view name, int32_t count) {
  out.writeString(versionTag);
  out.writeString(name);
  out.writeInt(count);
}

json::Object plainHeaderToJson(const PlainRecords& type, const char* format, const PlainHeader& h) {
  json::Object doc{{"format", format}, {"versionTag", cp1251ToUtf8(h.versionTag)}, {type.nameMember, cp1251ToUtf8(h.name)}};
  if (!h.convertedFrom.empty()) doc.emplace_back("convertedFrom", cp1251ToUtf8(h.convertedFrom));
  return doc;
}

PlainHeader plainHeaderFromJson(const PlainRecords& type, const json::Value& members) {
  // "convertedFrom" is accepted only where a previous tag exists, and is not read back, so an
  // imported header means the current layout.
  if (*type.previousTag)
    json::onlyKeys(members, {"format", "versionTag", type.nameMember, "convertedFrom", type.listKey});
  else
    json::onlyKeys(members, {"format", "versionTag", type.nameMember, type.listKey});
  PlainHeader h;
  h.versionTag = json::cp1251Field(members, "versionTag");
  if (*type.previousTag && h.versionTag == type.previousTag)
    throw json::Error(std::string("\"versionTag\" ") + type.previousTag + " is the tag of the previous layout; " +
                      type.listKey + " are written in " + type.currentTag + "'s");
  h.name = json::cp1251Field(members, type.nameMember);
  return h;
}

PlainFile loadPlainFile(const PlainRecords& type, std::string_view bytes) {
  PlainFile f;
  ArchiveReader in(bytes);
  try {
    f.header = readPlainHeader(in, type);
    // Nothing is reserved from the claimed count. If it says 5 and the fourth read throws, three
    // records and the error are returned.
    for (int32_t i = 0; i < f.header.count; ++i) f.records.push_back(type.codec.read(in, f.header.previousLayout()));
  } catch (const ArchiveError& e) {
    f.error = e;
  }
  return f;
}

std::string savePlainFile(const PlainRecords& type, std::string_view versionTag, std::string_view name,
                          const std::vector<Element>& records) {
  ArchiveWriter out;
  // The count comes from the records given, not from a loaded header's claim.
  writePlainHeader(out, versionTag, name, static_cast<int32_t>(records.size()));
  for (const Element& r : records) type.codec.write(out, r);
  return out.take();
}

}  // namespace quillon
