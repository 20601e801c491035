#pragma once
// Small pieces every editor dialog needs: texts across the Windows-1251 edge, and selections.
#include <QString>
#include <functional>
#include <string>

class QAbstractItemView;
class QLineEdit;
class QPushButton;

namespace quillon::gui {

QString fromCp1251(const std::string& cp1251);
std::string toCp1251(const QString& text);
QString controlName(int id);  // "c" + id

// Setting a box's text moves its cursor; leave a box alone when it already shows the text.
void setIfDiffers(QLineEdit* edit, const std::string& cp1251);
// The selected row of a single-selection view, -1 for none.
int selectedRow(const QAbstractItemView* view);
// Selects `row` and makes it current, or clears the selection when there is no such row.
void selectViewRow(QAbstractItemView* view, int row);
// A single-selection list as a platform list box keeps it: once a line is selected, neither a click
// below the last line nor Ctrl+click leaves the list without one. `current` is the line to keep.
void keepLineSelected(QAbstractItemView* view, std::function<int()> current);
// A push button of an editor dialog that Enter in a box never presses.
QPushButton* editorButton(int id, const QString& text);

}  // namespace quillon::gui
