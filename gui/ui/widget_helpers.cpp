/*
 * Helpers for the editors' widgets: text conversion between CP1251 and QString, object names made
 * from control ids, and row selection in item views, where a selection that vanishes can be
 * restored from the caller's current row.
 */
#include "gui/ui/widget_helpers.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

#include "core/archive/codec.h"

namespace quillon::gui {

QString fromCp1251(const std::string& cp1251) { return QString::fromStdString(cp1251ToUtf8(cp1251)); }
std::string toCp1251(const QString& text) { return utf8ToCp1251Lossy(text.toStdString()); }
QString controlName(int id) { return QStringLiteral("c%1").arg(id); }

void setIfDiffers(QLineEdit* edit, const std::string& cp1251) {
  // setText moves the cursor and clears the box's undo history, so equal text is left alone.
  const QString text = fromCp1251(cp1251);
  if (edit->text() != text) edit->setText(text);
}

int selectedRow(const QAbstractItemView* view) {
  const QModelIndexList rows = view->selectionModel()->selectedIndexes();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void selectViewRow(QAbstractItemView* view, int row) {
  QAbstractItemModel* model = view->model();
  QItemSelectionModel* selection = view->selectionModel();
  // An invalid row, such as -1, clears the selection but leaves the view's current index.
  if (row < 0 || row >= model->rowCount()) {
    selection->clearSelection();
    return;
  }
  const QModelIndex index = model->index(row, 0);
  // Both are checked because after clearSelection a row can still be current without being
  // selected.
  if (view->currentIndex() != index || !selection->isSelected(index))
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->scrollTo(index);
}

void keepLineSelected(QAbstractItemView* view, std::function<int()> current) {
  // Call it after the view has its model, as setModel brings a new selection model. Reselecting
  // emits the signal again, but the selection then exists and the handler returns.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                   [view, current = std::move(current)] {
                     if (view->selectionModel()->hasSelection()) return;
                     const int row = current();
                     if (row >= 0 && row < view->model()->rowCount()) selectViewRow(view, row);
                   });
}

QPushButton* editorButton(int id, const QString& text) {
  auto* b = new QPushButton(text);
  b->setObjectName(controlName(id));
  // Otherwise Enter in a dialog could press this button.
  b->setAutoDefault(false);
  return b;
}

}  // namespace quillon::gui
