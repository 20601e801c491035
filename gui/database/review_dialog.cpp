/*
 * Lists the lines of a Review, either as findings to open or as a preview to accept or reject.
 * Both constructors go through build(), where the preview flag picks the buttons. ReviewModel
 * reads the lines from the caller's Review without copying them, so that object must stay alive
 * and unchanged while the window exists. A preview may carry a second Review; its check box swaps
 * the list between two models, and the caller reads the final state through optionChosen(). The
 * window itself changes no data.
 */
#include "gui/database/review_dialog.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/database/dan_editor.h"
#include "gui/ui/dialog_conduct.h"
#include "gui/ui/help.h"

namespace quillon::gui {
namespace {

// A model over the lines, not an item each: a check of a large database can find a line per element.
class ReviewModel final : public QAbstractListModel {
 public:
  // A model has no palette of its own, so the grey colour is handed in. It is taken once and does
  // not follow a later palette change.
  ReviewModel(const Review& review, QColor none, QObject* parent)
      : QAbstractListModel(parent), review_(review), none_(none) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    // A valid parent asks for the children of a line, and a flat list has none.
    return parent.isValid() ? 0 : static_cast<int>(review_.lines.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ReviewLine& line = review_.lines[static_cast<size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole: return QString::fromStdString(line.text);
      case Qt::UserRole: return line.element;
      // A line about an element only the other file holds opens nothing: it is shown greyed.
      case Qt::ForegroundRole: return line.element < 0 ? QVariant(none_) : QVariant();
      default: return {};
    }
  }

 private:
  const Review& review_;
  QColor none_;
};

}  // namespace

ReviewDialog::ReviewDialog(const Review& review, std::function<void(int)> open, QWidget* parent) : QDialog(parent) {
  build(review, false, std::move(open), Preview{});
}

// The Preview is passed by value, but the Review behind withOption is not copied: it must outlive
// the window just as `review` must.
ReviewDialog::ReviewDialog(const Review& review, Preview more, QWidget* parent) : QDialog(parent) {
  build(review, true, {}, more);
}

// option_ stays null in a list of findings and in a preview without a second list, and the answer
// is then false. It can still be asked after exec() returns, as the check box lives as long as the
// dialog.
bool ReviewDialog::optionChosen() const { return option_ && option_->isChecked(); }

void ReviewDialog::build(const Review& review, bool preview, std::function<void(int)> open, const Preview& more) {
  setObjectName(QStringLiteral("reviewDialog"));
  setHelpSection(this, "check-and-compare");
  setWindowTitle(QString::fromStdString(review.caption));
  lines_ = new QListView;
  lines_->setObjectName(QStringLiteral("reviewLines"));
  lines_->setAccessibleName(preview ? QStringLiteral("Изменения") : QStringLiteral("Найденное"));
  // Lets the view measure one line and use that size for all, instead of fetching the text of each
  // line to lay out a long list.
  lines_->setUniformItemSizes(true);
  lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // setModel() does not take ownership, so the model is made a child of the view and goes with it.
  lines_->setModel(new ReviewModel(review, palette().color(QPalette::Disabled, QPalette::Text), lines_));
  if (!review.lines.empty()) lines_->setCurrentIndex(lines_->model()->index(0, 0));
  // A preview passes an empty function, so activating a line there does nothing. Otherwise the
  // callback also gets the negative element of a greyed line and has to deal with it itself.
  if (open)
    connect(lines_, &QListView::activated, this,
            [open = std::move(open)](const QModelIndex& index) { open(index.data(Qt::UserRole).toInt()); });

  auto* buttons = new QDialogButtonBox;
  if (preview) {
    QPushButton* apply = buttons->addButton(QStringLiteral("&Применить"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("reviewApply"));
    apply->setAutoDefault(false);  // Enter in the list must not apply what is still being read
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("reviewCancel"));
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  } else {
    // With the reject role it closes through the same rejected connection as the preview's cancel
    // button; this form has no way to accept.
    QPushButton* close = buttons->addButton(QStringLiteral("&Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("reviewClose"));
    close->setAutoDefault(false);  // Enter on a line opens it; it must not close the window
  }
  QPushButton* help = buttons->addButton(QStringLiteral("Справка"), QDialogButtonBox::HelpRole);
  help->setObjectName(QStringLiteral("reviewHelp"));
  help->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { openManual(this); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lines_, 1);
  // The pointer decides whether the box appears; an option text alone does not bring it up.
  if (preview && more.withOption) {
    option_ = new QCheckBox(more.option);
    option_->setObjectName(QStringLiteral("reviewOption"));
    // Both models exist from the start and belong to the view, so swapping them deletes neither
    // and the box can be toggled any number of times.
    auto* with = new ReviewModel(*more.withOption, palette().color(QPalette::Disabled, QPalette::Text), lines_);
    QAbstractItemModel* without = lines_->model();
    const Review* other = more.withOption;
    // `more` is gone once the constructor returns, so the handler keeps the pointer taken from it.
    // `review` refers to the caller's object, not to a local.
    connect(option_, &QCheckBox::toggled, this, [this, with, without, other, &review](bool on) {
      lines_->setModel(on ? static_cast<QAbstractItemModel*>(with) : without);
      setWindowTitle(QString::fromStdString((on ? *other : review).caption));
      // Setting a model drops the current line, so the first one is made current again for the
      // keyboard; an empty list has none to take.
      if (lines_->model()->rowCount() > 0) lines_->setCurrentIndex(lines_->model()->index(0, 0));
    });
    layout->addWidget(option_);
  }
  layout->addWidget(buttons);
  // Enter, F1 and the Alt letters under either layout, as every dialog has them.
  adoptDialogConduct(this);
  resize(760, 460);  // within a 1024x768 screen, with the editor visible behind
}

}  // namespace quillon::gui
