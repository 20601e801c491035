/*
 * Presents a list view to assistive technology row by row, creating a row's accessible object when
 * it is asked for. listFactory gives Qt a ListAccessible for the view or its viewport; it answers
 * for children, hit tests and selection from the model and the view, and takes its rows from
 * accessibleRow, which gets RowItem objects through items_. Those objects are tied to row numbers,
 * so the view makes items_ forget them whenever the numbers may come to mean other lines. The view
 * announces focus and selection changes itself, and only while accessibility is active.
 */
#include "gui/ui/long_list_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <climits>

namespace quillon::gui {
namespace {

// The most items one call hands out as "the selected ones": a reader asks for them to speak them.
constexpr int kMostSelected = 500;

// One row, both a list item and a cell of a one-column table. It holds just the view and the row
// number and looks its index up on each call, so text and state are the model's present ones. Once
// the view is gone the index is invalid, and isValid says so.
class RowItem final : public QAccessibleInterface,
                      public QAccessibleTableCellInterface,
                      public QAccessibleActionInterface {
 public:
  RowItem(LongListView* view, int row) : view_(view), row_(row) {}

  int row() const { return row_; }
  const LongListView* view() const { return view_; }
  QModelIndex index() const {
    return view_ && view_->model() ? view_->model()->index(row_, view_->modelColumn(), view_->rootIndex())
                                   : QModelIndex();
  }

  bool isValid() const override { return index().isValid(); }
  // A row has no QObject of its own; its window and parent are answered through the view.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const QModelIndex i = index();
    switch (t) {
      case QAccessible::Name: {
        // Text the model gives for accessibility wins over the displayed line.
        const QString own = i.data(Qt::AccessibleTextRole).toString();
        return own.isEmpty() ? i.data(Qt::DisplayRole).toString() : own;
      }
      case QAccessible::Description:
        return i.data(Qt::AccessibleDescriptionRole).toString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!view_) return {};
    QRect r = view_->visualRect(index());
    // visualRect is in viewport coordinates, while accessibility wants screen ones: with the
    // viewport at y 200 on the screen, a row at y 40 is reported at 240. A null rectangle stays
    // null instead of being moved to the viewport's corner.
    if (!r.isNull()) r.translate(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    return r;
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const QModelIndex i = index();
    if (!i.isValid()) return s;
    const Qt::ItemFlags flags = i.flags();
    s.disabled = !(flags & Qt::ItemIsEnabled);
    s.selectable = bool(flags & Qt::ItemIsSelectable);
    s.focusable = true;
    if (const QItemSelectionModel* m = view_->selectionModel()) {
      s.selected = m->isSelected(i);
      s.focused = m->currentIndex() == i;
    }
    // A row scrolled out of sight remains a child of the list and is only marked as off the
    // screen.
    if (!view_->visualRect(i).intersects(view_->viewport()->rect())) s.invisible = s.offscreen = true;
    return s;
  }
  // The caller gets a bare void*, so each cast must first move the pointer to the right base of
  // this multiply inherited object; returning `this` itself would hand out the wrong one.
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // The line's place in the whole list.
  bool isSelected() const override { return state().selected; }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return 0; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  // Select (the line made current, as a click makes it) and activate (as a double click).
  QStringList actionNames() const override {
    if (!isValid()) return {};
    return {toggleAction(), setFocusAction(), pressAction()};
  }
  QString localizedActionName(const QString& name) const override {
    if (name == toggleAction()) return QStringLiteral("Выбрать");
    if (name == setFocusAction()) return QStringLiteral("Перейти");
    if (name == pressAction()) return QStringLiteral("Открыть");
    return {};
  }
  QString localizedActionDescription(const QString& name) const override { return localizedActionName(name); }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    // Both actions make the row current, but only the focus action also brings the keyboard focus
    // to the list.
    if (name == toggleAction() || name == setFocusAction()) {
      view_->setCurrentIndex(index());
      if (name == setFocusAction()) view_->setFocus(Qt::OtherFocusReason);
    } else if (name == pressAction()) {
      view_->activateRow(row_);
    }
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    return name == pressAction() ? QStringList{QStringLiteral("Return")} : QStringList{};
  }

 private:
  QPointer<LongListView> view_;
  int row_;
};

// The list's rows, every one of them, as its children, and their selection through the table interface
// (a one-column table: that is what Qt's bridge offers a reader to select a line with).
class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit ListAccessible(LongListView* view) : QAccessibleWidget(view, QAccessible::List) {}

  // The cast holds because listFactory constructs this class only over a LongListView.
  LongListView* list() const { return static_cast<LongListView*>(widget()); }
  int rows() const { return list()->model() ? list()->model()->rowCount(list()->rootIndex()) : 0; }
  QModelIndex indexOf(int row) const {
    return list()->model() ? list()->model()->index(row, list()->modelColumn(), list()->rootIndex()) : QModelIndex();
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  int childCount() const override { return rows(); }
  QAccessibleInterface* child(int index) const override {
    return index >= 0 && index < rows() ? list()->accessibleRow(index) : nullptr;
  }
  // An item of another list, or one whose row lies past the present end, is no child and gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* item = dynamic_cast<const RowItem*>(child);
    return item && item->view() == list() && item->row() < rows() ? item->row() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The reverse of RowItem::rect: the screen point goes back to viewport coordinates before the
    // view is asked.
    const QModelIndex i = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return i.isValid() ? list()->accessibleRow(i.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex i = list()->currentIndex();
    return list()->hasFocus() && i.isValid() ? list()->accessibleRow(i.row()) : nullptr;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const auto mode = list()->selectionMode();
    s.multiSelectable = mode == QAbstractItemView::MultiSelection;
    s.extSelectable = mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::ContiguousSelection;
    return s;
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override { return column == 0 ? child(row) : nullptr; }
  int selectedCellCount() const override { return selectedRowCount(); }
  // Hands out the lowest selected rows up to the limit: with 2000 selected, 500 come back, while
  // selectedRowCount still says 2000.
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows()) {
      if (cells.size() == kMostSelected) break;
      cells.append(list()->accessibleRow(row));
    }
    return cells;
  }
  QString columnDescription(int) const override { return {}; }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override {
    return list()->selectionModel() ? int(list()->selectionModel()->selectedRows(list()->modelColumn()).size()) : 0;
  }
  int columnCount() const override { return 1; }
  int rowCount() const override { return rows(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    QList<int> out;
    if (!list()->selectionModel()) return out;
    for (const QModelIndex& i : list()->selectionModel()->selectedRows(list()->modelColumn())) out.append(i.row());
    // The selection model keeps ranges in no promised row order; sorting gives list order, on
    // which the cut in selectedCells relies.
    std::sort(out.begin(), out.end());
    return out;
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override {
    return list()->selectionModel() && list()->selectionModel()->isSelected(indexOf(row));
  }
  // A line selected through the tree is selected as a click selects it: made current in a list of one
  // selection, added to the others.
  bool selectRow(int row) override {
    const QModelIndex i = indexOf(row);
    const auto mode = list()->selectionMode();
    if (!i.isValid() || mode == QAbstractItemView::NoSelection || !list()->selectionModel()) return false;
    // In the other modes the row joins the selection and the current row stays where it is.
    if (mode == QAbstractItemView::SingleSelection) list()->setCurrentIndex(i);
    else list()->selectionModel()->select(i, QItemSelectionModel::Select);
    return true;
  }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override {
    const QModelIndex i = indexOf(row);
    if (!i.isValid() || !list()->selectionModel() || list()->selectionMode() == QAbstractItemView::SingleSelection)
      return false;  // a list of one selection always has its current line selected
    list()->selectionModel()->select(i, QItemSelectionModel::Deselect);
    return true;
  }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}  // the view forgets its items itself
};

// Called by Qt for objects that need an accessible interface; null leaves the object to other
// factories.
QAccessibleInterface* listFactory(const QString& className, QObject* object) {
  if (auto* view = qobject_cast<LongListView*>(object)) return new ListAccessible(view);
  // Qt answers for an item view's viewport with the view's whole tree.
  if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String("qt_scrollarea_viewport"))
    if (auto* view = qobject_cast<LongListView*>(object->parent())) return new ListAccessible(view);
  return nullptr;
}

}  // namespace

LongListView::LongListView(QWidget* parent)
    : QListView(parent), items_(this, [this] {
        // The rows in sight, found once a pass.
        const QRect area = viewport()->rect();
        const QModelIndex top = indexAt(area.topLeft()), bottom = indexAt(QPoint(area.left(), area.bottom()));
        const int first = top.isValid() ? top.row() : 0;
        // When the lines end above the bottom edge, the bottom point hits nothing and the range is
        // left open. When the top point hits nothing either, -1 makes the range empty. With rows
        // 40 to 55 in sight and row 3 current, the test accepts 3 and 40 to 55.
        const int last = bottom.isValid() ? bottom.row() : (top.isValid() ? INT_MAX : -1);
        const int current = currentIndex().isValid() ? currentIndex().row() : -1;
        return [first, last, current](AccessibleItems::Key key) {
          const int row = int(key);
          return row == current || (row >= first && row <= last);
        };
      }) {
  // The static makes the first view install the factory for the whole program; later views skip
  // it.
  static const bool installed = (QAccessible::installFactory(listFactory), true);
  Q_UNUSED(installed);
}

// The items go while the view is still whole; after this body their pointers would lead to a
// partly destroyed one.
LongListView::~LongListView() { items_.forget(); }

QAccessibleInterface* LongListView::accessibleRow(int row) const {
  // The const_cast is needed because a RowItem's actions change the view: they set its current row
  // and focus.
  return items_.item(AccessibleItems::Key(row), [&] { return new RowItem(const_cast<LongListView*>(this), row); });
}

// Does what a double click does: the row becomes current first, so that a slot reading the current
// row finds the right one, then doubleClicked is emitted. A row the model does not have is
// ignored.
void LongListView::activateRow(int row) {
  const QModelIndex i = model() ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
  if (!i.isValid()) return;
  setCurrentIndex(i);
  emit doubleClicked(i);
}

void LongListView::setModel(QAbstractItemModel* model) {
  items_.forget();
  // Without this a former model that lives on would still make the view drop its items.
  for (const QMetaObject::Connection& c : std::as_const(modelMoves_)) disconnect(c);
  QListView::setModel(model);
  modelMoves_.clear();
  if (model) {
    // Sorting and moving change which line a row number means, and the view has no virtual method
    // to override for them, hence the connections.
    modelMoves_ = {connect(model, &QAbstractItemModel::layoutChanged, this, [this] { items_.forget(); }),
                   connect(model, &QAbstractItemModel::rowsMoved, this, [this] { items_.forget(); })};
  }
}

void LongListView::reset() {
  // After a reset the same row number may stand for quite another line.
  items_.forget();
  QListView::reset();
}

void LongListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  // After 2 rows are inserted at row 3, an item kept for row 5 would speak for the line that was
  // at row 3.
  items_.forget();
  QListView::rowsInserted(parent, start, end);
}

void LongListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  // Dropped before the removal, while the row numbers still match the model.
  items_.forget();
  QListView::rowsAboutToBeRemoved(parent, start, end);
}

void LongListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Goes past QListView's own override, which announces the focus too, so that only the event
  // below is sent.
  QAbstractItemView::currentChanged(current, previous);  // scrolls the row into sight first
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent event(accessibleRow(current.row()), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

// Sends at most one event for rows added and one for rows removed, each naming the top row of the
// first range: selecting rows 10 to 90 in one step announces row 10. As in currentChanged,
// QListView's override is passed over.
void LongListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QAbstractItemView::selectionChanged(selected, deselected);
  if (!QAccessible::isActive()) return;
  // The first of each, not a list of every index: Ctrl+A over 200 000 lines is one range.
  if (const QModelIndex i = selected.isEmpty() ? QModelIndex() : QModelIndex(selected.first().topLeft()); i.isValid()) {
    QAccessibleEvent event(accessibleRow(i.row()), QAccessible::SelectionAdd);
    QAccessible::updateAccessibility(&event);
  }
  // Only an item a reader may have met; a new one would be created just to say it is gone.
  if (const QModelIndex i = deselected.isEmpty() ? QModelIndex() : QModelIndex(deselected.first().topLeft());
      i.isValid() && items_.has(AccessibleItems::Key(i.row()))) {
    QAccessibleEvent event(accessibleRow(i.row()), QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace quillon::gui
