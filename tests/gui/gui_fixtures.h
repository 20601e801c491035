#pragma once
// What the GUI tests build their files from and read their windows with, written once.
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/element.h"
#include "core/engine/kind.h"
#include "core/formats/database_file.h"
#include "core/kinds/kinds.h"
#include "modal_driver.h"

namespace quillon::test {

// Writes `bytes` as the file at `path` and returns the path. A test that cannot write its own file stops.
inline QString writeFile(const QString& path, std::string_view bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
    qFatal("cannot write %s", qPrintable(path));
  return path;
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, std::string_view bytes) {
  return writeFile(dir.filePath(name), bytes);
}

// The file's bytes; none when it cannot be read.
inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A database of `kind` in its current layout, written as `name` in `dir`; returns its path.
inline QString writeDatabase(const QTemporaryDir& dir, const QString& name, const KindHandler& kind,
                             const std::vector<Element>& elements, int32_t code = 7) {
  return writeFile(dir, name, saveDatabase(kind.kind().currentTag, kind.kind().signature, code, elements, kind));
}

// A zener diode: the type name and the nominal voltage, every other field empty.
inline Element zener(const std::string& type, const std::string& uNom = {}) {
  Element e;
  e.append(type);
  for (int i = 1; i < 18; ++i) e.append(i == 4 ? uNom : std::string());
  return e;
}

// A database of zener diodes (the first kind), written as `name` in `dir`; returns its path.
inline QString zenerDatabase(const QTemporaryDir& dir, const QString& name, const std::vector<Element>& elements,
                             int32_t code = 7) {
  return writeDatabase(dir, name, *kindAt(0), elements, code);
}

// The window on top is active and `w` has the focus, as after a user's click.
inline void focusOn(QWidget* w) {
  QApplication::setActiveWindow(w->window());
  w->setFocus(Qt::OtherFocusReason);
  QCOMPARE(QApplication::focusWidget(), w);
}

// The line a list shows in `row`, and all of them, top to bottom.
inline QString listLine(const QAbstractItemView* view, int row) {
  return view->model()->index(row, 0).data().toString();
}

inline QStringList lines(const QAbstractItemView* view) {
  QStringList out;
  for (int row = 0; row < view->model()->rowCount(); ++row) out << listLine(view, row);
  return out;
}

// The one row selected; -1 when none is, or several.
inline int selectedRowOf(const QAbstractItemView* view) {
  const QModelIndexList rows = view->selectionModel()->selectedRows();
  return rows.size() == 1 ? rows.first().row() : -1;
}

// The column a table's header captions `caption`; -1, with a warning, when none does.
inline int columnCaptioned(const QAbstractItemModel* m, const QString& caption) {
  for (int c = 0; c < m->columnCount(); ++c)
    if (m->headerData(c, Qt::Horizontal).toString() == caption) return c;
  qWarning("no column %s", qPrintable(caption));
  return -1;
}

// Types `name` in Qt's own file dialog and presses its Open or Save.
inline void acceptFileDialog(QFileDialog* d, const QString& name) {
  child<QLineEdit>(d, "fileNameEdit")->setText(name);
  auto* buttons = child<QDialogButtonBox>(d, "buttonBox");
  for (QAbstractButton* b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) clickLater(b);
}

// A step that chooses `path` in the next file dialog.
// `title`, when given, receives the dialog's title.
inline ModalDriver::Step chooseFile(const QString& path, QString* title = nullptr) {
  return [path, title](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) return false;
    if (title) *title = d->windowTitle();
    acceptFileDialog(d, path);
    return true;
  };
}

}  // namespace quillon::test
