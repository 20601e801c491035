/*
 * Shows the journals of unsaved changes as a list and collects one decision for each. The decision
 * buttons lead to decide(), which records the choice, writes it into the last column and moves to
 * a line still open, or closes the window when none is left. List rows, choices_ and decided_
 * share one index, so the rows must stay in the order of the lines given. The caller runs the
 * dialog first and reads choices() afterwards.
 */
#include "gui/app/recovery_window.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace quillon::gui {
namespace {

// Later leaves the switch for the final return, so the function yields a text on every path.
QString decisionText(RecoveryChoice c) {
  switch (c) {
    case RecoveryChoice::Restore: return QStringLiteral("восстановить");
    case RecoveryChoice::Discard: return QStringLiteral("не восстанавливать");
    case RecoveryChoice::Later: break;
  }
  return QStringLiteral("позже");
}

}  // namespace

// Two vectors are needed because Later is both the starting value and a possible decision: only
// decided_ tells a line put off by the user from one not yet touched.
RecoveryWindow::RecoveryWindow(const std::vector<JournalLine>& lines, QWidget* parent)
    : QDialog(parent), choices_(lines.size(), RecoveryChoice::Later), decided_(lines.size(), false) {
  setWindowTitle(QStringLiteral("Восстановление изменений"));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      QStringLiteral("Работа с этими файлами прервалась, и изменения не были сохранены. Выберите, что с ними "
                     "сделать: файлы на диске не изменятся, пока вы их не сохраните."),
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* caption = new QLabel(QStringLiteral("&Файлы с несохранёнными изменениями:"), this);
  layout->addWidget(caption);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("journals"));
  caption->setBuddy(list_);
  list_->setAccessibleName(QStringLiteral("Файлы с несохранёнными изменениями"));
  list_->setHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Прервано"), QStringLiteral("Изменения"),
                          QStringLiteral("Решение")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (const JournalLine& l : lines) {
    auto* item = new QTreeWidgetItem(list_, {QString::fromStdString(l.file), QString::fromStdString(l.when),
                                             QString::fromStdString(l.changes), QString()});
    // The columns have set widths that can cut long texts, so the full text is in the tooltip. The
    // decision column is still empty here.
    for (int c = 0; c < 3; ++c) item->setToolTip(c, item->text(c));
  }
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 340);
  list_->setColumnWidth(1, 130);
  list_->setColumnWidth(2, 240);
  list_->setColumnWidth(3, 130);
  layout->addWidget(list_, 1);

  auto* buttons = new QGridLayout;
  const auto add = [&](int row, int column, const QString& text, RecoveryChoice c, bool all) {
    auto* b = new QPushButton(text, this);
    // The choice and the scope are captured by value, since the click comes after this constructor
    // has returned.
    connect(b, &QPushButton::clicked, this, [this, c, all] { decide(c, all); });
    buttons->addWidget(b, row, column);
    return b;
  };
  buttons->addWidget(new QLabel(QStringLiteral("Выбранные:"), this), 0, 0);
  QPushButton* restore = add(0, 1, QStringLiteral("&Восстановить"), RecoveryChoice::Restore, false);
  add(0, 2, QStringLiteral("&Не восстанавливать"), RecoveryChoice::Discard, false);
  add(0, 3, QStringLiteral("&Позже"), RecoveryChoice::Later, false);
  buttons->addWidget(new QLabel(QStringLiteral("Все:"), this), 1, 0);
  add(1, 1, QStringLiteral("Восстановить вс&е"), RecoveryChoice::Restore, true);
  add(1, 2, QStringLiteral("Не восстанавливать ни &один"), RecoveryChoice::Discard, true);
  add(1, 3, QStringLiteral("Позже в&се"), RecoveryChoice::Later, true);
  auto* done = new QPushButton(QStringLiteral("&Готово"), this);
  done->setToolTip(QStringLiteral("Нерешённые — позже"));
  // Accepting with lines still open is allowed; they keep the Later they started with.
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(done, 1, 5);
  // The empty column takes the spare width and pushes the last button to the right edge.
  buttons->setColumnStretch(4, 1);
  layout->addLayout(buttons);
  restore->setDefault(true);

  if (list_->topLevelItemCount() > 0) {
    list_->setCurrentItem(list_->topLevelItem(0));
    list_->topLevelItem(0)->setSelected(true);
  }
  list_->setFocus();
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  const QSize room = screen ? screen->availableGeometry().size() : QSize(1024, 768);
  // One line is given the height of 3 rows, 220 + 66 = 286 pixels, and twenty lines that of 14,
  // 220 + 308 = 528. A low screen lowers this further, and the list scrolls.
  const int rows = std::clamp(static_cast<int>(lines.size()), 3, 14);
  resize(std::min(900, room.width() - 40), std::min(220 + rows * 22, room.height() - 80));
}

std::vector<RecoveryChoice> RecoveryWindow::choices() const {
  // Decisions already made are dropped too if the window was not accepted.
  if (result() != QDialog::Accepted) return std::vector<RecoveryChoice>(choices_.size(), RecoveryChoice::Later);
  return choices_;
}

void RecoveryWindow::decide(RecoveryChoice choice, bool all) {
  // Ends as the lowest row decided in this call, or -1 if no row was selected.
  int last = -1;
  for (int row = 0; row < list_->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (!all && !item->isSelected()) continue;
    choices_[row] = choice;
    decided_[row] = true;
    item->setText(3, decisionText(choice));
    last = row;
  }
  const auto open = std::find(decided_.begin(), decided_.end(), false);
  // Checked before last, so with an empty list any decision button closes the window.
  if (open == decided_.end()) return accept();
  if (last < 0) return;
  // On to the next line left undecided, after those just decided if there is one.
  int next = static_cast<int>(open - decided_.begin());
  // With rows 0 and 2 open, deciding row 1 moves on to row 2. If only row 0 is open after deciding
  // row 3, the loop finds nothing and next stays at the first open row, 0.
  for (int row = last + 1; row < static_cast<int>(decided_.size()); ++row)
    if (!decided_[row]) {
      next = row;
      break;
    }
  list_->clearSelection();
  list_->setCurrentItem(list_->topLevelItem(next));
  list_->topLevelItem(next)->setSelected(true);
  list_->setFocus();
}

}  // namespace quillon::gui
