#pragma once
// A table view for tables of any length whose accessibility tree gives its rows as children, each row its
// cells, and the table interface its true counts, but holds the items of only those rows and cells a
// reader asked for since the program was last idle and of those in sight. Qt's own tree makes an item of
// every cell as a reader walks it, and keeps them all: millions for a long family.
#include <QTableView>

#include "gui/ui/accessible_items.h"

namespace quillon::gui {

class LongTableView : public QTableView {
  Q_OBJECT
 public:
  explicit LongTableView(QWidget* parent = nullptr);
  ~LongTableView() override;

  // The tree's item of a row (column -1), of a cell, or of a column's header (row -1).
  QAccessibleInterface* accessibleItem(int row, int column) const;
  // The rows and cells moved: every item of them gone.
  void forgetAccessibleItems() const { items_.forget(); }

  void setModel(QAbstractItemModel* model) override;
  void reset() override;

 protected:
  // QTableView's own events name the cell by its index among Qt's children, not this tree's.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

 private:
  mutable AccessibleItems items_;
  QList<QMetaObject::Connection> modelMoves_;
};

}  // namespace quillon::gui
