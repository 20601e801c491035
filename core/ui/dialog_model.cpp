#include "ui/ui.h"

#include <filesystem>

namespace quillon {

const std::string& DialogModel::text(int control) const {
  static const std::string kEmpty;
  const auto it = texts_.find(control);
  return it == texts_.end() ? kEmpty : it->second;
}

int32_t DialogModel::integer(int control) const {
  const auto it = ints_.find(control);
  return it == ints_.end() ? 0 : it->second;
}

void DialogModel::trigger(int control) {
  const auto it = actions_.find(control);
  if (it != actions_.end()) it->second(*this);
}

bool Ui::setCurrentFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::path(folder), ec);  // paths are UTF-8 bytes here
  return !ec;
}

}  // namespace quillon
