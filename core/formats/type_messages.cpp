/*
 * Builds an editor's file filters and wrong-type message from its type's declaration.
 */
#include "core/formats/type_messages.h"

#include "core/ui/file_messages.h"

namespace quillon {

std::vector<Ui::Filter> fileFilters(const FileType& type) {
  const FileType& t = type;
  // The first extension alone makes the pattern (".pl" gives "*.pl"), so one must exist.
  const std::string pattern = "*" + std::string(t.extensions.front());
  return {{std::string(t.filterName) + " (" + pattern + ")", pattern}, {"Все файлы (*.*)", "*.*"}};
}

void reportNotOfType(Ui& ui, const std::string& path, const FileType& type, const std::string& detail) {
  reportNotOfKind(ui, path, type.notOne, detail);
}

}  // namespace quillon
