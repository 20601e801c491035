#pragma once
// A list view for lists of any length whose accessibility tree holds only the rows in sight and the current
// row. A screen reader walks a window's whole tree whenever the window becomes active; over AT-SPI a list of
// 200 000 rows then costs minutes of both programs' time for rows nobody can see.
#include <QHash>
#include <QListView>

class QAccessibleInterface;

namespace quillon::gui {

class LongListView : public QListView {
  Q_OBJECT
 public:
  explicit LongListView(QWidget* parent = nullptr);
  ~LongListView() override;

  // The rows the tree shows as the list's children, in order: those in the viewport and the current one.
  QList<int> accessibleRows() const;
  // The tree's item of a row, kept until the rows move, so that a screen reader may hold on to it.
  QAccessibleInterface* accessibleRow(int row) const;

  void setModel(QAbstractItemModel* model) override;
  void reset() override;

 protected:
  // QListView's own events name the item by its row as a child index, which this tree does not have.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

 private:
  void forgetItems() const;
  mutable QHash<int, unsigned> items_;  // row -> QAccessible::Id
  QList<QMetaObject::Connection> modelMoves_;
};

}  // namespace quillon::gui
