/*
 * Gives accessibility tools a list whose children are the rows in sight plus the current row, so a
 * very long list never exposes all its rows. The factory wraps the view or its viewport in a list
 * interface, which asks the view for the exposed rows and for one item per row. Items are created
 * on demand, registered with QAccessible and remembered by row number. Whatever may renumber rows
 * therefore drops them all, while focus and selection changes are announced through the same
 * items.
 */
#include "ui/long_list_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

namespace quillon::gui {
namespace {

// Rows shown when the viewport says nothing yet (not laid out), and the most it ever shows.
constexpr int kUnlaidRows = 50;
// Also bounds the item cache: accessibleRow() sweeps it once it holds twice this many, 800.
constexpr int kMostRows = 400;

// Remembers a plain row number and looks the index up again on each call. After rows shift, the
// same item would speak for a different line, which is why the view discards items instead of
// updating them.
class RowItem final : public QAccessibleInterface {
 public:
  RowItem(LongListView* view, int row) : view_(view), row_(row) {}

  int row() const { return row_; }
  const LongListView* view() const { return view_; }
  QModelIndex index() const {
    return view_ && view_->model() ? view_->model()->index(row_, view_->modelColumn(), view_->rootIndex())
                                   : QModelIndex();
  }

  bool isValid() const override { return index().isValid(); }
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
  // visualRect() is in viewport coordinates and the caller expects screen ones. A null rectangle
  // is returned unmoved, so that it stays null.
  QRect rect() const override {
    if (!view_) return {};
    QRect r = view_->visualRect(index());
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
    if (!view_->visualRect(i).intersects(view_->viewport()->rect())) s.invisible = s.offscreen = true;
    return s;
  }

 private:
  QPointer<LongListView> view_;
  int row_;
};

// Child numbers are positions in accessibleRows(), not model rows. With rows 100 to 119 in sight
// and row 5 current, child 0 is row 5 and child 1 is row 100. Scrolling changes this mapping.
class ListAccessible final : public QAccessibleWidget {
 public:
  explicit ListAccessible(LongListView* view) : QAccessibleWidget(view, QAccessible::List) {}

  LongListView* list() const { return static_cast<LongListView*>(widget()); }

  int childCount() const override { return int(list()->accessibleRows().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<int> rows = list()->accessibleRows();
    return index >= 0 && index < rows.size() ? list()->accessibleRow(rows.at(index)) : nullptr;
  }
  // Gives -1 for an item of another view and for a row that is no longer exposed, even if its item
  // still exists.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* item = dynamic_cast<const RowItem*>(child);
    return item && item->view() == list() ? int(list()->accessibleRows().indexOf(item->row())) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QModelIndex i = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return i.isValid() ? list()->accessibleRow(i.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex i = list()->currentIndex();
    return list()->hasFocus() && i.isValid() ? list()->accessibleRow(i.row()) : nullptr;
  }
};

QAccessibleInterface* listFactory(const QString& className, QObject* object) {
  if (auto* view = qobject_cast<LongListView*>(object)) return new ListAccessible(view);
  // Qt answers for an item view's viewport with the view's whole tree.
  if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String("qt_scrollarea_viewport"))
    if (auto* view = qobject_cast<LongListView*>(object->parent())) return new ListAccessible(view);
  return nullptr;
}

}  // namespace

// The static runs the installation once for the whole process, however many views are created; a
// factory registered per view would be consulted repeatedly.
LongListView::LongListView(QWidget* parent) : QListView(parent) {
  static const bool installed = (QAccessible::installFactory(listFactory), true);
  Q_UNUSED(installed);
}

LongListView::~LongListView() { forgetItems(); }

// Rows come in ascending order without duplicates: the current row is added before or after the
// visible range only when it lies outside it. With no row at the top left corner, the first 50
// rows at most stand in.
QList<int> LongListView::accessibleRows() const {
  const int rows = model() ? model()->rowCount(rootIndex()) : 0;
  if (rows <= 0) return {};
  const QRect area = viewport()->rect();
  int first = 0;
  int last = std::min(rows, kUnlaidRows) - 1;
  if (const QModelIndex top = indexAt(area.topLeft()); top.isValid() && area.height() > 0) {
    first = top.row();
    const QModelIndex bottom = indexAt(QPoint(area.left(), area.bottom()));
    // No row at the bottom edge means the list ends above it, so the range runs to the last row,
    // still subject to the cap.
    last = bottom.isValid() ? bottom.row() : rows - 1;
    last = std::min({last, rows - 1, first + kMostRows - 1});
  }
  QList<int> shown;
  shown.reserve(last - first + 2);
  const int current = currentIndex().isValid() ? currentIndex().row() : -1;
  if (current >= 0 && current < first) shown.append(current);
  for (int r = first; r <= last; ++r) shown.append(r);
  if (current > last && current < rows) shown.append(current);
  return shown;
}

// Returns the same item for a row until it is swept or forgotten, so callers must not keep the
// pointer across model changes.
QAccessibleInterface* LongListView::accessibleRow(int row) const {
  if (const auto found = items_.constFind(row); found != items_.constEnd())
    return QAccessible::accessibleInterface(found.value());
  // Items of rows long out of sight go, so that scrolling through the list keeps only a screenful.
  if (items_.size() >= 2 * kMostRows) {
    // The sweep spares exposed rows, which number at most 401 with the current one, so it always
    // frees space when 800 items are held.
    const QList<int> shown = accessibleRows();
    for (auto i = items_.begin(); i != items_.end();) {
      if (shown.contains(i.key())) {
        ++i;
      } else {
        QAccessible::deleteAccessibleInterface(i.value());
        i = items_.erase(i);
      }
    }
  }
  auto* item = new RowItem(const_cast<LongListView*>(this), row);
  // Registration hands the item to QAccessible's cache, which deletes it by id; the map therefore
  // keeps ids and must never delete items itself.
  items_.insert(row, QAccessible::registerAccessibleInterface(item));
  return item;
}

void LongListView::forgetItems() const {
  for (const unsigned id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
  items_.clear();
}

// These two signals have no override here to hook into, unlike resets, inserts and removals, so
// they are connected by hand. Old connections are cut first, otherwise a replaced model would
// still clear the items of the new one.
void LongListView::setModel(QAbstractItemModel* model) {
  forgetItems();
  for (const QMetaObject::Connection& c : std::as_const(modelMoves_)) disconnect(c);
  QListView::setModel(model);
  modelMoves_.clear();
  if (model) {
    modelMoves_ = {connect(model, &QAbstractItemModel::layoutChanged, this, [this] { forgetItems(); }),
                   connect(model, &QAbstractItemModel::rowsMoved, this, [this] { forgetItems(); })};
  }
}

void LongListView::reset() {
  forgetItems();
  QListView::reset();
}

void LongListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  forgetItems();
  QListView::rowsInserted(parent, start, end);
}

// Clears while the rows still exist, since every row after the removed ones is about to take a
// lower number.
void LongListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  forgetItems();
  QListView::rowsAboutToBeRemoved(parent, start, end);
}

void LongListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QAbstractItemView::currentChanged(current, previous);  // scrolls the row into sight first
  // Without an active accessibility client no item is created, which keeps ordinary keyboard
  // movement cheap. An unfocused list stays silent too, as its current row is not where the input
  // goes.
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent event(accessibleRow(current.row()), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

void LongListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QAbstractItemView::selectionChanged(selected, deselected);
  if (!QAccessible::isActive()) return;
  // Just the first index of a change is announced, even when a range was selected at once;
  // value(0) yields an invalid index for an empty selection.
  if (const QModelIndex i = selected.indexes().value(0); i.isValid()) {
    QAccessibleEvent event(accessibleRow(i.row()), QAccessible::SelectionAdd);
    QAccessible::updateAccessibility(&event);
  }
  // Only an item a reader may have met; a new one would be created just to say it is gone.
  if (const QModelIndex i = deselected.indexes().value(0); i.isValid() && items_.contains(i.row())) {
    QAccessibleEvent event(accessibleRow(i.row()), QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace quillon::gui
