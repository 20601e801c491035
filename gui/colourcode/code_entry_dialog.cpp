/*
 * Builds the entry dialog of a colour-code family from its form and draws the part pictures beside
 * the radio buttons. registerCodeEntryDialogs() ties each family's form id to a factory; the
 * constructor then turns the form's controls into widgets held by controls_, through which load()
 * and store() exchange values with the model. The pictures are painted, not loaded:
 * markedPartPicture() works from the name and the number of bands, so the same pair gives the same
 * drawing each time.
 */
#include "gui/colourcode/code_entry_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <charconv>

#include "core/colourcode/code_editor.h"
#include "core/ui/form.h"
#include "gui/ui/qt_ui.h"

namespace quillon::gui {
namespace {

// The nine band colours, in the combos' order.
const std::array<QColor, 9> kBandColours = {
    QColor(20, 70, 200),   QColor(135, 135, 135), QColor(240, 210, 0),
    QColor(246, 246, 246), QColor(0, 150, 60),    QColor(25, 25, 25),
    QColor(240, 130, 0),   QColor(210, 25, 25),   QColor(110, 190, 240)};

// Body tones: clear orange glass, dark glass, black epoxy, pale blue glass.
const std::array<QColor, 4> kBodyColours = {QColor(235, 160, 90), QColor(150, 60, 40), QColor(45, 45, 50),
                                            QColor(170, 200, 215)};

// Core names the pictures "<dialog>-<row>-<column>"; any other name still gets a stable drawing.
struct Variant {
  unsigned row, column, seed;
};

// Starts from a hash of the name (FNV-1a, relying on unsigned wrap-around) and replaces row and
// column when two numbers follow the last two dashes. "134-2-1" has those dashes at 3 and 5, which
// gives row 2 and column 1.
Variant variantOf(std::string_view name) {
  unsigned seed = 2166136261u;
  for (const char ch : name) seed = (seed ^ static_cast<unsigned char>(ch)) * 16777619u;
  Variant v{seed % 4, (seed / 4) % 3, seed};
  const size_t last = name.rfind('-');
  // A dash at position 0 must stop here: last - 1 would wrap to npos, and the second search would
  // find the same dash again.
  if (last == std::string_view::npos || last == 0) return v;
  const size_t before = name.rfind('-', last - 1);
  if (before == std::string_view::npos) return v;
  unsigned row = 0, column = 0;
  const char* begin = name.data();
  // Both numbers must parse before either is used, so an empty or overflowing part leaves the
  // hashed values in place.
  if (std::from_chars(begin + before + 1, begin + last, row).ec == std::errc() &&
      std::from_chars(begin + last + 1, begin + name.size(), column).ec == std::errc()) {
    v.row = row;
    v.column = column;
  }
  return v;
}

QLinearGradient cylinderShade(const QRectF& r, const QColor& c) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0.0, c.darker(130));
  g.setColorAt(0.3, c.lighter(135));
  g.setColorAt(0.55, c);
  g.setColorAt(1.0, c.darker(170));
  return g;
}

}  // namespace

QPixmap markedPartPicture(std::string_view name, int bands) {
  const Variant v = variantOf(name);
  constexpr int kWidth = 84, kHeight = 34;
  QPixmap pm(kWidth, kHeight);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);

  // Longer and slimmer bodies down the rows, another material in each group column.
  const qreal length = 40 + 4 * (v.row % 4);
  const qreal thickness = 16 - 2 * (v.row % 2);
  // Row 2 gives a body of 48 x 16, centred with its left edge at 18 and its top at 9.
  const QRectF body((kWidth - length) / 2, (kHeight - thickness) / 2, length, thickness);

  p.setPen(QPen(QColor(150, 150, 150), 2, Qt::SolidLine, Qt::RoundCap));
  // The leads end 2 pixels inside the body, which is painted over them, so no gap shows at the
  // rounded ends.
  p.drawLine(QPointF(3, kHeight / 2.0), QPointF(body.left() + 2, kHeight / 2.0));
  p.drawLine(QPointF(body.right() - 2, kHeight / 2.0), QPointF(kWidth - 3, kHeight / 2.0));

  const QColor bodyColour = kBodyColours[(v.column + (v.seed >> 8)) % kBodyColours.size()];
  const qreal radius = thickness / 2.5;
  p.setPen(QPen(bodyColour.darker(200), 1));
  p.setBrush(cylinderShade(body, bodyColour));
  p.drawRoundedRect(body, radius, radius);

  // Bands: packed at the cathode end, spread along the body, or one wide ring and narrow ones.
  p.save();
  QPainterPath clip;
  clip.addRoundedRect(body, radius, radius);
  // The bands are plain rectangles; the clip cuts them to the rounded outline, and restore() lifts
  // it before the glint.
  p.setClipPath(clip);
  p.setPen(Qt::NoPen);
  const qreal narrow = length / 10;
  for (int i = 0; i < bands; ++i) {
    qreal x = 0, w = narrow;
    // With three bands, row 1 and column 0 (length 44, narrow 4.4) land in case 1, with centres at
    // 11, 22 and 33 from the left edge. Column 1 takes the default: a ring 8.8 wide at 1.76 from
    // the left, then narrow ones starting 15.84 and 7.92 before the right edge.
    switch ((v.row + v.column) % 3) {
      case 0: x = body.left() + narrow * (0.6 + 1.6 * i); break;
      case 1: x = body.left() + length * (i + 1) / (bands + 1) - narrow / 2; break;
      default:
        w = i == 0 ? narrow * 2 : narrow;
        x = i == 0 ? body.left() + narrow * 0.4 : body.right() - narrow * (1.8 * (bands - i));
    }
    // The step of 4 through nine colours keeps up to three bands distinct: their offsets are 0, 4
    // and 8.
    const QColor c = kBandColours[(v.row * 3 + v.column * 5 + i * 4 + (v.seed >> 16)) % kBandColours.size()];
    p.setBrush(cylinderShade(QRectF(x, body.top(), w, body.height()), c));
    p.drawRect(QRectF(x, body.top(), w, body.height()));
  }
  p.restore();

  // A glint along the top of the glass.
  p.setPen(QPen(QColor(255, 255, 255, 140), 1.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(body.left() + radius, body.top() + thickness * 0.28),
             QPointF(body.right() - radius, body.top() + thickness * 0.28));
  return pm;
}

CodeEntryDialog::CodeEntryDialog(DialogModel& model, const CodeFamily& family, QWidget* parent)
    : ModelDialog(model, parent) {
  using T = ControlDecl::Type;
  const auto& controls = model.form().controls;

  auto* fields = new QFormLayout;
  const ControlDecl* firstRadio = nullptr;
  int radioCount = 0;
  for (const ControlDecl& c : controls) {
    if (c.type == T::Radio) {
      // Points into the form's own list. addRadioGroup() gets this pointer and a count, so the
      // radios have to stand next to each other there.
      if (!firstRadio) firstRadio = &c;
      ++radioCount;
    } else {
      fields->addRow(QString::fromStdString(c.label), controls_.addField(c));
    }
  }

  auto* look = new QGroupBox(QStringLiteral("Вид"));
  auto* lookLayout = new QVBoxLayout(look);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  lookLayout->addLayout(grid);

  size_t columns = 0;
  for (const auto& row : family.pictures) columns = std::max(columns, row.size());
  for (size_t c = 0; c < columns; ++c) {
    auto* header = new QLabel(QStringLiteral("Группа %1").arg(c + 1));
    header->setAlignment(Qt::AlignCenter);
    grid->addWidget(header, 0, static_cast<int>(c) + 1);
  }

  const int bands = family.hasBand3 ? 3 : 2;
  if (firstRadio) {
    QButtonGroup* group = controls_.addRadioGroup(firstRadio, radioCount, this);
    // Buttons without pictures line up along the bottom of the box.
    auto* rest = new QGridLayout;
    int restCount = 0;
    for (int i = 0; i < radioCount; ++i) {
      QAbstractButton* button = group->button(i);
      if (static_cast<size_t>(i) >= family.pictures.size()) {
        rest->addWidget(button, restCount / 4, restCount % 4);
        ++restCount;
        continue;
      }
      grid->addWidget(button, i + 1, 0);
      const auto& names = family.pictures[static_cast<size_t>(i)];
      for (size_t c = 0; c < names.size(); ++c) {
        // An empty name leaves its cell blank, and later pictures keep their column.
        if (names[c].empty()) continue;
        auto* picture = new QLabel;
        picture->setPixmap(markedPartPicture(names[c], bands));
        picture->setAlignment(Qt::AlignCenter);
        picture->setAccessibleName(QString::fromStdString(names[c]));
        grid->addWidget(picture, i + 1, static_cast<int>(c) + 1);
      }
    }
    if (restCount > 0) lookLayout->addLayout(rest);
  }

  auto* body = new QHBoxLayout;
  body->addLayout(fields);
  body->addWidget(look);
  fields->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* top = new QVBoxLayout(this);
  top->addLayout(body);
  addOkCancel(top);
  top->setSizeConstraint(QLayout::SetFixedSize);
}

void CodeEntryDialog::load() { controls_.load(model()); }

void CodeEntryDialog::store() { controls_.store(model()); }

void registerCodeEntryDialogs(QtUi& ui) {
  for (const CodeFamily& family : codeFamilies()) {
    // The factory keeps a reference to the family, so the objects behind codeFamilies() must
    // outlive the registration.
    ui.registerDialog(family.form.id, [&family](DialogModel& model, QWidget* parent) -> ModelDialog* {
      return new CodeEntryDialog(model, family, parent);
    });
  }
}

}  // namespace quillon::gui
