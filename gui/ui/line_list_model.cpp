#include "ui/line_list_model.h"

#include "ui/widget_helpers.h"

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
  beginResetModel();
  revision_ = revision;
  rows_ = count;
  endResetModel();
}

}  // namespace quillon::gui
