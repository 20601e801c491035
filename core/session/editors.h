#pragma once
// Which editor a front end opens for a file, and which it restores a recovery journal in.
#include <optional>
#include <string>
#include <vector>

#include "core/ui/ui.h"

namespace quillon {

struct FileType;

// Every editor of the program; the version file's is a plain dialog, the others are editor windows.
enum class FileEditor { Database, ColourCode, PriceList, VersionFile };

// The type whose editor opens `path`, told by the name alone ("InfoVer.dan" is the version file, not a
// database); the database editor takes a name of no type.
const FileType& editorTypeOf(const std::string& path);
FileEditor editorOpening(const std::string& path);

// The editor window that restores a journal of the type named `typeName`; nothing for a type edited in a
// plain dialog, or one the program does not know.
std::optional<FileEditor> editorRestoring(const std::string& typeName);

// "Открыть…": every type an editor window opens, all at once first, then each by its own filter, then
// every file.
std::vector<Ui::Filter> openFilters();

}  // namespace quillon
