#pragma once
// The status bar's Caps Lock, Num Lock and Scroll Lock panes.
class QStatusBar;

namespace quillon::gui {

void addLockIndicators(QStatusBar* status);

}  // namespace quillon::gui
