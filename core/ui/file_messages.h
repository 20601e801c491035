#pragma once
// File access for the editors: every failure becomes one message box naming the file, in Russian.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

class ArchiveError;
struct FileError;
struct FileStamp;
class Ui;

// `stamp`, when given, is what the file was as it was read, and what it is once written.
std::optional<std::string> readFileOrReport(Ui& ui, const std::string& path, FileStamp* stamp = nullptr);
// Atomic: on failure the old file stays as it was, and the message says so when there was one.
bool writeFileOrReport(Ui& ui, const std::string& path, std::string_view bytes, FileStamp* stamp = nullptr);
void reportArchiveError(Ui& ui, const ArchiveError& error, const std::string& path);
void reportError(Ui& ui, const std::string& text);
// A file an editor cannot take: first one Russian sentence that `path` is not `kindName` ("базой данных")
// or is damaged, then `detail` (the platform's wording of what failed), when there is one.
void reportNotOfKind(Ui& ui, const std::string& path, const std::string& kindName, const std::string& detail = {});

// Text read from a file (Windows-1251), fit for a message: bytes that show nothing or could break the
// message come as \xNN, and a long text is cut to `limit` characters and "…".
std::string shownFileText(std::string_view cp1251, size_t limit = 40);
// A header text no file of the handbook holds: one with control characters (a pasted tab aside), as
// binary data has them.
bool binaryText(std::string_view cp1251);
// One sentence, for the message boxes.
std::string russianReason(const FileError& error);

// A file whose reading stopped early: the editor holds only `count` of its elements.
struct PartialLoad {
  std::string path;
  size_t count = 0;
};
// Before writing to `path`: true when it is not the partly read file, or the user agreed to overwrite it
// (the question's default keeps the file).
bool mayOverwrite(Ui& ui, const std::optional<PartialLoad>& partial, const std::string& path);

// A header box typed into by the user: true when its text changed.
inline bool assignEdited(std::string& field, std::string&& text) {
  if (text == field) return false;
  field = std::move(text);
  return true;
}

}  // namespace quillon
