#pragma once
// A list of lines read from an editor's collection. The row count is kept from the last reset, so that
// the view never sees rows change without a reset, even while a message box runs inside a command.
#include <QAbstractListModel>
#include <functional>
#include <string>

#include "core/ui/list_change.h"

namespace quillon::gui {

class LineListModel final : public QAbstractListModel {
 public:
  struct Source {
    std::function<int()> count;
    std::function<std::string(int)> line;  // Windows-1251
    std::function<unsigned()> revision;
    // What the step to the current revision did; none: every step is a reset.
    std::function<ListChange()> lastChange = {};
  };
  LineListModel(Source source, QObject* parent) : QAbstractListModel(parent), source_(std::move(source)) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  QVariant data(const QModelIndex& index, int role) const override;
  // Follows the editor's list when it changed since the last call: the one step it took when there was
  // one, else a reset.
  void refresh();

 private:
  Source source_;
  unsigned revision_ = ~0u;
  int rows_ = 0;
};

}  // namespace quillon::gui
