#pragma once
// The tree's items of a long view's rows and cells, made when a reader asks for one and dropped again once
// the program is idle and many newer ones were asked for: a view of 200 000 rows then holds the items in
// sight and the last few hundred met, whatever a reader walked through. A reader out of process asks for
// an item in one message and reads it in the next ones: the items it met last stay.
#include <QHash>
#include <QObject>
#include <functional>

class QAccessibleInterface;

namespace quillon::gui {

class AccessibleItems {
 public:
  using Key = quint64;
  // Whether an item is to stay when the others go (in sight, or current): `keeper` gives the test once a pass.
  using Kept = std::function<bool(Key)>;
  AccessibleItems(QObject* owner, std::function<Kept()> keeper) : owner_(owner), keeper_(std::move(keeper)) {}
  ~AccessibleItems() { forget(); }
  AccessibleItems(const AccessibleItems&) = delete;
  AccessibleItems& operator=(const AccessibleItems&) = delete;

  // The item of `key`, made by `make` when there is none (it becomes the tree's to delete).
  QAccessibleInterface* item(Key key, const std::function<QAccessibleInterface*()>& make);
  bool has(Key key) const { return items_.contains(key); }
  // Every item gone: the rows they name have moved.
  void forget();

 private:
  void trim();
  QObject* owner_;
  std::function<Kept()> keeper_;
  struct Item {
    unsigned id;  // QAccessible::Id
    quint64 used;  // the `ticks_` when last asked for
  };
  QHash<Key, Item> items_;
  quint64 ticks_ = 0;
  qsizetype trimmed_ = 0;  // the items left by the last pass
  bool trimming_ = false;
};

}  // namespace quillon::gui
