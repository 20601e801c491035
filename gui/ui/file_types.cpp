/*
 * Gives a file dialog its icons, type names, sizes and dates without opening any file. An icon
 * provider answers from a file's name and whether it is a folder, while a proxy over the dialog's
 * file system model rewords two columns in Russian. useNameOnlyTypes attaches both to a dialog and
 * then widens it and its columns to fit the longer texts.
 */
#include "gui/ui/file_types.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

#include "core/formats/file_type.h"
#include "core/session/editors.h"

namespace quillon::gui {
namespace {

// Both lookups that take a QFileInfo are overridden, because the base class's own may read a
// file's content to tell its type.
class NameOnlyIconProvider final : public QAbstractFileIconProvider {
 public:
  // The style is asked once, here, so the first provider must be made after the QApplication.
  NameOnlyIconProvider()
      : folder_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
        file_(QApplication::style()->standardIcon(QStyle::SP_FileIcon)),
        computer_(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)),
        drive_(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)) {}

  QIcon icon(IconType type) const override {
    switch (type) {
      case Computer: return computer_;
      case Drive: return drive_;
      case Folder: return folder_;
      default: return file_;
    }
  }
  // QFileInfo answers from a stat, which never waits on a device the way a read does.
  QIcon icon(const QFileInfo& info) const override { return info.isDir() ? folder_ : file_; }
  QString type(const QFileInfo& info) const override { return fileTypeText(info.fileName(), info.isDir()); }

 private:
  QIcon folder_, file_, computer_, drive_;
};

// The model's own sizes and dates follow the system locale, which may well be English.
class RussianColumns final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
    // Columns 1 (size) and 3 (date) are reworded for display only; other roles and columns pass
    // through.
    if (!fs || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (index.column() == 1) return fs->isDir(source) ? QString() : russian.formattedDataSize(fs->size(source));
    return russian.toString(fs->lastModified(source), QLocale::ShortFormat);
  }
};

}  // namespace

// The qualified call is needed: unqualified, the name would find only this QString overload.
const FileType& editorTypeOf(const QString& path) { return quillon::editorTypeOf(path.toStdString()); }

QString fileTypeText(const QString& fileName, bool isDir) {
  if (isDir) return QStringLiteral("Папка");
  if (const FileType* t = fileTypeOfPath(fileName.toStdString())) return QString::fromUtf8(t->title);
  // The last dot counts: "a.tar.gz" of no known type gives "Файл GZ". No dot (-1) or only a
  // leading one (0, as in ".profile") gives plain "Файл".
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot <= 0 ? QStringLiteral("Файл") : QStringLiteral("Файл %1").arg(fileName.mid(dot + 1).toUpper());
}

void useNameOnlyTypes(QFileDialog& dialog) {
  static NameOnlyIconProvider* provider = new NameOnlyIconProvider;  // outlives every dialog
  dialog.setIconProvider(provider);
  dialog.setProxyModel(new RussianColumns(&dialog));
  // Wide enough for Russian sizes, types and dates, which are longer than the English ones.
  dialog.resize(std::max(dialog.width(), 760), std::max(dialog.height(), 460));
  // Without Qt's own tree view in the dialog, the widths are skipped.
  if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    const QFontMetrics fm = tree->fontMetrics();
    tree->setColumnWidth(1, fm.horizontalAdvance(QStringLiteral("999,9 КиБ")) + 20);
    tree->setColumnWidth(2, fm.horizontalAdvance(QStringLiteral("База кодировок")) + 20);
    tree->setColumnWidth(3, fm.horizontalAdvance(QStringLiteral("15.12.2026 10:45")) + 20);
    tree->setColumnWidth(0, 260);
  }
}

}  // namespace quillon::gui
