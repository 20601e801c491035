#pragma once
// The program's file types as the desktop sees them: by name only, never by content.
#include <QString>

namespace quillon {
struct FileType;
}

namespace quillon::gui {

// The type whose editor opens `path`, told by the name alone ("InfoVer.dan" is the version file, not a
// database); the database editor takes a name of no type.
const FileType& editorTypeOf(const QString& path);

}  // namespace quillon::gui

class QFileDialog;

namespace quillon::gui {

// Qt's own file dialog, with types and icons told from names alone (reading a file to guess its type
// can block the program for good, as /proc/kmsg does) and sizes and dates in Russian.
void useNameOnlyTypes(QFileDialog& dialog);
// The type column's text for a file name.
QString fileTypeText(const QString& fileName, bool isDir);

}  // namespace quillon::gui
