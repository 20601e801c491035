#include "formats/version_file.h"

#include "archive/archive.h"
#include "archive/codec.h"
#include "json/fields.h"

namespace quillon {

VersionInfo parseVersionInfo(std::string_view bytes) {
  ArchiveReader in(bytes);
  VersionInfo v;
  v.versionNumber = in.readInt();
  v.updateSize = in.readString();
  return v;
}

std::string serializeVersionInfo(const VersionInfo& info) {
  ArchiveWriter out;
  out.writeInt(info.versionNumber);
  out.writeString(info.updateSize);
  return out.take();
}

json::Value versionInfoToJson(const VersionInfo& info) {
  return json::Object{{"format", "infover"},
                      {"versionNumber", info.versionNumber},
                      {"updateSize", cp1251ToUtf8(info.updateSize)}};
}

VersionInfo versionInfoFromJson(const json::Value& v) {
  json::onlyKeys(v, {"format", "versionNumber", "updateSize"});
  return VersionInfo{json::int32Field(v, "versionNumber"), json::cp1251Field(v, "updateSize")};
}

}  // namespace quillon
