#pragma once
// The program's file types as the desktop sees them: by name only, never by content.
#include <QString>

namespace quillon {
enum class FileFormat;
}

namespace quillon::gui {

// True when `path` names a file of type `format` ("InfoVer.dan" is the version file, not a database).
bool isFileOf(const QString& path, FileFormat format);

}  // namespace quillon::gui

class QFileDialog;

namespace quillon::gui {

// Qt's own file dialog, with types and icons told from names alone (reading a file to guess its type
// can block the program for good, as /proc/kmsg does) and sizes and dates in Russian.
void useNameOnlyTypes(QFileDialog& dialog);
// The type column's text for a file name.
QString fileTypeText(const QString& fileName, bool isDir);

}  // namespace quillon::gui
