/*
 * Adds three permanent panes to a status bar and keeps their texts in step with the keyboard's
 * lock lights. One QObject, owned by the status bar, creates the labels and filters application
 * events. The release of a lock key, an activation or the bar being shown makes it ask for the
 * lights again and rewrite the panes.
 */
#include "gui/app/lock_indicators.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <array>


namespace quillon::gui {
namespace {

struct Indicator {
  const char* name;  // the X keyboard's indicator name, also the pane's accessible name
  const char* shown;
};
constexpr std::array<Indicator, 3> kIndicators{{{"Caps Lock", "CAP"}, {"Num Lock", "NUM"}, {"Scroll Lock", "SCRL"}}};

// Lock states are the keyboard's, not Qt's: ask the X server. Without one (offscreen) they read as off.
bool lockOn(const char* name);

class LockPanes final : public QObject {
 public:
  explicit LockPanes(QStatusBar* status) : QObject(status) {
    for (size_t i = 0; i < kIndicators.size(); ++i) {
      auto* pane = new QLabel;
      pane->setAlignment(Qt::AlignCenter);
      // "SCRL" is the longest text, so a pane keeps this width while its lock is off and its text
      // empty.
      pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 10);
      pane->setAccessibleName(QString::fromLatin1(kIndicators[i].name));
      status->addPermanentWidget(pane);
      panes_[i] = pane;
    }
    status->installEventFilter(this);
    // On the application the filter sees key releases whichever widget has the focus.
    qApp->installEventFilter(this);
    refresh();
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock) refresh();
        break;
      }
      case QEvent::Show:
      case QEvent::ApplicationActivate:
      case QEvent::WindowActivate:
        // The application filter passes on the Show of other widgets too; only the status bar's
        // own counts, while an activation counts from any object.
        if (o == parent() || e->type() != QEvent::Show) refresh();
        break;
      default:
        break;
    }
    // False lets the event go on to its receiver.
    return false;
  }

 private:
  void refresh() {
    for (size_t i = 0; i < kIndicators.size(); ++i) {
      const bool on = lockOn(kIndicators[i].name);
      panes_[i]->setText(on ? QString::fromLatin1(kIndicators[i].shown) : QString());
      panes_[i]->setAccessibleDescription(on ? QStringLiteral("включён") : QStringLiteral("выключен"));
    }
  }

  std::array<QLabel*, 3> panes_{};
};

}  // namespace

void addLockIndicators(QStatusBar* status) { new LockPanes(status); }

}  // namespace quillon::gui

// Last: Xlib's macros (KeyRelease, Bool, ...) would clash with Qt's names above.
#ifdef QUILLON_X11
#include <QGuiApplication>
#include <X11/XKBlib.h>
#endif

namespace quillon::gui {
namespace {

bool lockOn(const char* name) {
#ifdef QUILLON_X11
  // Null when Qt runs on another platform plugin, which then falls through to false.
  if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
    Display* display = x11->display();
    Bool on = False;
    // True asks only for an existing atom, so an unknown name is not created on the server.
    if (display && XkbGetNamedIndicator(display, XInternAtom(display, name, True), nullptr, &on, nullptr, nullptr))
      return on;
  }
#else
  (void)name;
#endif
  return false;
}

}  // namespace
}  // namespace quillon::gui
