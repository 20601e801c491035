#pragma once
// The start page: an 800 x 600 canvas with the title band, the program's name and three image buttons.
#include <QWidget>
#include <array>
#include <memory>

class QAbstractButton;
class QPixmap;

namespace quillon::gui {

class StartPage final : public QWidget {
  Q_OBJECT
 public:
  enum class ButtonState { Normal = 1, Pressed = 2, Hover = 3 };

  explicit StartPage(QWidget* parent = nullptr);
  ~StartPage() override;

  ButtonState buttonState(int button) const { return buttons_[button].state; }

 signals:
  void databaseEditorRequested();
  void colourCodeEditorRequested();
  void priceListRequested();
  void fileDropped(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Button {
    int left, top;
    ButtonState state = ButtonState::Normal;
  };
  struct Images;

  bool inside(const Button& b, const QPoint& p) const;
  void drawPage(QPainter& p) const;

  std::unique_ptr<Images> images_;
  std::array<Button, 3> buttons_{{{490, 175}, {490, 255}, {490, 335}}};
  // The painted buttons as the keyboard and screen readers reach them: focusable, named, pressed by
  // Enter or Space; the mouse goes through them to the page.
  std::array<QAbstractButton*, 3> keys_{};
};

// The program's logo (132 x 112), also shown in the about box.
QPixmap paintLogo();

}  // namespace quillon::gui
