#include "ui/accessible_items.h"

#include <QAccessible>
#include <QTimer>

namespace quillon::gui {
namespace {

// Items beyond which those out of sight go at the next pass of the event loop.
constexpr int kMostItems = 1000;

}  // namespace

QAccessibleInterface* AccessibleItems::item(Key key, const std::function<QAccessibleInterface*()>& make) {
  if (const auto found = items_.constFind(key); found != items_.constEnd())
    if (QAccessibleInterface* i = QAccessible::accessibleInterface(found.value())) return i;
  QAccessibleInterface* made = make();
  if (!made) return nullptr;
  items_.insert(key, QAccessible::registerAccessibleInterface(made));
  if (items_.size() > kMostItems && !trimming_) {
    trimming_ = true;
    QTimer::singleShot(0, owner_, [this] { trim(); });
  }
  return made;
}

void AccessibleItems::trim() {
  trimming_ = false;
  for (auto i = items_.begin(); i != items_.end();) {
    if (kept_(i.key())) {
      ++i;
    } else {
      QAccessible::deleteAccessibleInterface(i.value());
      i = items_.erase(i);
    }
  }
}

void AccessibleItems::forget() {
  for (const unsigned id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
  items_.clear();
}

}  // namespace quillon::gui
