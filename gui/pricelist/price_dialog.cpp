/*
 * Shows a price list: a two-column table with the rows of the current category, a list of
 * categories, two header texts and the buttons that act on the list. The state lives in the
 * PriceEditor; selections, buttons and typed text go to it, and sync() copies its state back into
 * the widgets. During sync() the syncing_ flag is set, so the selection changes it causes are not
 * taken for the user's. The table model reads cell texts from the editor on demand but keeps its
 * own row count, which sync() brings up to date before it selects a row.
 */
#include "gui/pricelist/price_dialog.h"

#include <QAbstractTableModel>
#include <QFormLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QTableView>

#include "core/pricelist/price_editor.h"
#include "core/formats/file_type.h"
#include "core/formats/formats.h"
#include "gui/ui/file_types.h"
#include "gui/ui/help.h"
#include "gui/ui/undo_history.h"
#include "gui/ui/widget_helpers.h"

namespace quillon::gui {

// The rows the editor shows for its category. As with the line lists, the row count changes only
// through a reset.
class PriceTableModel final : public QAbstractTableModel {
 public:
  PriceTableModel(const PriceEditor& editor, QObject* parent) : QAbstractTableModel(parent), editor_(editor) {}

  // The count taken at the last refresh(), not the editor's live one, so the view is not surprised
  // by rows that came or went without a reset. A valid parent gives 0 because a table's cells have
  // no children.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }

  QVariant data(const QModelIndex& index, int role) const override {
    // Between a change in the editor and the next refresh() the view can still ask for rows that
    // are gone: with rows_ at 5 and 4 rows left in the editor, row 4 gives an empty value instead
    // of reaching itemAt().
    if (!index.isValid() || index.row() >= editor_.rowCount()) return {};
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // The tooltip gets the same text as the cell, so a name too long for its column can still be
    // read whole.
    return fromCp1251(std::string(priceItems().codec.text(editor_.itemAt(index.row()), index.column() == 0 ? "elementName" : "price")));
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Элемент") : QStringLiteral("Цена");
  }

  void refresh() {
    // A reset drops the view's selection, so it is skipped while both the revision and the count
    // match.
    if (revision_ == editor_.listRevision() && rows_ == editor_.rowCount()) return;
    beginResetModel();
    revision_ = editor_.listRevision();
    rows_ = editor_.rowCount();
    endResetModel();
  }

 private:
  const PriceEditor& editor_;
  // The largest unsigned value, so the first refresh() resets even when the list is empty and the
  // row counts already agree at 0, unless the editor's revision is that same value.
  unsigned revision_ = ~0u;
  int rows_ = 0;
};

PriceDialog::PriceDialog(Ui& ui, QWidget* parent)
    : EditorDialog(QStringLiteral("Прайс лист"), parent), editor_(std::make_unique<PriceEditor>(ui, history())) {
  setDocument(*editor_);
  setObjectName(QStringLiteral("dialog179"));
  setHelpSection(this, "colour-codes-and-price-lists");


  model_ = new PriceTableModel(*editor_, this);
  table_ = new QTableView;
  table_->setObjectName(controlName(1145));
  table_->setAccessibleName(QStringLiteral("Прайс"));
  // Setting a model gives the view a new selection model, so this has to come before the
  // connection to selectionModel() further down.
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move the row
  // Rows as compact as the lines of a list.
  table_->verticalHeader()->setMinimumSectionSize(table_->fontMetrics().height() + 2);
  // With a font 16 pixels high, rows are 20 high and cannot be made lower than 18.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  // The names take whatever width the window grows by; the prices keep theirs.
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->setColumnWidth(1, 100);
  table_->setMinimumSize(280, 300);
  // The selected row stays marked while the focus is elsewhere, say on "Изменить".
  QPalette palette = table_->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  table_->setPalette(palette);

  categories_ = new QListWidget;
  categories_->setObjectName(controlName(1147));
  categories_->setAccessibleName(QStringLiteral("Категории"));
  categories_->setSortingEnabled(false);  // the row is the stored category
  for (const std::string& c : priceCategories()) categories_->addItem(QString::fromStdString(c));
  categories_->setFixedWidth(150);
  // Room for all the categories when their rows are equally high: 10 rows of 18 with a frame of 1
  // give 180 + 2 + 4 = 186. The items must already be in the list, since an empty one would count
  // 0 rows.
  categories_->setFixedHeight(categories_->sizeHintForRow(0) * categories_->count() + 2 * categories_->frameWidth() + 4);

  version_ = new QLineEdit;
  version_->setObjectName(controlName(1016));
  specification_ = new QLineEdit;
  specification_->setObjectName(controlName(1017));
  auto* texts = new QFormLayout;
  texts->addRow(QStringLiteral("Версия"), version_);
  texts->addRow(QStringLiteral("Спецификация"), specification_);

  auto* commands = new QVBoxLayout;
  commands->addWidget(categories_);
  QPushButton* openButton = commandButton(1150, QStringLiteral("Открыть"), [this] { openChosen(); });
  QPushButton* saveButton = commandButton(1002, QStringLiteral("Сохранить"), [this] { editor_->saveAs(); });
  commands->addWidget(openButton);
  commands->addWidget(saveButton);
  commands->addSpacing(12);
  commands->addWidget(commandButton(1003, QStringLiteral("Добавить"), [this] { editor_->add(); }));
  commands->addWidget(commandButton(1015, QStringLiteral("Изменить"), [this] { editor_->edit(); }));
  commands->addWidget(commandButton(1022, QStringLiteral("Удалить"), [this] { editor_->remove(); }));
  commands->addStretch();

  QPushButton* close = closeButton();

  auto* left = new QVBoxLayout;
  left->addWidget(table_, 1);
  left->addLayout(texts);

  auto* right = new QVBoxLayout;
  right->addLayout(commands, 1);
  right->addWidget(close);

  // The table, the list and the line edits were made without a parent; joining the layout
  // installed on the dialog makes them its children, and it then deletes them.
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addLayout(right);
  addFileMenu(openButton, nullptr, saveButton);
  addEditMenu();
  resize(520, 420);

  // The selection, however it moved (mouse or keyboard), is the row Edit and Delete act on.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!syncing_) editor_->setCurrentRow(selectedRow(table_));
  });
  bindKeys(table_, [this] { editor_->edit(); }, [this] { editor_->remove(); });
  connect(categories_, &QListWidget::itemSelectionChanged, this, [this] {
    if (syncing_) return;
    // A category is always chosen: a cleared selection is put back by the sync.
    const int row = selectedRow(categories_);
    // The check for a negative row sits inside the command, so the command runs even when nothing
    // is selected and the selection can be restored after it.
    command([this, row] {
      if (row >= 0) editor_->chooseCategory(row);
    });
  });
  bindHeaderBox(version_, [this](std::string t) { editor_->setVersionText(std::move(t)); });
  bindHeaderBox(specification_, [this](std::string t) { editor_->setSpecificationText(std::move(t)); });

  // The signals are connected by now, so this first filling relies on syncing_ as much as later
  // ones do.
  sync();
}

// Defined here because destroying the owned editor needs the complete PriceEditor type.
PriceDialog::~PriceDialog() = default;

void PriceDialog::sync() {
  syncing_ = true;
  const PriceEditor& e = *editor_;
  // Must precede selecting the table row: a reset would clear the selection, and a row just added,
  // say row 5 when the count goes from 5 to 6, does not exist in the model until then.
  model_->refresh();
  setIfDiffers(version_, e.versionText());
  setIfDiffers(specification_, e.specificationText());
  selectViewRow(categories_, e.currentCategory());
  selectViewRow(table_, e.currentRow());
  setFilePath(QString::fromStdString(editor_->currentPath()));
  syncing_ = false;
}

}  // namespace quillon::gui
