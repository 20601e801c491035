#pragma once
// File access for the editors: every failure becomes one message box naming the file.
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

class ArchiveError;
class Ui;

std::optional<std::string> readFileOrReport(Ui& ui, const std::string& path);
// Atomic: on failure the old file stays as it was, and the message says so.
bool writeFileOrReport(Ui& ui, const std::string& path, std::string_view bytes);
void reportArchiveError(Ui& ui, const ArchiveError& error, const std::string& path);
void reportError(Ui& ui, const std::string& text);

// A header box typed into by the user: true when its text changed.
inline bool assignEdited(std::string& field, std::string text) {
  if (text == field) return false;
  field = std::move(text);
  return true;
}

}  // namespace quillon
