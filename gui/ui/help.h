#pragma once
// The user manual: one HTML page, opened in the desktop's browser at the section of the window that asks
// (F1 in every window, and its "Справка").
#include <functional>

class QMenuBar;
class QString;
class QUrl;
class QWidget;

namespace quillon::gui {

// The manual's section about `window`; the dialogs it opens, which have none of their own, go there too.
void setHelpSection(QWidget* window, const char* section);

// The manual at the section of `window`; empty when the manual is not where the program looks for it.
QUrl manualUrl(const QWidget* window);

// Opens the manual at `window`'s section, or says why it cannot.
void openManual(QWidget* window);

// "Справка" at the end of `bar`, with "Руководство" (F1) for `window`.
void addHelpMenu(QMenuBar* bar, QWidget* window);

// Instead of the desktop's browser and the manual installed with the program (for the tests).
void setManualOpener(std::function<bool(const QUrl&)> opener);
void setManualFile(const QString& path);

}  // namespace quillon::gui
