#pragma once
// "InfoVer.dan": the data version number and the size of an update, read by the handbook program.
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"

namespace quillon {

class Ui;
struct FormDecl;

struct VersionInfo {
  int32_t versionNumber = 0;
  std::string updateSize;  // Windows-1251
};

VersionInfo parseVersionInfo(std::string_view bytes);  // throws ArchiveError
std::string serializeVersionInfo(const VersionInfo& info);
json::Value versionInfoToJson(const VersionInfo& info);
VersionInfo versionInfoFromJson(const json::Value& v);  // throws json::Error

// Dialog 249 "Файл версии": box 1345 the number, box 1346 the size.
const FormDecl& versionForm();

// The command "Создать файл версии": reads `path` if it exists, runs dialog 249, writes on OK.
// Returns true when the file was written.
bool editVersionFile(Ui& ui, const std::string& path = "InfoVer.dan");

}  // namespace quillon
