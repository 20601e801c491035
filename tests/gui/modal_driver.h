#pragma once
// Driving modal windows in offscreen GUI tests: the modal loop runs inside the call under test, so a
// timer polls QApplication::activeModalWidget() and acts on each window as it comes up.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <vector>

namespace quillon::test {

// Acts on the modal windows that open, one step each, in order. A step returns false while the window
// on top is not the one it expects. Clicks are queued, so that a window opened by the click runs its
// own event loop outside the poll.
class ModalDriver {
 public:
  using Step = std::function<bool(QWidget*)>;
  explicit ModalDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
  }
  bool done() const { return next_ == steps_.size(); }

 private:
  void poll() {
    if (done()) return timer_.stop();
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible() && steps_[next_](w)) ++next_;
  }
  std::vector<Step> steps_;
  size_t next_ = 0;
  QTimer timer_;
};

inline void clickLater(QAbstractButton* b) {
  QVERIFY(b);
  QTimer::singleShot(0, b, &QAbstractButton::click);
}

// Closes the dialog `w` as Escape does, once the step that met it has returned.
inline void rejectLater(QWidget* w) {
  auto* d = qobject_cast<QDialog*>(w);
  QVERIFY(d);
  QTimer::singleShot(0, d, &QDialog::reject);
}

// A step that clicks the control `button` once the window on top is titled `title` (read when the
// window comes up, so it may be filled in by an earlier step).
inline ModalDriver::Step clickWhen(const QString& title, const char* button) {
  return [&title, button](QWidget* w) {
    if (w->windowTitle() != title) return false;
    clickLater(w->findChild<QAbstractButton*>(QString::fromLatin1(button)));
    return true;
  };
}

// Answers the next message box with `button`, recording its caption and text as "caption|text".
inline ModalDriver::Step answer(QString* seen, QMessageBox::StandardButton button) {
  return [seen, button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    *seen = box->windowTitle() + '|' + box->text();
    clickLater(box->button(button));
    return true;
  };
}

template <class W>
W* child(QWidget* parent, const char* name) {
  W* w = parent->findChild<W*>(QString::fromLatin1(name));
  if (!w) qWarning("no control %s", name);
  return w;
}

}  // namespace quillon::test
