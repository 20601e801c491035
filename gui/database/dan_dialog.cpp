/*
 * Builds the database editor window and routes its input to a DanEditor. Buttons, keys and lists
 * call the editor, and sync() writes its state back to the widgets with syncing_ raised, so that
 * their selection handlers stay quiet. A change of kind can be refused, so takeKind() asks the
 * editor and the sync after it restores the old row if need be. The table window is created on
 * demand, shares the editor and the undo stack, and is kept in step by follow(). Reviews and
 * merges open modal windows whose callbacks come back through command().
 */
#include "gui/database/dan_dialog.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTableView>

#include "core/formats/database_file.h"
#include "core/formats/formats.h"
#include "core/archive/codec.h"
#include "core/database/dan_editor.h"
#include "gui/database/merge_dialog.h"
#include "gui/database/review_dialog.h"
#include "gui/database/table_window.h"
#include "core/kinds/kinds.h"
#include "gui/ui/file_types.h"
#include "gui/ui/help.h"
#include "gui/ui/line_list_model.h"
#include "gui/ui/mnemonics.h"
#include "gui/ui/long_list_view.h"
#include "gui/ui/undo_history.h"
#include "gui/ui/widget_helpers.h"

namespace quillon::gui {
namespace {

// The kind list. A key moves the current row and then selects it, in two steps; the change is taken once
// the key is handled, so that a refused change is put back after both steps and asked about only once.
class KindList final : public QListWidget {
 public:
  explicit KindList(std::function<void()> settled) : settled_(std::move(settled)) {}
  bool keyMoving() const { return keyMoving_; }

 protected:
  // While the base class handles the key, the selection handler in DanDialog sees keyMoving() and
  // does nothing; settled_() then takes the final row once. It also runs after a key that moves
  // nothing, which takeKind() answers with an early return.
  void keyPressEvent(QKeyEvent* event) override {
    keyMoving_ = true;
    QListWidget::keyPressEvent(event);
    keyMoving_ = false;
    settled_();
  }

 private:
  std::function<void()> settled_;
  bool keyMoving_ = false;
};

// An index outside the list, such as -1 for no choice, clears the selection. Otherwise the row is
// set unless it is already both selected and current, since these two can differ.
void selectRow(QListWidget* list, int row) {
  if (row < 0 || row >= list->count()) {
    list->clearSelection();
    return;
  }
  if (selectedRow(list) != row || list->currentRow() != row)
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

}  // namespace

DanDialog::DanDialog(Ui& ui, QWidget* parent)
    : EditorDialog(QStringLiteral("Данные"), parent),
      editor_(std::make_unique<DanEditor>(ui, history())) {
  setDocument(*editor_);
  setHelpSection(this, "database-editor");
  setObjectName(QStringLiteral("dialog140"));

  const auto lineEdit = [](int id) {
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("c%1").arg(id));
    return e;
  };

  const DanEditor& e = *editor_;
  // The callbacks read the editor itself through `e`, not a copy, so each call sees its present
  // state; they must not be called once editor_ is gone.
  model_ = new LineListModel({[&e] { return e.elementCount(); }, [&e](int row) { return e.listLine(row); },
                              [&e] { return e.listRevision(); }, [&e] { return e.lastListChange(); }},
                             this);
  list_ = new LongListView;
  list_->setObjectName(QStringLiteral("c1023"));
  list_->setAccessibleName(QStringLiteral("Элементы"));
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setModel(model_);
  list_->setMinimumSize(260, 380);

  search_ = lineEdit(1442);
  search_->setAccessibleName(QStringLiteral("Поиск"));
  auto* searchButton =
      commandButton(1443, QStringLiteral("Поиск"), [this] { editor_->findNext(toCp1251(search_->text())); });
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(search_);
  searchRow->addWidget(searchButton);

  auto* left = new QVBoxLayout;
  left->addWidget(list_, 1);
  left->addLayout(searchRow);

  save_ = commandButton(1356, QStringLiteral("Сохранить"), [this] { editor_->save(); });
  version_ = lineEdit(1016);
  code_ = lineEdit(1085);
  auto* header = new QFormLayout;
  header->addRow(QStringLiteral("Версия"), version_);
  header->addRow(QStringLiteral("Код"), code_);

  auto* middle = new QVBoxLayout;
  QPushButton* openButton = commandButton(1001, QStringLiteral("Открыть базу"), [this] { openChosen(); });
  middle->addWidget(openButton);
  middle->addWidget(save_);
  QPushButton* saveAsButton = commandButton(1002, QStringLiteral("Сохранить как ... базу"), [this] { editor_->saveAs(); });
  middle->addWidget(saveAsButton);
  middle->addSpacing(12);
  // After an element's dialog the keys go on in the list, not on the button that opened it.
  const auto thenList = [this](void (DanEditor::*run)()) {
    // `run` is copied, since the parameter is gone by the time the button is pressed. get() is
    // needed because unique_ptr has no ->* operator. An empty list is not given the focus.
    return [this, run] {
      (editor_.get()->*run)();
      if (editor_->elementCount() > 0) list_->setFocus(Qt::OtherFocusReason);
    };
  };
  middle->addWidget(commandButton(1003, QStringLiteral("Добавить элемент"), thenList(&DanEditor::add)));
  middle->addWidget(commandButton(1015, QStringLiteral("Изменить элемент"), thenList(&DanEditor::edit)));
  middle->addWidget(commandButton(1086, QStringLiteral("Копировать + Добавить"), thenList(&DanEditor::copyAndAdd)));
  middle->addWidget(commandButton(1022, QStringLiteral("Удалить элемент"), [this] { editor_->remove(); }));
  middle->addSpacing(12);
  middle->addWidget(commandButton(1209, QStringLiteral("Удалить все аналоги"), [this] { editor_->deleteAllAnalogs(); }));
  middle->addWidget(commandButton(1018, QStringLiteral("Очистить"), [this] { editor_->clear(); }));
  middle->addSpacing(12);
  auto* check = commandButton(0, QStringLiteral("Проверить"), [this] { showReview(editor_->check()); });
  check->setObjectName(QStringLiteral("checkButton"));
  middle->addWidget(check);
  auto* compare = commandButton(0, QStringLiteral("Сравнить с файлом…"), [this] { showReview(editor_->compareWithFile()); });
  compare->setObjectName(QStringLiteral("compareButton"));
  middle->addWidget(compare);
  auto* tableButton = commandButton(0, QStringLiteral("Таблица"), [this] { showTable(); });
  tableButton->setObjectName(QStringLiteral("tableButton"));
  tableButton->setToolTip(QStringLiteral("Элементы подгруппы таблицей (Ctrl+T)"));
  middle->addWidget(tableButton);
  middle->addSpacing(12);
  middle->addLayout(header);
  middle->addStretch();

  signature_ = lineEdit(1017);
  // The typed pointer is kept beside kinds_ because the selection handler below needs keyMoving(),
  // which QListWidget lacks.
  auto* kindList = new KindList([this] { takeKind(); });
  kinds_ = kindList;
  kinds_->setObjectName(QStringLiteral("c1147"));
  kinds_->setAccessibleName(QStringLiteral("Спецификация"));
  // Rows follow the order of elementKinds(), and takeKind() passes the row on as the kind's index,
  // so nothing may be sorted or left out here.
  for (const KindHandler& k : elementKinds()) kinds_->addItem(QString::fromUtf8(k.kind().listText));
  auto* kindBox = new QGroupBox(QStringLiteral("Спецификация"));
  auto* kindLayout = new QVBoxLayout(kindBox);
  kindLayout->addWidget(signature_);
  kindLayout->addWidget(kinds_);

  subgroups_ = new QListWidget;
  subgroups_->setObjectName(QStringLiteral("c1145"));
  subgroups_->setAccessibleName(QStringLiteral("Подгруппа элемента"));
  auto* subgroupBox = new QGroupBox(QStringLiteral("Подгруппа элемента"));
  auto* subgroupLayout = new QVBoxLayout(subgroupBox);
  subgroupLayout->addWidget(subgroups_);

  QPushButton* close = closeButton();

  auto* right = new QVBoxLayout;
  right->addWidget(kindBox, 3);
  right->addWidget(subgroupBox, 2);
  right->addWidget(close, 0, Qt::AlignRight);

  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 4);  // the element lines are the longest texts here
  top->addLayout(middle, 0);
  top->addLayout(right, 3);
  addFileMenu(openButton, save_, saveAsButton);
  // Looked up after addFileMenu(), with the first entry of the bar taken as the file menu; without
  // a bar or a menu the merge entry is left out.
  auto* bar = findChild<QMenuBar*>();
  if (QMenu* file = bar ? bar->actions().front()->menu() : nullptr) {
    auto* merge = new QAction(QStringLiteral("Объединить…"), file);
    merge->setObjectName(QStringLiteral("mergeAction"));
    merge->setToolTip(QStringLiteral("Перенести в открытую базу изменения другого файла от общего предка"));
    connect(merge, &QAction::triggered, this, [this] { mergeFile(); });
    const auto actions = file->actions();
    const auto separator = std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->isSeparator(); });
    // The entry goes before the first separator, at the end of the first group; with null,
    // insertAction() appends it when there is no separator.
    file->insertAction(separator == actions.end() ? nullptr : *separator, merge);
    giveMnemonics(bar);
  }
  addEditMenu();
  resize(1000, 600);

  // Selections, not current items: a list that takes the focus makes its first row current without
  // selecting it, and that must neither choose a kind nor move the current element.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (const int row = selectedRow(list_); !syncing_ && row >= 0) {
      editor_->setCurrentIndex(row);
      if (table_) table_->follow();  // the table's current row is the same element
    }
  });
  keepLineSelected(list_, [this] { return editor_->currentIndex(); });
  bindKeys(list_, [this] { editor_->edit(); }, [this] { editor_->remove(); });
  bindHeaderBox(version_, [this](std::string t) { editor_->setVersionText(std::move(t)); });
  bindHeaderBox(signature_, [this](std::string t) { editor_->setSignatureText(std::move(t)); });
  bindHeaderBox(code_, [this](std::string t) { editor_->setCodeText(std::move(t)); });
  connect(search_, &QLineEdit::textChanged, this,
          [this] { command([this] { editor_->search(toCp1251(search_->text())); }); });
  connect(search_, &QLineEdit::returnPressed, this, [this] { findNext(); });
  connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, [this] { findNext(); });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this), &QShortcut::activated, this, [this] { showTable(); });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this, [this] {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
  });
  // Selection changes by mouse are taken here at once; those made by a key wait for KindList's
  // callback.
  connect(kinds_, &QListWidget::itemSelectionChanged, this, [this, kindList] {
    if (!syncing_ && !kindList->keyMoving()) takeKind();
  });
  connect(subgroups_, &QListWidget::itemSelectionChanged, this, [this] {
    if (const int row = selectedRow(subgroups_); !syncing_ && row >= 0)
      command([this, row] { editor_->chooseSubgroup(row); });
  });

  sync();
}

// Both steps must come before editor_ is destroyed as a member. The table refers to the editor and
// the undo stack, and as a child widget it would otherwise be deleted by the base class, too late.
// Deleting a null table_ does nothing.
DanDialog::~DanDialog() {
  // The steps in the undo stack act on the editor: they go before it.
  delete table_;
  history()->clear();
}

TableWindow* DanDialog::showTable() {
  // The table of the subgroup chosen in the list of subgroups, whatever the current element's family.
  if (!table_) {
    table_ = new TableWindow(*editor_, history()->stack(), [this](const std::function<void()>& run) { command(run); }, this);
    // Closing hides the window and leaves table_ valid, so the next call shows the same table
    // again.
    table_->setAttribute(Qt::WA_DeleteOnClose, false);
    table_->placeBeside(this, list_);
  }
  table_->follow();
  table_->show();
  table_->raise();
  table_->activateWindow();
  // The rows, not the filter box, take the arrow keys of whoever asked for the table.
  table_->view()->setFocus(Qt::OtherFocusReason);
  return table_;
}

void DanDialog::settle() { settleMerge(editor_->takeMerge()); }

void DanDialog::takeKind() {
  const int row = selectedRow(kinds_);
  // Ends here when the selection already matches the editor, as after a key that moved nothing. A
  // cleared selection gives a negative row, which differs from a chosen kind and so goes on to the
  // sync that restores it.
  if (row == editor_->currentKind()) return;
  // A refused change (Cancel on "Сохранить изменения?") and a cleared selection are undone by the sync.
  command([this, row] {
    if (row >= 0) editor_->chooseKind(row);
  });
}

// An empty result opens nothing. The window is modal, so the reference to `review` holds while its
// callback runs; the callback opens an element through command(), which brings the list up to date
// behind the window.
void DanDialog::showReview(const std::optional<Review>& review) {
  if (!review) return;
  sync();  // the list shows the kind the lines name places in
  ReviewDialog window(*review, [this](int element) { command([this, element] { editor_->openFound(element); }); }, this);
  window.exec();
}

void DanDialog::mergeFile() {
  std::unique_ptr<EditorMerge> merge;
  // `merge` is filled by reference, so this relies on command() running the function before it
  // returns. The merge dialog opens afterwards, outside the command.
  command([this, &merge] { merge = editor_->merge(); });
  settleMerge(std::move(merge));
}

// Owns the merge until the dialog is done. On Accept it is applied as a command of its own; on any
// other result it is dropped here without a call to applyMerge().
void DanDialog::settleMerge(std::unique_ptr<EditorMerge> merge) {
  if (!merge) return;
  // A line selects its element in the list: its dialog could change OURS under the merge being settled.
  MergeDialog window(*merge, [this](int element) {
    if (element < 0 || element >= editor_->elementCount()) return;
    command([this, element] { editor_->setCurrentIndex(element); });
  }, this);
  if (window.exec() == QDialog::Accepted) command([this, &merge] { editor_->applyMerge(*merge); });
}

// Serves Enter and F3. The text is read anew at each call and converted to Windows-1251 for the
// editor.
void DanDialog::findNext() {
  command([this] { editor_->findNext(toCp1251(search_->text())); });
}

// Order counts: the model is refreshed before its row is selected, and the subgroups are filled
// before theirs. syncing_ covers the whole run, because refilling and selecting fire the same
// signals as the user's input.
void DanDialog::sync() {
  syncing_ = true;
  const DanEditor& e = *editor_;
  model_->refresh();

  setIfDiffers(version_, e.versionText());
  setIfDiffers(signature_, e.signatureText());
  setIfDiffers(code_, e.codeText());
  save_->setEnabled(e.saveAllowed());
  // The path is passed on while plain saving is allowed; otherwise an empty one is set.
  setFilePath(e.saveAllowed() ? QString::fromStdString(e.currentPath()) : QString());

  selectRow(kinds_, e.currentKind());

  QStringList groups;
  for (const auto& t : e.subgroupTexts()) groups << QString::fromStdString(t);
  QStringList shown;
  for (int i = 0; i < subgroups_->count(); ++i) shown << subgroups_->item(i)->text();
  // The list is rebuilt only when its texts differ, because clear() would drop the selection at
  // every sync.
  if (groups != shown) {
    subgroups_->clear();
    subgroups_->addItems(groups);
  }
  selectRow(subgroups_, e.subgroupPosition());

  selectViewRow(list_, e.currentIndex());
  if (table_) table_->follow();
  syncing_ = false;
}

}  // namespace quillon::gui
