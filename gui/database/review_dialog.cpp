#include "database/review_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "database/dan_editor.h"

namespace quillon::gui {

ReviewDialog::ReviewDialog(const Review& review, std::function<void(int)> open, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("reviewDialog"));
  setWindowTitle(QString::fromStdString(review.caption));
  lines_ = new QListWidget;
  lines_->setObjectName(QStringLiteral("reviewLines"));
  lines_->setAccessibleName(QStringLiteral("Найденное"));
  lines_->setUniformItemSizes(true);
  for (const ReviewLine& line : review.lines) {
    auto* item = new QListWidgetItem(QString::fromStdString(line.text), lines_);
    item->setData(Qt::UserRole, line.element);
    // A line about an element the other file alone holds opens nothing: it is shown greyed.
    if (line.element < 0) item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
  }
  if (lines_->count() > 0) lines_->setCurrentRow(0);
  connect(lines_, &QListWidget::itemActivated, this, [open = std::move(open)](QListWidgetItem* item) {
    open(item->data(Qt::UserRole).toInt());
  });

  auto* buttons = new QDialogButtonBox;
  QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("reviewClose"));
  close->setAutoDefault(false);  // Enter on a line opens it; it must not close the window
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lines_, 1);
  layout->addWidget(buttons);
  resize(760, 460);  // within a 1024x768 screen, with the editor visible behind
}

}  // namespace quillon::gui
