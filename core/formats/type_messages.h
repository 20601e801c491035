#pragma once
// The file dialogs' types and the messages of an editor, from its file type's declaration.
#include <string>
#include <vector>

#include "core/formats/file_type.h"
#include "core/ui/ui.h"

namespace quillon {

// The type's line ("Кодировка (*.cod)"), then every file.
std::vector<Ui::Filter> fileFilters(const FileType& type);
// "Файл … не является базой кодировок или поврежден.", with `detail` under it.
void reportNotOfType(Ui& ui, const std::string& path, const FileType& type, const std::string& detail = {});

}  // namespace quillon
