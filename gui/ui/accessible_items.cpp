#include "gui/ui/accessible_items.h"

#include <QAccessible>
#include <QTimer>

namespace quillon::gui {
namespace {

// Items beyond which those out of sight and not among the last met go at the next pass of the event loop.
constexpr int kMostItems = 1000;
constexpr quint64 kLastMet = kMostItems / 2;

}  // namespace

QAccessibleInterface* AccessibleItems::item(Key key, const std::function<QAccessibleInterface*()>& make) {
  ++ticks_;
  if (const auto found = items_.find(key); found != items_.end()) {
    if (QAccessibleInterface* i = QAccessible::accessibleInterface(found->id)) {
      found->used = ticks_;
      return i;
    }
    items_.erase(found);
  }
  QAccessibleInterface* made = make();
  if (!made) return nullptr;
  items_.insert(key, {QAccessible::registerAccessibleInterface(made), ticks_});
  // Once a pass left many in sight, the next waits for as many again: not a pass a message.
  if (items_.size() > std::max<qsizetype>(kMostItems, trimmed_ + kLastMet) && !trimming_) {
    trimming_ = true;
    QTimer::singleShot(0, owner_, [this] { trim(); });
  }
  return made;
}

void AccessibleItems::trim() {
  trimming_ = false;
  const Kept kept = keeper_();
  for (auto i = items_.begin(); i != items_.end();) {
    if (ticks_ - i->used < kLastMet || kept(i.key())) {
      ++i;
    } else {
      QAccessible::deleteAccessibleInterface(i->id);
      i = items_.erase(i);
    }
  }
  trimmed_ = items_.size();
}

void AccessibleItems::forget() {
  for (const Item& i : std::as_const(items_)) QAccessible::deleteAccessibleInterface(i.id);
  items_.clear();
  trimmed_ = 0;
}

}  // namespace quillon::gui
