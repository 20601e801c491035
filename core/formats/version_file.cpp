/*
 * Converts the version file, an integer and then a text, between bytes, VersionInfo and JSON, and
 * declares it as a file type. The text stays in cp1251 inside VersionInfo and is UTF-8 only in
 * JSON. Parser, serializer and recogniser must agree on the field order.
 */
#include "core/formats/version_file.h"

#include "core/formats/file_type.h"
#include "core/ui/file_messages.h"

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/json/fields.h"

namespace quillon {

// A read fault is not caught here: the ArchiveError reaches the caller.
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

namespace quillon {
namespace {

// The version file is a number and a text: only its name tells it from any other few bytes.
std::optional<FileIdentity> recogniseInfover(std::string_view start, bool whole, const std::string& path) {
  const FileType* named = fileTypeOfPath(path);
  // A partial start is refused even under the right name, since the check for leftover bytes needs
  // the file's real end.
  if (!whole || !named || named->id != FileFormat::InfoVer) return std::nullopt;
  try {
    ArchiveReader in(start);
    in.readInt();
    // The text must be read before remaining() is asked, which the order of && ensures; a single
    // byte after it refuses the file.
    if (!binaryText(in.readString()) && in.remaining() == 0) return FileIdentity{FileFormat::InfoVer, {}};
  } catch (const ArchiveError&) {
  }
  return std::nullopt;
}

}  // namespace

const FileType& versionFileType() {
  static const FileType type{
      .id = FileFormat::InfoVer,
      .name = "infover",
      .title = "Файл версии",
      .noun = "файл версии",
      .wholeName = "infover.dan",
      .header = {{"versionNumber", "Версия"}, {"updateSize", "Размер обновления"}},
      .recognise = recogniseInfover,
  };
  return type;
}

}  // namespace quillon
