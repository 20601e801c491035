#pragma once
// The recent files of the "Файл" menu: newest first, each once, four at most. The front end keeps the
// names between runs (the GUI in its settings) and hands them in as it stored them.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class Ui;

inline constexpr size_t kRecentFileCount = 4;

// What the list shows of the names stored: no empty name, four at most.
std::vector<std::string> recentList(std::vector<std::string> stored);
// The names to store once the file at `absolutePath` is opened or saved: on top, and only there.
std::vector<std::string> recentListWith(const std::vector<std::string>& stored, const std::string& absolutePath);
// A name picked from the list whose file is gone (nothing there, or a link to nothing): the names to store
// without it. Nothing while the file is there to open.
std::optional<std::vector<std::string>> recentListWithoutGone(const std::vector<std::string>& stored,
                                                              const std::string& path);
// Said once the name is out of the list.
void tellRecentFileGone(Ui& ui, const std::string& path);

}  // namespace quillon
