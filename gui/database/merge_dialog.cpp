/*
 * Shows the conflicts of a merge in a table and lets the user pick a side for one row, for the
 * rows of its record or for all. The choices are kept in merge_, not in the widgets: choose() and
 * undo() change merge_ and then call refresh(), which sets the last column, the counter and the
 * buttons from it. A row number is also the index into merge.lines(), so the table must keep the
 * order of the lines and must not be sorted. Accepting only closes the window with a result;
 * nothing here applies the merge.
 */
#include "gui/database/merge_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/database/dan_editor.h"
#include "core/review/merge.h"
#include "gui/ui/dialog_conduct.h"
#include "gui/ui/help.h"
#include "gui/ui/mnemonics.h"

namespace quillon::gui {
namespace {
// The order is the order on screen. The loops in the constructor count from 0 to kChosen, so the
// text columns must stay before it, and kColumns must stay last because it serves as the column
// count.
enum Column { kRecord, kField, kBase, kOurs, kTheirs, kChosen, kColumns };
}  // namespace

MergeDialog::MergeDialog(EditorMerge& merge, std::function<void(int)> open, QWidget* parent)
    : QDialog(parent), merge_(merge) {
  setObjectName(QStringLiteral("mergeDialog"));
  setHelpSection(this, "working-together");
  setWindowTitle(QString::fromStdString(merge.caption()));

  const auto& lines = merge.lines();
  table_ = new QTableWidget(static_cast<int>(lines.size()), kColumns);
  table_->setObjectName(QStringLiteral("mergeConflicts"));
  table_->setAccessibleName(QStringLiteral("Конфликты"));
  table_->setHorizontalHeaderLabels({QStringLiteral("Элемент"), QStringLiteral("Поле"), QStringLiteral("Общий предок"),
                                     QStringLiteral("Наше"), QStringLiteral("Их"), QStringLiteral("Выбрано")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setTabKeyNavigation(false);  // Tab leaves for the buttons
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  for (int row = 0; row < table_->rowCount(); ++row) {
    const EditorMerge::Line& l = lines[static_cast<size_t>(row)];
    const QString texts[] = {QString::fromStdString(l.record), QString::fromStdString(l.field),
                             QString::fromStdString(l.base), QString::fromStdString(l.ours),
                             QString::fromStdString(l.theirs)};
    for (int column = 0; column < kChosen; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      item->setToolTip(texts[column]);
      item->setData(Qt::UserRole, l.element);
      table_->setItem(row, column, item);
    }
    table_->setItem(row, kChosen, new QTableWidgetItem);
  }
  table_->resizeColumnsToContents();
  // Caps a wide column at 220 pixels: one fitted to 600 becomes 220, one of 90 stays 90. The
  // tooltip still gives the full text. kChosen is left out because the last section stretches.
  for (int column = 0; column < kChosen; ++column)
    table_->setColumnWidth(column, std::min(table_->columnWidth(column), 220));
  // Gives choose() a current row from the start; without one, its scopes 0 and 1 have nothing to
  // settle.
  if (table_->rowCount() > 0) table_->selectRow(0);
  connect(table_, &QTableWidget::activated, this, [open = std::move(open)](const QModelIndex& index) {
    open(index.data(Qt::UserRole).toInt());
  });

  auto* choices = new QGridLayout;
  // The grid place follows the meaning: row 0 takes ours, row 1 theirs, and the scope widens from
  // column 0 to column 2. The connection keeps its own copy of the handler, so a temporary lambda
  // is enough.
  const auto button = [this, choices](const char* name, const QString& text, int row, int column,
                                      const std::function<void()>& run) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);  // Enter on a line opens it
    connect(b, &QPushButton::clicked, this, run);
    choices->addWidget(b, row, column);
    return b;
  };
  button("mergeOurs", QStringLiteral("Взять наше"), 0, 0, [this] { choose(0, false); });
  button("mergeTheirs", QStringLiteral("Взять их"), 1, 0, [this] { choose(0, true); });
  button("mergeOursRecord", QStringLiteral("Наше для всего элемента"), 0, 1, [this] { choose(1, false); });
  button("mergeTheirsRecord", QStringLiteral("Их для всего элемента"), 1, 1, [this] { choose(1, true); });
  button("mergeOursAll", QStringLiteral("Наше для всех конфликтов"), 0, 2, [this] { choose(2, false); });
  button("mergeTheirsAll", QStringLiteral("Их для всех конфликтов"), 1, 2, [this] { choose(2, true); });
  undo_ = button("mergeUndo", QStringLiteral("Отменить выбор"), 0, 3, [this] { undo(); });
  undo_->setToolTip(QStringLiteral("Ctrl+Z"));
  // The shortcut does not depend on undo_ being enabled, so undoChoice() can be called with
  // nothing to undo.
  connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this, [this] { undo(); });

  left_ = new QLabel;
  left_->setObjectName(QStringLiteral("mergeLeft"));

  auto* buttons = new QDialogButtonBox;
  apply_ = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::AcceptRole);
  apply_->setObjectName(QStringLiteral("mergeApply"));
  apply_->setAutoDefault(false);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("mergeCancel"));
  cancel->setAutoDefault(false);
  // The button is already disabled while a conflict is open; asking merge_ again ties acceptance
  // to the merge itself, not to the last refresh().
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (merge_.settled()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_, 1);
  layout->addLayout(choices);
  layout->addWidget(left_);
  layout->addWidget(buttons);
  // The widgets were created without a parent and become children of the window only through the
  // layouts above, so calls that take the whole window come after them.
  giveMnemonics(static_cast<QWidget*>(this));
  // Enter, Home and End, refused characters and the Alt letters under either layout, as every dialog has them.
  adoptDialogConduct(this);
  resize(900, 480);  // within a 1024x768 screen, with the editor visible behind
  // Uses left_, apply_ and undo_, so it must come after all three are created. It also shows
  // choices that merge already held.
  refresh();
  table_->setFocus();
}

// Collects the rows the scope covers and passes them to merge_ in one call. Of 5 rows, scope 0 on
// row 3 gives {3} and then selects row 4; on row 4 the selection stays, as there is no row 5.
// Scope 2 gives 0 to 4 and does not move the selection.
void MergeDialog::choose(int scope, bool theirs) {
  const int row = table_->currentRow();
  std::vector<size_t> which;
  if (scope == 2) {
    for (size_t i = 0; i < merge_.lines().size(); ++i) which.push_back(i);
  } else if (row >= 0) {
    // The step to the next conflict starts from which.back(), so it counts on ofRecord() listing
    // its rows in rising order.
    which = scope == 1 ? merge_.ofRecord(static_cast<size_t>(row)) : std::vector<size_t>{static_cast<size_t>(row)};
  }
  merge_.choose(which, theirs ? MergeSide::Theirs : MergeSide::Ours);
  refresh();
  // On to the conflict after those just settled, whichever side was taken.
  if (scope < 2 && !which.empty() && static_cast<int>(which.back()) + 1 < table_->rowCount())
    table_->selectRow(static_cast<int>(which.back()) + 1);
}

// The selected row stays where it is, even though choose() may have moved it on.
void MergeDialog::undo() {
  merge_.undoChoice();
  refresh();
}

void MergeDialog::refresh() {
  int open = 0;
  for (int row = 0; row < table_->rowCount(); ++row) {
    const auto side = merge_.chosen(static_cast<size_t>(row));
    // Adds 1 for a row without a side: with 5 conflicts and 2 settled, open ends at 3. With no
    // rows it stays 0, which counts as everything chosen.
    open += !side;
    // The constructor put an item in this column for every row, so item() is not null here.
    table_->item(row, kChosen)
        ->setText(!side ? QString() : *side == MergeSide::Ours ? QStringLiteral("наше") : QStringLiteral("их"));
  }
  left_->setText(open ? QStringLiteral("Не выбрано: %1 из %2").arg(open).arg(table_->rowCount())
                      : QStringLiteral("Выбрано для всех конфликтов."));
  apply_->setEnabled(open == 0);
  undo_->setEnabled(merge_.canUndo());
}

}  // namespace quillon::gui
