#include "gui/database/table_window.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include "core/database/dan_editor.h"
#include "gui/database/review_dialog.h"
#include "core/engine/kind.h"
#include "core/kinds/kinds.h"
#include "core/table/family_table.h"
#include "gui/ui/dialog_conduct.h"
#include "gui/ui/editor_dialog.h"
#include "gui/ui/help.h"
#include "gui/ui/long_table_view.h"
#include "gui/ui/qt_ui.h"
#include "gui/ui/widget_helpers.h"

namespace quillon::gui {

using ColumnType = TableColumn::Type;

// True on a cell of a code column that shows a stored code no row of its table holds: the code itself.
constexpr int kUnknownCodeRole = Qt::UserRole + 1;

// The rows of the core's table over the editor's collection. Cells are read when shown, a row at a time
// (a view paints row by row), so a family of 200 000 elements costs the table only its row numbers.
class FamilyTableModel final : public QAbstractTableModel {
 public:
  FamilyTableModel(const DanEditor& editor, QObject* parent) : QAbstractTableModel(parent), editor_(editor) {}

  void reset(const FamilyTable* table) {
    beginResetModel();
    table_ = table;
    cachedRow_ = -1;
    if (table_) rows_ = table_->rows();
    else rows_.clear();
    endResetModel();
  }
  // The elements changed in place: every shown cell read again.
  void repaint() {
    cachedRow_ = -1;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }
  int element(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row] : -1; }
  int rowOf(int element) const {
    const auto it = std::find(rows_.begin(), rows_.end(), element);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
  }
  const FamilyTable* table() const { return table_; }
  std::function<bool(int element, int column, const QString& value)> edit;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !table_ ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !table_ ? 0 : static_cast<int>(table_->columns().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const std::string* cell = cellAt(index);
    if (!cell) return {};
    const TableColumn& column = table_->columns()[index.column()];
    const bool flag = column.type == ColumnType::Flag;
    const bool unknown = cachedUnknown_[index.column()];
    switch (role) {
      case Qt::DisplayRole: return flag ? QVariant() : QVariant(fromCp1251(*cell));
      case Qt::EditRole: return fromCp1251(*cell);
      case Qt::CheckStateRole:
        if (flag) return *cell != "0" && !cell->empty() ? Qt::Checked : Qt::Unchecked;
        return {};
      case kUnknownCodeRole: return unknown;
      case Qt::ForegroundRole: return unknown ? QVariant(QColor(Qt::darkRed)) : QVariant();
      case Qt::FontRole:
        if (unknown) {
          QFont f;
          f.setItalic(true);
          return f;
        }
        return {};
      case Qt::ToolTipRole:
      case Qt::AccessibleDescriptionRole:
        if (unknown)
          return (column.codes ? QStringLiteral("Кода «%1» нет в списке столбца «%2»; хранится как есть")
                               : QStringLiteral("Значения «%1» нет в списке столбца «%2»; хранится как есть"))
              .arg(fromCp1251(*cell), QString::fromStdString(column.caption));
        return {};
      default: return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole || !table_) return {};
    if (o == Qt::Horizontal)
      return section < columnCount() ? QString::fromStdString(table_->columns()[section].caption) : QVariant();
    return element(section) + 1;  // the place in the element list
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!table_ || !index.isValid()) return f;
    const TableColumn& c = table_->columns()[index.column()];
    if (!c.editable) return f;
    return f | (c.type == ColumnType::Flag ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!table_ || !index.isValid() || !edit) return false;
    QString text;
    if (role == Qt::CheckStateRole)
      text = value.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    else if (role == Qt::EditRole)
      text = value.toString();
    else
      return false;
    if (data(index, Qt::EditRole).toString() == text && role == Qt::EditRole) return false;
    return edit(element(index.row()), index.column(), text);
  }

 private:
  const std::string* cellAt(const QModelIndex& index) const {
    if (!table_ || !index.isValid()) return nullptr;
    const int e = element(index.row());
    const auto& c = editor_.collection(table_->handler().kind().index);
    if (e < 0 || e >= static_cast<int>(c.size())) return nullptr;
    if (cachedRow_ != index.row()) {
      cached_ = table_->cells(c[e], &cachedUnknown_);
      cachedRow_ = index.row();
    }
    return index.column() < static_cast<int>(cached_.size()) ? &cached_[index.column()] : nullptr;
  }

  const DanEditor& editor_;
  const FamilyTable* table_ = nullptr;
  std::vector<int> rows_;
  mutable int cachedRow_ = -1;
  mutable std::vector<std::string> cached_;
  mutable std::vector<bool> cachedUnknown_;
};

namespace {

// A cell edits with the control its form uses: a combo of the form's items, or a text box. A code's combo
// offers its texts alone; a unit's is typed into, as in the form, and takes only its units.
class CellDelegate final : public QStyledItemDelegate {
 public:
  CellDelegate(const FamilyTableModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const FamilyTable* t = model_.table();
    if (!t) return nullptr;
    const TableColumn& c = t->columns()[index.column()];
    if (c.type == ColumnType::Choice) {
      auto* box = new QComboBox(parent);
      box->setEditable(!c.codes);
      box->setInsertPolicy(QComboBox::NoInsert);
      for (const auto& item : c.items) box->addItem(QString::fromStdString(item));
      // A code no row holds (or none) is offered as it is, first, so that leaving the box keeps it.
      const QString held = index.data(Qt::EditRole).toString();
      if (c.codes && (index.data(kUnknownCodeRole).toBool() || held.isEmpty())) {
        box->insertItem(0, held);
        box->setItemData(0, true, kUnknownCodeRole);
        if (!held.isEmpty()) {
          box->setItemData(0, QColor(Qt::darkRed), Qt::ForegroundRole);
          box->setItemData(0, index.data(Qt::ToolTipRole), Qt::ToolTipRole);
        }
      }
      box->setAccessibleName(QString::fromStdString(c.caption));
      if (box->lineEdit()) box->lineEdit()->setAccessibleName(QString::fromStdString(c.caption));
      return box;
    }
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    w->setAccessibleName(QString::fromStdString(c.caption));
    return w;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      const QString text = index.data(Qt::EditRole).toString();
      const int held = box->findData(true, kUnknownCodeRole);
      const int at = held >= 0 ? held : box->findText(text);
      if (at >= 0) box->setCurrentIndex(at);
      else if (box->isEditable()) box->setEditText(text);
      // As in a text cell, what is typed replaces the value.
      if (box->lineEdit()) box->lineEdit()->selectAll();
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      const QString text = box->currentText();
      refused_ = !model->setData(index, text, Qt::EditRole) && index.data(Qt::EditRole).toString() != text;
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 protected:
  // Enter or Tab on a combo whose text the cell refused (the refusal said why): the box stays open with
  // the text, to be put right or left with Escape.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* box = qobject_cast<QComboBox*>(object);
    if (box && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        refused_ = false;
        emit commitData(box);
        if (!refused_)
          emit closeEditor(box, key == Qt::Key_Tab       ? EditNextItem
                                : key == Qt::Key_Backtab ? EditPreviousItem
                                                         : SubmitModelCache);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  const FamilyTableModel& model_;
  mutable bool refused_ = false;  // the last combo's text given to its cell was refused
};

// Enter ends an edit and goes to the row below, as in a spreadsheet. The first column may be frozen: a
// second view of the same model and selection stands over the left edge and shows only that column, so the
// row's type stays in sight while the rest scrolls (Qt's frozen-column pattern).
class TableView final : public LongTableView {
 public:
  using QTableView::edit;
  TableView* frozen() const { return frozen_; }
  void freezeFirstColumn() {
    frozen_ = new TableView;
    frozen_->setParent(this);
    frozen_->main_ = this;
    frozen_->setObjectName(QStringLiteral("frozenTypeColumn"));
    frozen_->setAccessibleName(QStringLiteral("Тип"));
    frozen_->setFocusPolicy(Qt::NoFocus);  // the keys stay with the table itself
    frozen_->verticalHeader()->hide();
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    viewport()->stackUnder(frozen_);
    connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(), &QScrollBar::setValue);
    frozen_->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
      if (column == 0) {
        frozen_->setColumnWidth(0, size);
        placeFrozen();
      }
    });
  }
  // After the model reset: the frozen view shows the first column alone, as wide as the table's.
  void followColumns() {
    if (!frozen_) return;
    if (frozen_->model() != model()) {
      frozen_->setModel(model());
      frozen_->setSelectionModel(selectionModel());
    }
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setSelectionMode(selectionMode());
    frozen_->setEditTriggers(editTriggers());
    frozen_->setWordWrap(wordWrap());
    frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int k = 1; k < model()->columnCount(); ++k) frozen_->setColumnHidden(k, true);
    if (model()->columnCount() > 0) frozen_->setColumnWidth(0, columnWidth(0));
    frozen_->setVisible(model()->columnCount() > 1);
    placeFrozen();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A click on the frozen column is a click on the table: the keys come here after it.
    if (frozen_ && watched == frozen_->viewport() && event->type() == QEvent::MouseButtonPress)
      setFocus(Qt::MouseFocusReason);
    return QTableView::eventFilter(watched, event);
  }
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    const QModelIndex at = currentIndex();
    const bool hadFocus = editor && editor->hasFocus();
    QTableView::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::SubmitModelCache && at.isValid() && at.row() + 1 < model()->rowCount())
      setCurrentIndex(model()->index(at.row() + 1, at.column()));
    // An edit in the frozen column ended: the keys go back to the table, as the frozen view takes none.
    if (main_ && hadFocus) main_->setFocus(Qt::OtherFocusReason);
  }
  // The first column is edited where it is seen: in the frozen view over it.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    if (frozen_ && frozen_->isVisible() && index.column() == 0) return frozen_->edit(index, trigger, event);
    return QTableView::edit(index, trigger, event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QTableView::resizeEvent(event);
    placeFrozen();
  }
  void updateGeometries() override {
    QTableView::updateGeometries();
    placeFrozen();
  }
  // A cell reached by the keys is never left under the frozen column.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    if (frozen_ && frozen_->isVisible() && current.column() > 0) {
      const int hidden = frozen_->columnWidth(0) - visualRect(current).left();
      if (hidden > 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
    }
    return current;
  }
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
    // The first column is always in sight: only the rows scroll to it.
    if (frozen_ && frozen_->isVisible() && index.column() == 0 && model()->columnCount() > 1) {
      const int h = horizontalScrollBar()->value();
      QTableView::scrollTo(index, hint);
      horizontalScrollBar()->setValue(h);
      return;
    }
    QTableView::scrollTo(index, hint);
  }

 private:
  void placeFrozen() {
    if (!frozen_) return;
    // Its rows line up with the table's only under a header of the same height.
    if (frozen_->horizontalHeader()->height() != horizontalHeader()->height())
      frozen_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), columnWidth(0),
                         viewport()->height() + horizontalHeader()->height());
  }
  TableView* frozen_ = nullptr;
  TableView* main_ = nullptr;  // of the frozen view: the table it stands over
};

}  // namespace

TableWindow::TableWindow(DanEditor& editor, QUndoStack* stack, Run run, QWidget* parent)
    : QDialog(parent), editor_(editor) {
  // The questions and file dialogs of the table's commands stand over the table, not the editor behind it.
  run_ = [this, run = std::move(run)](const std::function<void()>& command) {
    QtUi::CommandWindow here(this);
    run(command);
  };
  setObjectName(QStringLiteral("tableWindow"));
  setHelpSection(this, "table");
  setWindowTitle(QStringLiteral("Таблица"));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);

  model_ = new FamilyTableModel(editor_, this);
  model_->edit = [this](int element, int column, const QString& value) {
    bool done = false;
    run_([&] { done = editor_.setCell(*table_, element, column, value.toStdString()); });
    return done;
  };
  auto* view = new TableView;
  view_ = view;
  view_->setObjectName(QStringLiteral("tableView"));
  view_->setAccessibleName(QStringLiteral("Таблица элементов"));
  view_->setModel(model_);
  view_->setItemDelegate(new CellDelegate(*model_, view_));
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  view_->setWordWrap(false);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->horizontalHeader()->setSectionsClickable(true);
  view_->horizontalHeader()->setSortIndicatorShown(false);
  view_->installEventFilter(this);
  view->freezeFirstColumn();
  frozen_ = view->frozen();
  frozen_->setItemDelegate(new CellDelegate(*model_, frozen_));
  frozen_->horizontalHeader()->setSectionsClickable(true);
  view->followColumns();
  connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    if (applyingWidths_ || column >= static_cast<int>(widths_.size())) return;
    widths_[column] = size;
  });

  filter_ = new QLineEdit;
  filter_->setObjectName(QStringLiteral("filterEdit"));
  filter_->setClearButtonEnabled(true);
  auto* filterLabel = new QLabel(QStringLiteral("Фильтр"));
  filterLabel->setBuddy(filter_);
  filterColumn_ = new QComboBox;
  filterColumn_->setObjectName(QStringLiteral("filterColumn"));
  filterColumn_->setAccessibleName(QStringLiteral("Столбец фильтра"));  // else a reader hears the item shown
  auto* columnLabel = new QLabel(QStringLiteral("в столбце"));
  columnLabel->setBuddy(filterColumn_);
  filterDelay_ = new QTimer(this);
  filterDelay_->setSingleShot(true);
  filterDelay_->setInterval(150);  // one pass over the family per pause in typing, not per key
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(filterLabel);
  filterRow->addWidget(filter_, 1);
  filterRow->addWidget(columnLabel);
  filterRow->addWidget(filterColumn_);

  const auto button = [this](const char* name, const QString& text, void (TableWindow::*slot)()) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(button("copyButton", QStringLiteral("Копировать"), &TableWindow::copyRows));
  buttons->addWidget(button("pasteButton", QStringLiteral("Вставить"), &TableWindow::pasteRows));
  buttons->addWidget(button("deleteButton", QStringLiteral("Удалить"), &TableWindow::deleteRows));
  buttons->addSpacing(12);
  buttons->addWidget(button("exportCsvButton", QStringLiteral("Экспорт…"), &TableWindow::exportRows));
  buttons->addWidget(button("importCsvButton", QStringLiteral("Импорт…"), &TableWindow::importRows));
  buttons->addStretch();
  auto* help = new QPushButton(QStringLiteral("Справка"));
  help->setObjectName(QStringLiteral("helpButton"));
  help->setAutoDefault(false);
  connect(help, &QPushButton::clicked, this, [this] { openManual(this); });
  buttons->addWidget(help);
  auto* close = new QPushButton(QStringLiteral("Закрыть"));
  close->setObjectName(QStringLiteral("closeButton"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(close);

  count_ = new QLabel;
  count_->setObjectName(QStringLiteral("shownCount"));
  count_->setWordWrap(true);

  auto* top = new QVBoxLayout(this);
  top->addLayout(filterRow);
  top->addWidget(count_);
  top->addWidget(view_, 1);
  top->addLayout(buttons);
  // A row of its own: beside the others its text would make the window wider than a small screen allows.
  auto* updates = new QHBoxLayout;
  updates->addWidget(button("updateButton", QStringLiteral("Обновить элементы по названию типа…"), &TableWindow::updateRows));
  updates->addStretch();
  top->addLayout(updates);
  resize(1000, 600);

  const auto key = [this](const QList<QKeySequence>& keys, Qt::ShortcutContext context, std::function<void()> act) {
    auto* a = new QAction(this);
    a->setShortcuts(keys);
    a->setShortcutContext(context);
    connect(a, &QAction::triggered, this, std::move(act));
    (context == Qt::WindowShortcut ? static_cast<QWidget*>(this) : view_)->addAction(a);
  };
  key({QKeySequence::Copy}, Qt::WidgetWithChildrenShortcut, [this] { copyRows(); });
  key({QKeySequence::Paste}, Qt::WidgetWithChildrenShortcut, [this] { pasteRows(); });
  key({QKeySequence::Undo}, Qt::WindowShortcut, [this, stack] { run_([stack] { stack->undo(); }); });
  key({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, Qt::WindowShortcut,
      [this, stack] { run_([stack] { stack->redo(); }); });
  key({QKeySequence(Qt::CTRL | Qt::Key_F)}, Qt::WindowShortcut, [this] {
    filter_->setFocus(Qt::ShortcutFocusReason);
    filter_->selectAll();
  });

  connect(filter_, &QLineEdit::textChanged, filterDelay_, qOverload<>(&QTimer::start));
  connect(filter_, &QLineEdit::returnPressed, this, &TableWindow::applyFilter);
  connect(filterDelay_, &QTimer::timeout, this, &TableWindow::applyFilter);
  connect(filterColumn_, &QComboBox::currentIndexChanged, this, [this] {
    if (!following_) applyFilter();
  });
  connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TableWindow::sortBy);
  connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TableWindow::sortBy);
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!following_) takeCurrent();
  });
  adoptDialogConduct(this);
  follow();
}

TableWindow::~TableWindow() {
  keepLayout();
  // A cell still being edited is committed as the window goes; by then there is no table to take it.
  model_->edit = nullptr;
  model_->reset(nullptr);
}

void TableWindow::rebuild() {
  keepLayout();
  const KindHandler* h = editor_.listHandler();
  kind_ = editor_.listKind();
  subgroup_ = editor_.subgroupCode();
  table_.reset();
  if (h) {
    const KindSpec& d = h->declaration();
    const KindForm* form = d.familyField ? h->formOfSubgroup(subgroup_) : &d.forms.front();
    std::string family;
    if (d.familyField)
      for (const SubgroupSpec& s : d.subgroups)
        if (s.code == subgroup_ && s.family) family = s.family;
    if (form) table_ = std::make_unique<FamilyTable>(*h, *form, family);
    QString title = QStringLiteral("Таблица - ") + QString::fromUtf8(h->kind().listText);
    const int at = h->subgroupPosition(subgroup_);
    if (d.familyField && at >= 0) title += QStringLiteral(" - ") + QString::fromUtf8(d.subgroups[at].text);
    setWindowTitle(title);
  } else {
    setWindowTitle(QStringLiteral("Таблица"));
  }
  filterColumn_->clear();
  filterColumn_->addItem(QStringLiteral("Все столбцы"));
  if (table_)
    for (const auto& c : table_->columns()) filterColumn_->addItem(QString::fromStdString(c.caption));
  view_->horizontalHeader()->setSortIndicatorShown(false);
  frozen_->horizontalHeader()->setSortIndicatorShown(false);
  stale_ = true;
  restoreLayout();
}

void TableWindow::follow() {
  following_ = true;
  if (editor_.listKind() != kind_ || editor_.subgroupCode() != subgroup_) rebuild();
  if (stale_ || editor_.listRevision() != revision_) {
    const ListChange change = editor_.lastListChange();
    // The last step alone says what changed, and only when it is the one step since the last look.
    const bool inPlace = !stale_ && revision_ + 1 == editor_.listRevision() && change.kind == ListChange::Kind::Changed;
    revision_ = editor_.listRevision();
    stale_ = false;
    if (inPlace) {
      model_->repaint();
    } else {
      familySize_ = 0;
      if (table_) {
        const auto& c = editor_.collection(table_->handler().kind().index);
        table_->refresh(c);
        if (table_->family().empty())
          familySize_ = static_cast<int>(c.size());
        else
          for (const Element& e : c) familySize_ += table_->belongs(e) ? 1 : 0;
      }
      const int column = view_->currentIndex().column();
      model_->reset(table_.get());
      // A reset forgets the columns' widths and which the frozen view hides.
      if (widths_.empty() && table_) {
        fitColumns();
        applyWidths();
        if (model_->rowCount() == 0) widths_.clear();  // fitted again to the first rows shown
      }
      applyWidths();
      static_cast<TableView*>(view_)->followColumns();
      view_->setProperty("lastColumn", std::max(0, column));
    }
  }
  // The editor's current element is the table's current row, where the table shows it.
  const int row = model_->rowOf(editor_.currentIndex());
  if (row >= 0 && view_->currentIndex().row() != row) {
    const int column = std::max(0, view_->currentIndex().isValid() ? view_->currentIndex().column()
                                                                     : view_->property("lastColumn").toInt());
    view_->selectionModel()->setCurrentIndex(model_->index(row, std::min(column, std::max(0, model_->columnCount() - 1))),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(view_->currentIndex());
  }
  showCount();
  following_ = false;
}

void TableWindow::showCount() {
  const int shown = model_->rowCount(), all = familySize_;
  QString text = QStringLiteral("Показано %1 из %2").arg(shown).arg(all);
  if (shown == 0 && all > 0 && !filter_->text().isEmpty())
    text += QStringLiteral(": ни одна строка не содержит «%1»%2. Измените или очистите фильтр (Ctrl+F).")
                .arg(filter_->text(), filterColumn_->currentIndex() > 0
                                          ? QStringLiteral(" в столбце «%1»").arg(filterColumn_->currentText())
                                          : QString());
  if (count_->text() != text) count_->setText(text);
}

QString TableWindow::settingsKey() const {
  if (!table_) return {};
  QString family = QString::fromStdString(table_->family());
  return QStringLiteral("Table/%1/%2")
      .arg(QString::fromLatin1(table_->handler().kind().signature), family.isEmpty() ? QStringLiteral("all") : family);
}

void TableWindow::keepLayout() {
  const QString key = settingsKey();
  if (key.isEmpty() || widths_.empty()) return;
  QList<QVariant> widths;
  for (const int w : widths_) widths << w;
  auto settings = programSettings();
  settings->setValue(key + QStringLiteral("/widths"), widths);
  settings->setValue(key + QStringLiteral("/size"), size());
}

void TableWindow::restoreLayout() {
  widths_.clear();
  const QString key = settingsKey();
  if (key.isEmpty()) return;
  auto settings = programSettings();
  const QList<QVariant> widths = settings->value(key + QStringLiteral("/widths")).toList();
  // Widths kept for other columns (an older program) are not taken.
  if (table_ && widths.size() == static_cast<qsizetype>(table_->columns().size()))
    for (const QVariant& w : widths) widths_.push_back(std::clamp(w.toInt(), 24, 2000));
  const QSize kept = settings->value(key + QStringLiteral("/size")).toSize();
  if (kept.isValid()) {
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(kept.boundedTo(screen.size()).expandedTo(minimumSizeHint()));
  }
}

// As wide as the texts of up to 200 rows spread over the table, within a cap: a handful of wide cells
// must not push the rest out of sight.
void TableWindow::fitColumns() {
  const int columns = model_->columnCount(), rows = model_->rowCount();
  const QFontMetrics fm = view_->fontMetrics();
  const int pad = 2 * view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 12;
  const int sample = std::min(rows, 200);
  widths_.assign(columns, 0);
  for (int k = 0; k < columns; ++k) {
    int w = fm.horizontalAdvance(model_->headerData(k, Qt::Horizontal, Qt::DisplayRole).toString()) + pad + 16;
    const bool flag = table_->columns()[k].type == ColumnType::Flag;
    for (int i = 0; i < sample && !flag; ++i) {
      const int r = static_cast<int>(static_cast<long long>(i) * rows / sample);
      w = std::max(w, fm.horizontalAdvance(model_->index(r, k).data().toString()) + pad);
    }
    widths_[k] = std::clamp(w, 48, 320);
  }
}

void TableWindow::applyWidths() {
  applyingWidths_ = true;
  for (int k = 0; k < static_cast<int>(widths_.size()) && k < model_->columnCount(); ++k)
    if (view_->columnWidth(k) != widths_[k]) view_->setColumnWidth(k, widths_[k]);
  applyingWidths_ = false;
}

void TableWindow::hideEvent(QHideEvent* event) {
  keepLayout();
  QDialog::hideEvent(event);
  // A closed window keeps its platform window, and with it its place in the accessibility tree: a reader
  // would still list it. It goes, and comes again when the window opens.
  if (!event->spontaneous())
    QTimer::singleShot(0, this, [this] {
      if (!isVisible()) destroy();
    });
}

void TableWindow::placeBeside(const QWidget* editor, const QWidget* list) {
  const QScreen* screen = editor->screen();
  if (!screen) return;
  const QRect avail = screen->availableGeometry();
  const QRect e = editor->frameGeometry();
  // The window manager's frame: this window's own once shown, before that the editor's.
  const QWidget* framed = isVisible() ? static_cast<const QWidget*>(this) : editor;
  const QMargins frame(framed->geometry().left() - framed->frameGeometry().left(),
                       framed->geometry().top() - framed->frameGeometry().top(),
                       framed->frameGeometry().right() - framed->geometry().right(),
                       framed->frameGeometry().bottom() - framed->geometry().bottom());
  const int extraW = frame.left() + frame.right(), extraH = frame.top() + frame.bottom();
  const int narrowest = std::max(480, minimumSizeHint().width());
  QSize want = size().boundedTo(avail.size() - QSize(extraW, extraH));
  QPoint at;  // of the frame
  const auto besideFrom = [&](int left) {
    want.setWidth(std::min(want.width(), avail.right() + 1 - left - extraW));
    at = QPoint(left, e.top());
  };
  if (avail.right() - e.right() >= narrowest + extraW) {
    besideFrom(e.right() + 1);
  } else if (e.left() - avail.left() >= narrowest + extraW) {
    want.setWidth(std::min(want.width(), e.left() - avail.left() - extraW));
    at = QPoint(e.left() - want.width() - extraW, e.top());
  } else if (const int l = list ? std::min(list->mapToGlobal(QPoint(list->width(), 0)).x() + 8,
                                            avail.right() + 1 - narrowest - extraW)
                                 : 0;
             list && l >= list->mapToGlobal(QPoint(0, 0)).x() + list->minimumWidth()) {
    // The list stays in sight beside the table (as wide as it can be at least), its current element the
    // table's current row.
    besideFrom(l);
    want.setWidth(avail.right() + 1 - l - extraW);
  } else {
    // No room beside it: over it, shifted so that its title and list's top stay in sight.
    at = e.topLeft() + QPoint(48, 48);
  }
  want = want.expandedTo(minimumSizeHint());
  resize(want);
  at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - want.width() - extraW)));
  at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - want.height() - extraH)));
  move(at);
}

void TableWindow::applyFilter() {
  filterDelay_->stop();
  if (!table_) return;
  table_->setFilter(toCp1251(filter_->text()), filterColumn_->currentIndex() - 1);
  stale_ = true;
  follow();
}

void TableWindow::sortBy(int column) {
  if (!table_) return;
  QHeaderView* header = view_->horizontalHeader();
  // Ascending, descending, then the editor's order again.
  if (table_->sortColumn() != column) {
    table_->setSort(column, false);
  } else if (!table_->descending()) {
    table_->setSort(column, true);
  } else {
    table_->setSort(-1, false);
  }
  for (QHeaderView* h : {header, frozen_->horizontalHeader()}) {
    h->setSortIndicatorShown(table_->sortColumn() >= 0);
    if (table_->sortColumn() >= 0)
      h->setSortIndicator(column, table_->descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  stale_ = true;
  follow();
}

std::vector<int> TableWindow::selectedElements() const {
  std::vector<int> out;
  for (const QModelIndex& i : view_->selectionModel()->selectedRows()) out.push_back(model_->element(i.row()));
  std::sort(out.begin(), out.end());
  return out;
}

void TableWindow::copyRows() {
  if (!table_) return;
  std::vector<int> rows = selectedElements();
  if (rows.empty() && model_->element(view_->currentIndex().row()) >= 0)
    rows.push_back(model_->element(view_->currentIndex().row()));
  const auto& c = editor_.collection(table_->handler().kind().index);
  std::vector<const Element*> elements;
  // In the order the table shows them.
  for (int r = 0; r < model_->rowCount(); ++r)
    if (std::binary_search(rows.begin(), rows.end(), model_->element(r))) elements.push_back(&c[model_->element(r)]);
  if (elements.empty()) return;
  QApplication::clipboard()->setText(QString::fromStdString(table_->copied(elements)));
}

void TableWindow::pasteRows() {
  if (!table_) return;
  const std::string text = QApplication::clipboard()->text().toStdString();
  run_([&] { editor_.paste(*table_, text); });
}

void TableWindow::deleteRows() {
  const std::vector<int> rows = selectedElements();
  if (rows.empty()) return;
  // The row after the first one deleted becomes current, as in every list; the one before it when the
  // last rows went. In the table's order, which a sort may have made another than the editor's.
  int first = model_->rowCount();
  for (const QModelIndex& i : view_->selectionModel()->selectedRows()) first = std::min(first, i.row());
  const auto deleted = [&rows](int element) { return std::binary_search(rows.begin(), rows.end(), element); };
  int next = -1;
  for (int r = first; r < model_->rowCount() && next < 0; ++r)
    if (!deleted(model_->element(r))) next = model_->element(r);
  for (int r = first - 1; r >= 0 && next < 0; --r)
    if (!deleted(model_->element(r))) next = model_->element(r);
  run_([&] {
    if (!editor_.removeRows(rows) || next < 0) return;
    // Its place in the collection once those before it are gone.
    editor_.setCurrentIndex(next - static_cast<int>(std::lower_bound(rows.begin(), rows.end(), next) - rows.begin()));
  });
}

void TableWindow::exportRows() {
  if (!table_) return;
  std::vector<int> shown, selected;
  const std::vector<int> chosen = selectedElements();
  for (int r = 0; r < model_->rowCount(); ++r) {
    shown.push_back(model_->element(r));
    if (std::binary_search(chosen.begin(), chosen.end(), shown.back())) selected.push_back(shown.back());
  }
  run_([&] { editor_.exportCsv(*table_, shown, selected); });
}

void TableWindow::importRows() {
  if (!table_) return;
  run_([&] { editor_.importCsv(*table_); });
}

// What the file changes is shown first, as the compare window shows changes; Применить makes it one step.
void TableWindow::updateRows() {
  if (!table_) return;
  std::unique_ptr<EditorUpdate> update;
  run_([&] { update = editor_.prepareUpdate(*table_); });
  if (!update) return;
  // What --delete-missing does is offered, off unless chosen: the missing ones are listed once it is.
  ReviewDialog::Preview more;
  if (!update->missing.empty()) {
    more.option = QStringLiteral("&Удалить элементы, которых нет в файле (%1)").arg(update->missing.size());
    more.withOption = &update->withMissing;
  }
  ReviewDialog preview(update->review, more, this);
  if (preview.exec() != QDialog::Accepted) return;
  update->deleteMissing = preview.optionChosen();
  run_([&] { editor_.applyUpdate(*update); });
}

void TableWindow::takeCurrent() {
  const int element = model_->element(view_->currentIndex().row());
  if (element < 0 || element == editor_.currentIndex()) return;
  run_([&] { editor_.setCurrentIndex(element); });
}

bool TableWindow::eventFilter(QObject* watched, QEvent* event) {
  // While a cell is edited its box has the keys, not the view.
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Delete && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      deleteRows();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace quillon::gui
