/*
 * Computes the recent-file list as values: each function takes the stored names and returns the
 * new ones, and storing them is left to the caller.
 */
#include "core/session/recent_files.h"

#include <algorithm>

#include <sys/stat.h>

#include "core/ui/ui.h"

namespace quillon {

std::vector<std::string> recentList(std::vector<std::string> stored) {
  std::erase(stored, std::string());
  if (stored.size() > kRecentFileCount) stored.resize(kRecentFileCount);
  return stored;
}

std::vector<std::string> recentListWith(const std::vector<std::string>& stored, const std::string& absolutePath) {
  std::vector<std::string> files = recentList(stored);
  // Erased before the insert, so a file opened again moves up instead of standing twice: A B C D
  // with C opened gives C A B D.
  std::erase(files, absolutePath);
  files.insert(files.begin(), absolutePath);
  // A new name on a full list makes five, and the oldest, at the end, drops off.
  if (files.size() > kRecentFileCount) files.resize(kRecentFileCount);
  return files;
}

std::optional<std::vector<std::string>> recentListWithoutGone(const std::vector<std::string>& stored,
                                                              const std::string& path) {
  // A folder or a device under that name is still there: its editor says what it is.
  struct stat st {};
  // stat follows links, so a link whose target is gone fails here too.
  if (::stat(path.c_str(), &st) == 0) return std::nullopt;
  std::vector<std::string> files = stored;
  std::erase(files, path);
  return files;
}

void tellRecentFileGone(Ui& ui, const std::string& path) {
  ui.message("Quillon", "Файл «" + path + "» не найден; он удален из списка последних файлов.", Ui::Icon::Warning,
             Ui::Buttons::Ok);
}

}  // namespace quillon
