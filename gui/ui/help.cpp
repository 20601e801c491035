/*
 * Finds the user manual on disk and opens it at the section of the window that asks. A window
 * carries its section as a dynamic property, and manualUrl climbs from the asking widget through
 * its parents until it meets one. openManual passes the resulting URL to the replacement opener if
 * one is set, else to the desktop, and warns when no file is found or the opening fails.
 */
#include "gui/ui/help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

namespace quillon::gui {

namespace {

constexpr char kSection[] = "manualSection";

// Empty until setManualOpener fills it; openManual takes empty to mean the desktop's browser.
std::function<bool(const QUrl&)>& opener() {
  static std::function<bool(const QUrl&)> open;
  return open;
}

QString& chosenFile() {
  static QString path;
  return path;
}

// Installed, the page is in PREFIX/share/doc/quillon beside PREFIX/bin; run from the build tree, in build/doc
// beside build/gui.
QString manualFile() {
  // A path set by setManualFile wins and is returned without a look at the disk.
  if (!chosenFile().isEmpty()) return chosenFile();
  const QDir bin(QCoreApplication::applicationDirPath());
  for (const char* relative : {"../share/doc/quillon/manual.html", "../doc/manual.html"}) {
    // For a program in /usr/bin the first candidate becomes /usr/share/doc/quillon/manual.html.
    const QString path = QDir::cleanPath(bin.filePath(QString::fromLatin1(relative)));
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

}  // namespace

void setHelpSection(QWidget* window, const char* section) {
  window->setProperty(kSection, QString::fromLatin1(section));
}

QUrl manualUrl(const QWidget* window) {
  const QString file = manualFile();
  if (file.isEmpty()) return {};
  QUrl url = QUrl::fromLocalFile(file);
  for (const QWidget* w = window; w; w = w->parentWidget()) {
    const QString section = w->property(kSection).toString();
    if (!section.isEmpty()) {
      url.setFragment(section);
      break;
    }
  }
  return url;
}

void openManual(QWidget* window) {
  const QUrl url = manualUrl(window);
  if (url.isEmpty()) {
    QMessageBox::warning(window, QStringLiteral("Quillon"),
                         QStringLiteral("Руководство пользователя не найдено: Quillon установлен не полностью."));
    return;
  }
  if (!(opener() ? opener()(url) : QDesktopServices::openUrl(url)))
    QMessageBox::warning(window, QStringLiteral("Quillon"),
                         QStringLiteral("Не удалось открыть руководство пользователя в браузере: %1.")
                             .arg(url.toDisplayString()));
}

void addHelpMenu(QMenuBar* bar, QWidget* window) {
  QMenu* help = bar->addMenu(QStringLiteral("Справка"));
  // F1 itself is the dialogs' own key (it asks the focused window), so the entry only names it.
  const QString key = QKeySequence(QKeySequence::HelpContents).toString(QKeySequence::NativeText);
  // With `window` as the context object the connection ends when the window is destroyed, so the
  // captured pointer is not used after that.
  help->addAction(QStringLiteral("Руководство\t") + key, window, [window] { openManual(window); });
}

void setManualOpener(std::function<bool(const QUrl&)> open) { opener() = std::move(open); }

void setManualFile(const QString& path) { chosenFile() = path; }

}  // namespace quillon::gui
