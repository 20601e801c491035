/*
 * Serves an editor's lines to a view and turns the editor's revision counter into model signals.
 * refresh compares revision and row count with those it last saw; a single step whose description
 * fits the counts becomes an insertion, removal or data change, and anything else a reset.
 */
#include "gui/ui/line_list_model.h"

#include "gui/ui/widget_helpers.h"

namespace quillon::gui {

QVariant LineListModel::data(const QModelIndex& index, int role) const {
  // The tooltip shows a line the list is too narrow for.
  if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() || index.row() >= source_.count())
    return {};
  return fromCp1251(source_.line(index.row()));
}

void LineListModel::refresh() {
  const unsigned revision = source_.revision();
  const int count = source_.count();
  if (revision_ == revision && rows_ == count) return;
  if (source_.lastChange && revision == revision_ + 1) {
    const ListChange c = source_.lastChange();
    const int last = c.row + c.count - 1;
    switch (c.kind) {
      case ListChange::Kind::Inserted:
        // With 5 rows, inserting 2 at row 5 is an append and passes only if the source now counts
        // 7.
        if (c.count > 0 && c.row >= 0 && c.row <= rows_ && rows_ + c.count == count) {
          beginInsertRows({}, c.row, last);
          revision_ = revision;
          rows_ = count;
          endInsertRows();
          return;
        }
        break;
      case ListChange::Kind::Removed:
        if (c.count > 0 && c.row >= 0 && last < rows_ && rows_ - c.count == count) {
          beginRemoveRows({}, c.row, last);
          revision_ = revision;
          rows_ = count;
          endRemoveRows();
          return;
        }
        break;
      case ListChange::Kind::Changed:
        if (c.count > 0 && c.row >= 0 && last < rows_ && rows_ == count) {
          revision_ = revision;
          emit dataChanged(index(c.row), index(last));
          return;
        }
        break;
      case ListChange::Kind::Reset:
        break;
    }
  }
  beginResetModel();
  revision_ = revision;
  rows_ = count;
  endResetModel();
}

}  // namespace quillon::gui
