/*
 * Holds the ordered table of file types and the lookups over it by id, by name and by path. The
 * types are function-local statics, so the references and pointers handed out stay good while the
 * program runs. Lookups by name or path return null when nothing matches, whereas fileType falls
 * back to the first entry.
 */
#include "core/formats/file_type.h"

#include <algorithm>
#include <filesystem>

#include "core/formats/code_file.h"
#include "core/formats/database_file.h"
#include "core/formats/price_file.h"
#include "core/formats/version_file.h"

namespace quillon {
namespace {

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values that
  // non-ASCII bytes may have as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

FieldLabel labelIn(const std::vector<FieldLabel>& labels, std::string_view path) {
  for (const FieldLabel& l : labels)
    if (l.path == path) return l;
  // The fallback label views the caller's `path`, so it must not outlive that text.
  return {path, ""};
}

}  // namespace

FieldLabel FileType::field(std::string_view path) const { return labelIn(fields, path); }
FieldLabel FileType::headerMember(std::string_view member) const { return labelIn(header, member); }

const std::vector<std::reference_wrapper<const FileType>>& fileTypes() {
  static const std::vector<std::reference_wrapper<const FileType>> types = {
      databaseFileType(), colourCodeType(), priceListType(), versionFileType()};
  return types;
}

const FileType& fileType(FileFormat id) {
  for (const FileType& t : fileTypes())
    if (t.id == id) return t;
  return fileTypes().front();
}

const FileType* fileTypeNamed(std::string_view name) {
  for (const FileType& t : fileTypes())
    if (name == t.name) return &t;
  return nullptr;
}

const FileType* fileTypeOfPath(const std::string& path) {
  const std::filesystem::path p(path);
  // Whole names get a pass of their own over the table, because "infover.dan" would otherwise
  // match the database type's ".dan".
  const std::string name = lower(p.filename().string());
  for (const FileType& t : fileTypes())
    if (!t.wholeName.empty() && name == t.wholeName) return &t;
  const std::string ext = lower(p.extension().string());
  for (const FileType& t : fileTypes())
    if (std::find(t.extensions.begin(), t.extensions.end(), ext) != t.extensions.end()) return &t;
  return nullptr;
}

}  // namespace quillon
