/*
 * Builds the accessibility tree of a long table from row and column numbers alone. Qt asks the
 * factory for the view's interface, which hands out rows as its children; a row hands out its
 * cells, and these items come from the view's accessibleItem, which finds them in the store items_
 * by a key packed from row and column. Items read the model afresh when asked, so changed data
 * needs no upkeep, but once rows or columns move their numbers would name something else. The view
 * therefore empties the store on the structural changes it handles, and sends focus and selection
 * events that name these same items.
 */
#include "gui/ui/long_table_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPointer>

namespace quillon::gui {
namespace {

// The most items one call hands out as "the selected ones": a reader asks for them to speak them.
constexpr int kMostSelected = 500;

// Both numbers are shifted up by one so that -1 packs as 0 and rows, cells and headers never share
// a key: row 2 itself is 3 in the high half and 0 in the low, its cell in column 0 is 3 and 1, and
// the header of column 4 is 0 and 5. The casts to quint32 keep a sign from spreading into the
// other half.
AccessibleItems::Key keyOf(int row, int column) {
  return (AccessibleItems::Key(quint32(row + 1)) << 32) | quint32(column + 1);
}
// Undoes the shift of keyOf: a high half of 3 gives row 2, and 0 gives -1, a header.
int rowOf(AccessibleItems::Key key) { return int(quint32(key >> 32)) - 1; }

QAccessibleInterface* treeOf(LongTableView* view) { return QAccessible::queryAccessibleInterface(view); }

// A row (column -1), a cell, or a column's header (row -1) of the view.
class TableItem final : public QAccessibleInterface,
                        public QAccessibleTableCellInterface,
                        public QAccessibleActionInterface {
 public:
  // Only the two numbers are kept, not a persistent index, so an item costs the model nothing but
  // is right only until rows or columns move; the view must drop it then.
  TableItem(LongTableView* view, int row, int column) : view_(view), row_(row), column_(column) {}

  bool isRow() const { return column_ < 0; }
  bool isHeader() const { return row_ < 0; }
  bool isCell() const { return !isRow() && !isHeader(); }
  const LongTableView* view() const { return view_; }
  int row() const { return row_; }
  int column() const { return column_; }
  QAbstractItemModel* model() const { return view_ ? view_->model() : nullptr; }
  // A row has no index of its own and stands on its first cell: column -1 becomes 0. A header's
  // row of -1 gives an invalid index, so callers deal with headers before they come here.
  QModelIndex index() const {
    return model() ? model()->index(row_, std::max(column_, 0), view_->rootIndex()) : QModelIndex();
  }

  bool isValid() const override {
    if (!model()) return false;
    // A header is judged by its column alone, since index() is invalid for it even while the
    // column exists.
    if (isHeader()) return column_ < model()->columnCount(view_->rootIndex());
    return index().isValid();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  // Must mirror the way down: the table's children are rows and a row's children are cells. A
  // header also names the table as its parent, though the table does not count it among its
  // children.
  QAccessibleInterface* parent() const override {
    if (!view_) return nullptr;
    return isCell() ? view_->accessibleItem(row_, -1) : treeOf(view_);
  }
  int childCount() const override {
    return isRow() && model() ? model()->columnCount(view_->rootIndex()) : 0;
  }
  QAccessibleInterface* child(int index) const override {
    // childCount() is 0 for cells and headers and once the view or its model is gone, so the range
    // check also guards the use of view_.
    return index >= 0 && index < childCount() ? view_->accessibleItem(row_, index) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* item = dynamic_cast<const TableItem*>(child);
    // Cells of another view or another row are refused with -1, as is a null child, for which the
    // cast gives null.
    return isRow() && item && item->view() == view_ && item->isCell() && item->row() == row_ ? item->column() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!isRow()) return nullptr;
    // Readers give screen coordinates, while indexAt expects the viewport's.
    const QModelIndex i = view_->indexAt(view_->viewport()->mapFromGlobal(QPoint(x, y)));
    return i.isValid() && i.row() == row_ ? view_->accessibleItem(row_, i.column()) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (isHeader())
      return t == QAccessible::Name ? model()->headerData(column_, Qt::Horizontal).toString() : QString();
    const QModelIndex i = index();
    switch (t) {
      case QAccessible::Name: {
        // A row is named by its first cell: the element's type.
        const QString own = i.data(Qt::AccessibleTextRole).toString();
        // The model's text for readers goes first; the displayed text steps in only where that is
        // empty.
        return own.isEmpty() ? i.data(Qt::DisplayRole).toString() : own;
      }
      case QAccessible::Description:
        return isRow() ? QString() : i.data(Qt::AccessibleDescriptionRole).toString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    QRect r;
    if (isHeader()) {
      const QHeaderView* h = view_->horizontalHeader();
      // Section positions are relative to the header's own viewport, so the header's viewport, not
      // the table's, maps them to the screen.
      r = QRect(h->sectionViewportPosition(column_), 0, h->sectionSize(column_), h->height());
      return r.translated(h->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    r = view_->visualRect(index());
    // The first cell lends only its top and height; the row spans the visible width however the
    // columns are scrolled.
    if (isRow()) r = QRect(0, r.top(), view_->viewport()->width(), r.height());
    return r.translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
  }
  QAccessible::Role role() const override {
    return isRow() ? QAccessible::Row : isHeader() ? QAccessible::ColumnHeader : QAccessible::Cell;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid() || isHeader()) return s;
    const QModelIndex i = index();
    const QItemSelectionModel* m = view_->selectionModel();
    s.selectable = true;
    if (isRow()) {
      // A row counts as selected only when the whole of it is, whereas a cell is looked up by
      // itself below.
      s.selected = m && m->isRowSelected(row_, view_->rootIndex());
    } else {
      const Qt::ItemFlags flags = i.flags();
      s.disabled = !(flags & Qt::ItemIsEnabled);
      s.focusable = true;
      s.editable = bool(flags & Qt::ItemIsEditable);
      if (flags & Qt::ItemIsUserCheckable) {
        s.checkable = true;
        s.checked = i.data(Qt::CheckStateRole).toInt() == Qt::Checked;
      }
      s.selected = m && m->isSelected(i);
      s.focused = m && m->currentIndex() == i;
    }
    if (view_->isRowHidden(row_) || !view_->visualRect(i).intersects(view_->viewport()->rect()) ||
        (isCell() && view_->isColumnHidden(column_)))
      s.invisible = s.offscreen = true;
    return s;
  }
  // The cast to the exact base matters: each base sits at its own offset in the object, and a void
  // pointer no longer knows which one it came from. Rows get actions but no cell interface, and
  // headers get neither.
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableCellInterface && isCell()) return static_cast<QAccessibleTableCellInterface*>(this);
    if (t == QAccessible::ActionInterface && !isHeader()) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // The cell's place in the whole table.
  bool isSelected() const override { return state().selected; }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    return {view_->accessibleItem(-1, column_)};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return treeOf(view_); }

  // Select: the row (a cell: the cell) made current, as a click makes it.
  QStringList actionNames() const override {
    if (!isValid()) return {};
    return {toggleAction(), setFocusAction()};
  }
  QString localizedActionName(const QString& name) const override {
    if (name == toggleAction()) return QStringLiteral("Выбрать");
    if (name == setFocusAction()) return QStringLiteral("Перейти");
    return {};
  }
  QString localizedActionDescription(const QString& name) const override { return localizedActionName(name); }
  void doAction(const QString& name) override {
    if (!isValid() || (name != toggleAction() && name != setFocusAction())) return;
    // A row action keeps the reader in the column it was in: with the current cell at (4, 3),
    // acting on row 10 goes to (10, 3). With no current cell the column is -1 and becomes 0.
    const int column = isRow() ? std::max(0, view_->currentIndex().column()) : column_;
    view_->setCurrentIndex(model()->index(row_, column, view_->rootIndex()));
    // The current cell is set first, so the view already points at the new place when the focus
    // arrives. The other action leaves the focus where it was.
    if (name == setFocusAction()) view_->setFocus(Qt::OtherFocusReason);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Becomes null by itself when the view is destroyed, which is what the checks of view_ above
  // rely on.
  QPointer<LongTableView> view_;
  int row_;
  int column_;
};

class TableAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TableAccessible(LongTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}

  LongTableView* table() const { return static_cast<LongTableView*>(widget()); }
  QAbstractItemModel* model() const { return table()->model(); }
  QItemSelectionModel* selection() const { return table()->selectionModel(); }
  // Gives an invalid index for numbers outside the table; cellAt, selectRow and unselectRow lean
  // on this as their range check.
  QModelIndex indexOf(int row, int column) const {
    return model() ? model()->index(row, column, table()->rootIndex()) : QModelIndex();
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  int childCount() const override { return rowCount(); }
  QAccessibleInterface* child(int index) const override {
    return index >= 0 && index < rowCount() ? table()->accessibleItem(index, -1) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* item = dynamic_cast<const TableItem*>(child);
    // Only rows are direct children. A row number past the present end gives -1.
    return item && item->view() == table() && item->isRow() && item->row() < rowCount() ? item->row() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QModelIndex i = table()->indexAt(table()->viewport()->mapFromGlobal(QPoint(x, y)));
    return i.isValid() ? table()->accessibleItem(i.row(), -1) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex i = table()->currentIndex();
    // Names the current cell, not its row, the same item that currentChanged reports; without the
    // keyboard focus there is none.
    return table()->hasFocus() && i.isValid() ? table()->accessibleItem(i.row(), i.column()) : nullptr;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const auto mode = table()->selectionMode();
    s.multiSelectable = mode == QAbstractItemView::MultiSelection;
    s.extSelectable = mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::ContiguousSelection;
    return s;
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    return indexOf(row, column).isValid() ? table()->accessibleItem(row, column) : nullptr;
  }
  // Summed from the ranges without visiting cells, so it stays cheap and true for huge selections:
  // one range of 60 000 rows by 5 columns gives 300 000, while selectedCells hands out at most
  // kMostSelected of them.
  int selectedCellCount() const override {
    int n = 0;
    if (selection())
      for (const QItemSelectionRange& r : selection()->selection()) n += r.width() * r.height();
    return n;
  }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    if (!selection()) return cells;
    for (const QItemSelectionRange& r : selection()->selection())
      for (int row = r.top(); row <= r.bottom(); ++row)
        for (int column = r.left(); column <= r.right(); ++column) {
          // Checked before each append and returning out of all three loops, so no item beyond the
          // limit is even made.
          if (cells.size() == kMostSelected) return cells;
          cells.append(table()->accessibleItem(row, column));
        }
    return cells;
  }
  QString columnDescription(int column) const override {
    return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
  }
  QString rowDescription(int row) const override {
    return model() ? model()->headerData(row, Qt::Vertical).toString() : QString();
  }
  int selectedColumnCount() const override { return int(selectedColumns().size()); }
  int selectedRowCount() const override { return int(selectedRows().size()); }
  int columnCount() const override { return model() ? model()->columnCount(table()->rootIndex()) : 0; }
  int rowCount() const override { return model() ? model()->rowCount(table()->rootIndex()) : 0; }
  QList<int> selectedColumns() const override {
    QList<int> out;
    if (selection())
      for (const QModelIndex& i : selection()->selectedColumns()) out.append(i.column());
    return out;
  }
  QList<int> selectedRows() const override {
    QList<int> out;
    if (!selection()) return out;
    for (const QModelIndex& i : selection()->selectedRows()) out.append(i.row());
    // The selection model gives rows in no promised order; the caller gets them ascending.
    std::sort(out.begin(), out.end());
    return out;
  }
  bool isColumnSelected(int column) const override {
    return selection() && selection()->isColumnSelected(column, table()->rootIndex());
  }
  bool isRowSelected(int row) const override {
    return selection() && selection()->isRowSelected(row, table()->rootIndex());
  }
  bool selectRow(int row) override {
    const QModelIndex i = indexOf(row, 0);
    const auto mode = table()->selectionMode();
    if (!i.isValid() || !selection() || mode == QAbstractItemView::NoSelection) return false;
    // With single selection the old row has to be cleared in the same step, while the other modes
    // add to what is selected. The Rows flag widens the cell in column 0 to its whole row.
    selection()->select(i, (mode == QAbstractItemView::SingleSelection ? QItemSelectionModel::ClearAndSelect
                                                                       : QItemSelectionModel::Select) |
                               QItemSelectionModel::Rows);
    return true;
  }
  bool selectColumn(int) override { return false; }  // rows are what the table selects
  bool unselectRow(int row) override {
    const QModelIndex i = indexOf(row, 0);
    if (!i.isValid() || !selection()) return false;
    selection()->select(i, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
  }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override {
    // New data leaves every item in its place, and its text is read when asked for; other changes
    // may shift the numbers the items hold.
    if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) table()->forgetAccessibleItems();
  }
};

// Returning null passes the object on to other factories and to Qt's own interfaces. The viewport
// is answered with the table's interface, so a reader that starts from either meets the same rows.
QAccessibleInterface* tableFactory(const QString& className, QObject* object) {
  if (auto* view = qobject_cast<LongTableView*>(object)) return new TableAccessible(view);
  // Qt answers for an item view's viewport with the view's whole tree.
  if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String("qt_scrollarea_viewport"))
    if (auto* view = qobject_cast<LongTableView*>(object->parent())) return new TableAccessible(view);
  return nullptr;
}

}  // namespace

LongTableView::LongTableView(QWidget* parent)
    : QTableView(parent), items_(this, [this] {
        // The rows in sight, found once a pass; the headers stay (one item a column).
        const int first = rowAt(0), last = rowAt(viewport()->height() - 1), current = currentIndex().row();
        // rowAt gives -1 where no row lies. With first 190 and last -1 the table ends above the
        // viewport's bottom, and rows from 190 on are kept; with first -1 nothing is in sight, and
        // only headers and the current row stay.
        return [first, last, current](AccessibleItems::Key key) {
          const int row = rowOf(key);
          return row < 0 || row == current || (first >= 0 && row >= first && (last < 0 || row <= last));
        };
      }) {
  // A static local runs its initializer once, with the first view built; the comma supplies a
  // value, since installFactory returns none.
  static const bool installed = (QAccessible::installFactory(tableFactory), true);
  Q_UNUSED(installed);
}

LongTableView::~LongTableView() { items_.forget(); }

// Does no range check, so callers test the row and column first. The const_cast is there because
// an item's actions change the view, while looking an item up does not.
QAccessibleInterface* LongTableView::accessibleItem(int row, int column) const {
  return items_.item(keyOf(row, column), [&] { return new TableItem(const_cast<LongTableView*>(this), row, column); });
}

void LongTableView::setModel(QAbstractItemModel* model) {
  items_.forget();
  // The old model may live on after the swap, and its signals would otherwise keep emptying the
  // items of the new one.
  for (const QMetaObject::Connection& c : std::as_const(modelMoves_)) disconnect(c);
  QTableView::setModel(model);
  modelMoves_.clear();
  if (model) {
    const auto forget = [this] { items_.forget(); };
    // These changes reach no override of this class, unlike resets and rows inserted or removed. A
    // column inserted at 1, for instance, would leave the item of cell (5, 1) speaking for the new
    // column.
    modelMoves_ = {connect(model, &QAbstractItemModel::layoutChanged, this, forget),
                   connect(model, &QAbstractItemModel::rowsMoved, this, forget),
                   connect(model, &QAbstractItemModel::columnsInserted, this, forget),
                   connect(model, &QAbstractItemModel::columnsRemoved, this, forget)};
  }
}

void LongTableView::reset() {
  // Forgotten before the base class works, so that an item asked for during its reset is made
  // anew.
  items_.forget();
  QTableView::reset();
}

void LongTableView::rowsInserted(const QModelIndex& parent, int start, int end) {
  // The rows are already in the model here: after two are inserted at row 10, an item held for row
  // 10 would speak for a new row, and the old one is now row 12.
  items_.forget();
  QTableView::rowsInserted(parent, start, end);
}

void LongTableView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  // Removing rows 3 to 5 turns row 6 into row 3, so items below the gap are as stale as those of
  // the removed rows.
  items_.forget();
  QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void LongTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Calls past QTableView straight to its base, which keeps the view's own handling but leaves out
  // QTableView's event.
  QAbstractItemView::currentChanged(current, previous);
  // A focus event from a table without the keyboard focus would pull the reader away from where
  // the user is.
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent event(accessibleItem(current.row(), current.column()), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

void LongTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QAbstractItemView::selectionChanged(selected, deselected);
  if (!QAccessible::isActive()) return;
  // A row or a cell is told of as itself; more at once (Ctrl+A over 60 000 rows) as one change within.
  const auto one = [](const QItemSelection& s) {
    // Gives the top left index of a lone range one row high, and an invalid index for an empty
    // selection or a larger one; the test below tells those two apart with isEmpty.
    return s.size() == 1 && s.first().height() == 1 ? QModelIndex(s.first().topLeft()) : QModelIndex();
  };
  const QModelIndex added = one(selected), removed = one(deselected);
  // A click that moves the selection from row 5 to row 9 brings one range on each side and passes
  // on to two single events. Selecting 60 000 rows brings one range too tall for a single index
  // and ends here.
  if (selected.size() + deselected.size() > 2 || (!selected.isEmpty() && !added.isValid()) ||
      (!deselected.isEmpty() && !removed.isValid())) {
    QAccessibleEvent event(const_cast<LongTableView*>(this), QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
    return;
  }
  const auto tell = [this](const QModelIndex& i, QAccessible::Event what) {
    if (!i.isValid()) return;
    QAccessibleEvent event(selectionBehavior() == SelectRows ? accessibleItem(i.row(), -1)
                                                             : accessibleItem(i.row(), i.column()),
                           what);
    QAccessible::updateAccessibility(&event);
  };
  tell(added, QAccessible::SelectionAdd);
  // A removal is told only if the item is already held: otherwise an item would be made for a row,
  // perhaps far out of sight, just to say that it is no longer selected.
  if (removed.isValid() && items_.has(keyOf(removed.row(), selectionBehavior() == SelectRows ? -1 : removed.column())))
    tell(removed, QAccessible::SelectionRemove);
}

}  // namespace quillon::gui
