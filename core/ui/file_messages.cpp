#include "ui/file_messages.h"

#include "archive/archive.h"
#include "archive/file_io.h"
#include "ui/ui.h"

namespace quillon {

void reportError(Ui& ui, const std::string& text) { ui.message("Quillon", text, Ui::Icon::Stop, Ui::Buttons::Ok); }

std::optional<std::string> readFileOrReport(Ui& ui, const std::string& path) {
  std::string bytes, reason;
  if (readWholeFile(path, bytes, reason)) return bytes;
  reportError(ui, "Не удалось открыть файл " + path + ".\n" + reason);
  return std::nullopt;
}

bool writeFileOrReport(Ui& ui, const std::string& path, std::string_view bytes) {
  std::string reason;
  if (writeFileAtomic(path, bytes, reason)) return true;
  reportError(ui, "Не удалось сохранить файл " + path + ".\n" + reason + "\nПрежний файл остался без изменений.");
  return false;
}

void reportArchiveError(Ui& ui, const ArchiveError& error, const std::string& path) {
  reportError(ui, error.message(path));
}

}  // namespace quillon
