/*
 * Paints the start page from a few cached pixmaps and turns mouse, keyboard and dropped files into
 * signals. Each button exists twice: as a painted arrow whose state the mouse handlers keep in
 * buttons_, and as an invisible KeyButton over it that takes the focus and the keys. Both ways end
 * in the same three request signals. The handlers only change states and ask for a repaint;
 * paintEvent() then draws the whole page on a canvas and copies it to the window.
 */
#include "gui/app/start_page.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>

namespace quillon::gui {
namespace {

constexpr int kCanvasWidth = 800, kCanvasHeight = 600;
const QColor kBackground(0, 0, 190);
const QColor kBand(0, 51, 153);

// The page's fonts are given by cell height (ascent + descent), as the handbook's start page always was;
// Qt sizes fonts by em, so the pixel size is adjusted until the cell height matches.
QFont cellFont(int cellHeight, bool underline = false) {
  QFont f;
  f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  f.setWeight(QFont::Bold);
  f.setUnderline(underline);
  f.setPixelSize(cellHeight);
  // Each pass corrects the size by the error measured: if 22 pixels give a cell of 25, the next
  // try is 22 + 22 - 25 = 19. Rounding may keep the height from ever matching, so the passes are
  // limited to four.
  for (int i = 0; i < 4; ++i) {
    const int cell = QFontMetrics(f).height();
    if (cell == cellHeight || cell <= 0) break;
    // A pixel size must be above zero, which a large correction could break.
    f.setPixelSize(std::max(1, f.pixelSize() + cellHeight - cell));
  }
  return f;
}

// Draws nothing itself: the page paints the arrow, and a frame around it while this has the focus.
class KeyButton final : public QAbstractButton {
 public:
  KeyButton(const QString& name, QWidget* page) : QAbstractButton(page) {
    setText(name);
    setAccessibleName(name);
    // The button is reached by Tab alone, and mouse events pass through it to the page, whose
    // handlers keep the arrow's state.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
  void keyPressEvent(QKeyEvent* e) override {
    // The base class presses the button on Space; Return and Enter are added here. animateClick()
    // ends in the same clicked signal.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      animateClick();
      return;
    }
    QAbstractButton::keyPressEvent(e);
  }
  // Tab moves the focus without focus events while the window is not active (no window manager).
  bool event(QEvent* e) override {
    // The base class goes first, so that a focus moved by the key is already in place when the
    // page is asked to repaint.
    const bool done = QAbstractButton::event(e);
    if (e->type() == QEvent::KeyPress) parentWidget()->update();
    return done;
  }
  void focusInEvent(QFocusEvent* e) override {
    QAbstractButton::focusInEvent(e);
    parentWidget()->update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QAbstractButton::focusOutEvent(e);
    parentWidget()->update();
  }
};

// A light and a dark column side by side look like a groove. Together they cover the whole pixmap,
// so it needs no clearing first.
QPixmap paintRule() {
  QPixmap pm(2, 400);
  QPainter p(&pm);
  p.fillRect(0, 0, 1, 400, QColor(120, 140, 235));
  p.fillRect(1, 0, 1, 400, QColor(0, 0, 110));
  return pm;
}

QPixmap paintArrow(StartPage::ButtonState state) {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const bool pressed = state == StartPage::ButtonState::Pressed;
  p.setPen(QPen(pressed ? QColor(120, 120, 120) : QColor(255, 255, 255), 1));
  p.setBrush(pressed ? QColor(200, 200, 200) : QColor(235, 235, 235));
  // A pen one pixel wide is centred on its path, so starting at 0.5 with a side of 23 puts the
  // outline exactly on the outer pixels of the 24 x 24 image.
  p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4, 4);

  // These are the normal colours; the two lines below replace them for the other states.
  QColor fill(0, 165, 0), edge(0, 100, 0);
  if (pressed) fill = QColor(0, 105, 0), edge = QColor(0, 60, 0);
  if (state == StartPage::ButtonState::Hover) fill = QColor(95, 225, 95), edge = QColor(0, 140, 0);
  const double shift = pressed ? 1 : 0;  // a pressed face sinks a pixel
  QPainterPath arrow;
  arrow.moveTo(4 + shift, 9 + shift);
  arrow.lineTo(12 + shift, 9 + shift);
  arrow.lineTo(12 + shift, 4 + shift);
  arrow.lineTo(20 + shift, 12 + shift);
  arrow.lineTo(12 + shift, 20 + shift);
  arrow.lineTo(12 + shift, 15 + shift);
  arrow.lineTo(4 + shift, 15 + shift);
  arrow.closeSubpath();
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawPath(arrow);
  return pm;
}

}  // namespace

// Painted anew at each call, for the start page, the window icon and the about box. The gradient
// covers every pixel, so no clearing is needed.
QPixmap paintLogo() {
  QPixmap pm(132, 112);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 112);
  sky.setColorAt(0, QColor(255, 255, 255));
  sky.setColorAt(1, QColor(170, 195, 240));
  p.fillRect(pm.rect(), sky);
  p.setPen(QPen(QColor(0, 51, 153), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(1, 1, 130, 110));

  // A chip with its pins: the parts the handbook describes.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 150, 160));
  // Six pins 13 pixels apart start at x = 30 to 95. They are drawn before the body, which spans y
  // = 22 to 72 and covers their inner ends.
  for (int i = 0; i < 6; ++i) {
    p.drawRect(QRectF(30 + i * 13, 14, 5, 10));
    p.drawRect(QRectF(30 + i * 13, 70, 5, 10));
  }
  p.setBrush(QColor(35, 35, 50));
  p.drawRoundedRect(QRectF(22, 22, 88, 50), 4, 4);
  p.setBrush(QColor(90, 90, 110));
  p.drawEllipse(QRectF(27, 58, 8, 8));

  QFont q = cellFont(44);
  p.setFont(q);
  p.setPen(QColor(255, 255, 255));
  p.drawText(QRectF(22, 22, 88, 50), Qt::AlignCenter, QStringLiteral("Q"));

  // A zener diode symbol under the chip.
  p.setPen(QPen(QColor(0, 51, 153), 2));
  p.drawLine(QPointF(34, 96), QPointF(98, 96));
  QPainterPath tri;
  tri.moveTo(58, 88);
  tri.lineTo(58, 104);
  tri.lineTo(72, 96);
  tri.closeSubpath();
  p.setBrush(QColor(0, 51, 153));
  p.drawPath(tri);
  p.drawLine(QPointF(72, 88), QPointF(72, 104));
  p.drawLine(QPointF(72, 88), QPointF(76, 86));
  p.drawLine(QPointF(72, 104), QPointF(68, 106));
  return pm;
}

// The pixmaps are painted when the page is constructed and not as globals, because a QPixmap needs
// a running GUI application.
struct StartPage::Images {
  QPixmap logo = paintLogo();
  QPixmap rule = paintRule();
  // Normal, Pressed, Hover: indexed by ButtonState - 1.
  std::array<QPixmap, 3> button{paintArrow(ButtonState::Normal), paintArrow(ButtonState::Pressed),
                                paintArrow(ButtonState::Hover)};
  QPixmap canvas;
};

StartPage::StartPage(QWidget* parent) : QWidget(parent), images_(std::make_unique<Images>()) {
  setObjectName(QStringLiteral("startPage"));
  // Without tracking, move events come only while a mouse button is held, and no arrow would light
  // up under the pointer.
  setMouseTracking(true);
  setAcceptDrops(true);
  // Qt no longer clears the background, so paintEvent() has to cover every pixel of the widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  images_->canvas = QPixmap(kCanvasWidth, kCanvasHeight);
  images_->canvas.fill(Qt::white);
  const QString names[] = {QStringLiteral("1. Редактор базы данных"), QStringLiteral("2. Редактор базы кодировок"),
                           QStringLiteral("3. Прайс лист")};
  // names, requests, keys_ and buttons_ share one index; an entry moved in one has to be moved in
  // all.
  void (StartPage::*const requests[])() = {&StartPage::databaseEditorRequested, &StartPage::colourCodeEditorRequested,
                                           &StartPage::priceListRequested};
  for (size_t i = 0; i < keys_.size(); ++i) {
    keys_[i] = new KeyButton(names[i], this);
    keys_[i]->setObjectName(QStringLiteral("startButton%1").arg(i + 1));
    // Laid exactly over the painted arrow. The three images have the same size, so the first
    // serves for measuring.
    keys_[i]->setGeometry(buttons_[i].left, buttons_[i].top, images_->button[0].width(), images_->button[0].height());
    connect(keys_[i], &QAbstractButton::clicked, this, requests[i]);
  }
}

// Defined here, where Images is a complete type, as the unique_ptr needs that to delete it.
StartPage::~StartPage() = default;

bool StartPage::inside(const Button& b, const QPoint& pt) const {
  // Strict on every side: the edge pixels of a button do not belong to it.
  const QSize size = images_->button[0].size();
  // With left = 100 and an image 24 pixels wide, x counts from 101 to 123.
  return b.left < pt.x() && pt.x() < b.left + size.width() && b.top < pt.y() && pt.y() < b.top + size.height();
}

void StartPage::drawPage(QPainter& p) const {
  const QFont f60 = cellFont(60), f36 = cellFont(36, true), f22 = cellFont(22), fDefault = cellFont(16);
  p.setPen(Qt::white);
  p.setBackgroundMode(Qt::TransparentMode);
  // (x, y) is the top of the text cell.
  const auto text = [&p](const QFont& f, int x, int y, const QString& s) {
    p.setFont(f);
    // drawText() takes the baseline, so the ascent is added to the top of the cell.
    p.drawText(x, y + QFontMetrics(f).ascent(), s);
  };
  const auto height = [](const QFont& f) { return QFontMetrics(f).height(); };

  p.drawPixmap(45, 100, images_->logo);
  // A QRect built from two points includes both corners, so this band is 800 x 50 pixels.
  p.fillRect(QRect(QPoint(0, 0), QPoint(799, 49)), kBand);
  text(f22, 0, 10, QStringLiteral("СТАРТОВАЯ СТРАНИЦА"));
  p.fillRect(QRect(QPoint(0, 520), QPoint(799, 599)), kBand);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const Button& b = buttons_[i];
    p.drawPixmap(b.left, b.top, images_->button[static_cast<int>(b.state) - 1]);
    // focusWidget() is compared, as hasFocus() would be false while the window is not active.
    if (keys_[i] && keys_[i] == focusWidget()) {
      p.setPen(QPen(Qt::white, 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      // The outline of drawRect() reaches one pixel beyond the given size. With 3 before and 5
      // more in size, two pixels stay free between arrow and frame on every side.
      p.drawRect(b.left - 3, b.top - 3, images_->button[0].width() + 5, images_->button[0].height() + 5);
    }
  }
  p.drawPixmap(250, 70, images_->rule);

  int y = 240;
  text(f60, 10, y, QStringLiteral("Quillon"));
  // Each line moves down by the measured height, so the lines do not overlap when a substitute
  // font misses its cell height.
  y += height(f60);
  text(f36, 90, y, QStringLiteral(QUILLON_VERSION));
  y += height(f36) + 20;
  text(f22, 50, y, QStringLiteral("редактор базы"));
  y += height(f22);
  text(f22, 10, y, QStringLiteral("данных для программы"));
  y += height(f22);
  text(f22, 40, y, QStringLiteral("Tessera 20.2"));
  y += height(f22);
  text(f22, 80, y, QStringLiteral("и выше"));

  text(f36, 260, 70, QStringLiteral("ДОСТУПНЫЕ ФУНКЦИИ"));
  // If the fonts meet their heights exactly, the captions start at 70 + 108 = 178, then 258 and
  // 338. The arrows take their places from buttons_, so both must be changed together.
  y = 70 + 3 * height(f36);
  text(fDefault, 270, y, QStringLiteral("1. Редактор базы данных"));
  y += 5 * height(fDefault);
  text(fDefault, 270, y, QStringLiteral("2. Редактор базы кодировок"));
  y += 5 * height(fDefault);
  text(fDefault, 270, y, QStringLiteral("3. Прайс лист"));
}

void StartPage::paintEvent(QPaintEvent*) {
  QPixmap& canvas = images_->canvas;
  {
    // The inner block ends this painter before the canvas is used as a source for the window.
    QPainter p(&canvas);
    p.fillRect(0, 0, kCanvasWidth, kCanvasHeight, kBackground);
    drawPage(p);
  }
  QPainter window(this);
  const int w = std::min(width(), kCanvasWidth), h = std::min(height(), kCanvasHeight);
  window.drawPixmap(0, 0, canvas, 0, 0, w, h);
  // A widget of 1000 x 700 gets a strip of 200 x 700 on the right and one of 800 x 100 below,
  // which do not overlap.
  if (width() > w) window.fillRect(w, 0, width() - w, height(), Qt::white);
  if (height() > h) window.fillRect(0, h, w, height() - h, Qt::white);
}

void StartPage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  for (Button& b : buttons_) {
    if (b.state == ButtonState::Pressed) continue;  // stays pressed until the release
    b.state = inside(b, pt) ? ButtonState::Hover : ButtonState::Normal;
  }
  update();
  QWidget::mouseMoveEvent(event);
}

void StartPage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint pt = event->position().toPoint();
    for (Button& b : buttons_)
      if (inside(b, pt)) b.state = ButtonState::Pressed;
    update();
  }
  QWidget::mousePressEvent(event);
}

void StartPage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Only the release point counts: a press elsewhere and a release on a button opens its editor.
    const QPoint pt = event->position().toPoint();
    for (Button& b : buttons_) b.state = ButtonState::Normal;
    // Painted at once and not queued, because a signal below may run a modal editor and return
    // only after it has closed.
    repaint();
    if (inside(buttons_[0], pt)) emit databaseEditorRequested();
    if (inside(buttons_[1], pt)) emit colourCodeEditorRequested();
    if (inside(buttons_[2], pt)) emit priceListRequested();
    update();
  }
  QWidget::mouseReleaseEvent(event);
}

void StartPage::leaveEvent(QEvent* event) {
  // The pointer left the window: no button is under it any more.
  for (Button& b : buttons_)
    if (b.state == ButtonState::Hover) b.state = ButtonState::Normal;
  // A pressed arrow is left as it is, since its state ends with the release of the button.
  update();
  QWidget::leaveEvent(event);
}

void StartPage::dragEnterEvent(QDragEnterEvent* event) {
  const auto urls = event->mimeData()->urls();
  // Only the first item is looked at, here and in the drop; unless the drag is accepted here, no
  // drop event follows.
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void StartPage::dropEvent(QDropEvent* event) {
  const auto urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  // The editor runs modally; let the drop finish first so the source is not left waiting.
  const QString path = urls.first().toLocalFile();
  // The path is copied into the lambda, as the event and its data are gone by then. With the page
  // as context, the call is dropped if the page is destroyed first.
  QTimer::singleShot(0, this, [this, path] { emit fileDropped(path); });
}

}  // namespace quillon::gui
