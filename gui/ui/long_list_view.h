#pragma once
// A list view for lists of any length whose accessibility tree tells every row (its count, each line's
// place) but holds the items of only those a reader asked for since the program was last idle, of those
// in sight and of the current one. A screen reader walks a window's tree whenever the window becomes
// active; over AT-SPI an item made and kept for each of 200 000 rows costs minutes of both programs' time.
#include <QListView>

#include "gui/ui/accessible_items.h"

namespace quillon::gui {

class LongListView : public QListView {
  Q_OBJECT
 public:
  explicit LongListView(QWidget* parent = nullptr);
  ~LongListView() override;

  // The tree's item of a row, kept until the rows move or it has long been out of sight.
  QAccessibleInterface* accessibleRow(int row) const;
  // What the tree's "activate" of a line does: as a double click on it.
  void activateRow(int row);

  void setModel(QAbstractItemModel* model) override;
  void reset() override;

 protected:
  // QListView's own events name the item by its row as a child index of Qt's tree, not of this one.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

 private:
  mutable AccessibleItems items_;
  QList<QMetaObject::Connection> modelMoves_;
};

}  // namespace quillon::gui
