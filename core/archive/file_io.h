#pragma once
#include <string>
#include <string_view>

namespace quillon {

// Reads a whole file. On failure returns false and puts the reason in `error`.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Writes a temp file beside `path`, syncs it and renames it over `path`. On any failure the old file is
// untouched, the temp file is removed, and `error` says why.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace quillon
