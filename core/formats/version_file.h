#pragma once
// "InfoVer.dan": the data version number and the size of an update, read by the handbook program.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/json.h"

namespace quillon {

struct VersionInfo {
  int32_t versionNumber = 0;
  std::string updateSize;  // Windows-1251
};

struct FileType;
// The type's declaration.
const FileType& versionFileType();

VersionInfo parseVersionInfo(std::string_view bytes);  // throws ArchiveError
std::string serializeVersionInfo(const VersionInfo& info);
json::Value versionInfoToJson(const VersionInfo& info);
VersionInfo versionInfoFromJson(const json::Value& v);  // throws json::Error

}  // namespace quillon
