#include "gui/ui/form_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>
#include <functional>
#include <memory>

#include "core/kinds/kinds.h"
#include "gui/ui/dialog_conduct.h"
#include "core/ui/form.h"
#include "gui/ui/mnemonics.h"
#include "gui/ui/widget_helpers.h"

namespace quillon::gui {
namespace {

QLabel* hintLabel(const std::string& text) {
  auto* label = new QLabel(QString::fromStdString(text));
  // A short note on one line; wrapped, it would leave its last word alone on the next.
  label->setWordWrap(label->text().size() > 60);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 0.85);
  label->setFont(f);
  return label;
}

// Checks the button at `position`, or none when the group has no such button.
void checkPosition(QButtonGroup* group, int position) {
  if (QAbstractButton* b = group->button(position)) {
    b->setChecked(true);
    return;
  }
  // An exclusive group keeps one button checked; only a non-exclusive one lets the last go.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

// Enter on a list's current line runs the list's action, and goes no further: the sub-dialog the action
// opens may leave no window active when it closes, and the dialog's default button must not take the key.
class EnterOnLine final : public QObject {
 public:
  EnterOnLine(QAbstractItemView* view, std::function<void()> run) : QObject(view), view_(view), run_(std::move(run)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) ||
        (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    if (view_->currentIndex().isValid()) run_();
    return true;
  }

 private:
  QAbstractItemView* view_;
  std::function<void()> run_;
};

// The captions of a form's controls that take an Alt letter, push buttons first as giveMnemonics takes
// them.
QList<KeyWish> keyedCaptions(const FormDecl& f) {
  using T = ControlDecl::Type;
  QList<KeyWish> buttons, boxes;
  for (const ControlDecl& c : f.controls) {
    const bool keyed = c.type == T::Edit || c.type == T::Integer || c.type == T::Combo || c.type == T::Check ||
                       c.type == T::Column || (c.type == T::ColumnCombo && !c.under) || c.type == T::Radio;
    if (c.label.empty() || (!keyed && c.type != T::Button)) continue;
    (c.type == T::Button ? buttons : boxes).push_back({QString::fromStdString(c.label), {}, c.spareKey});
  }
  return buttons + boxes;
}

// For each form of an element kind: the key of every caption that two or more of the kind's forms show,
// so that it has one letter in all of them (Аналог is А wherever it can be). The captions shared most
// widely choose first.
using Wishes = QHash<QString, QChar>;
const Wishes* kindWishes(const FormDecl& form) {
  static const auto byForm = [] {
    QHash<const FormDecl*, std::shared_ptr<const Wishes>> out;
    for (const KindHandler& k : elementKinds()) {
      std::vector<const FormDecl*> forms;
      const std::function<void(const KindForm&)> add = [&](const KindForm& f) {
        forms.push_back(&f.form);
        if (!f.editForm.controls.empty()) forms.push_back(&f.editForm);
        for (const KindForm& sub : f.subforms) add(sub);
      };
      for (const KindForm& f : k.declaration().forms) add(f);
      QHash<QString, int> count;
      QStringList order;
      for (const FormDecl* f : forms) {
        QStringList captions;
        for (const KeyWish& w : keyedCaptions(*f)) captions << w.text;
        captions.removeDuplicates();
        for (const QString& c : captions)
          if (count[c]++ == 0) order << c;
      }
      std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) { return count[a] > count[b]; });
      QList<KeyWish> shared;
      for (const QString& c : order)
        if (count[c] >= 2) shared.push_back({c});
      const QStringList marked = withMnemonics(shared);
      auto wishes = std::make_shared<Wishes>();
      for (qsizetype i = 0; i < shared.size(); ++i)
        if (const QChar key = markedKey(marked[i]); !key.isNull()) wishes->insert(shared[i].text, key);
      // A wish one form cannot meet becomes the key the caption gets in the form of the most captions
      // that gives it one (where the keys are scarcest), until the forms agree.
      for (int round = 0; round < 4; ++round) {
        QHash<QString, std::pair<qsizetype, QChar>> got;  // the largest form's count of captions, and the key
        bool agree = true;
        for (const FormDecl* f : forms) {
          QList<KeyWish> texts = keyedCaptions(*f);
          for (KeyWish& w : texts) w.preferred = wishes->value(w.text);
          const QStringList keyed = withMnemonics(texts);
          for (qsizetype i = 0; i < texts.size(); ++i) {
            const QChar key = markedKey(keyed[i]);
            if (texts[i].preferred.isNull() || key.isNull()) continue;
            if (key != texts[i].preferred) agree = false;
            auto& g = got[texts[i].text];
            if (texts.size() > g.first) g = {texts.size(), key};
          }
        }
        if (agree) break;
        for (auto g = got.cbegin(); g != got.cend(); ++g) wishes->insert(g.key(), g.value().second);
      }
      for (const FormDecl* f : forms) out.insert(f, wishes);
    }
    return out;
  }();
  const auto it = byForm.find(&form);
  return it == byForm.end() ? nullptr : it->get();
}

}  // namespace

void ModelDialog::wishAltKeys() {
  const Wishes* wishes = kindWishes(work_.form());
  for (const ControlDecl& c : work_.form().controls) {
    QWidget* box = c.label.empty() ? nullptr : control(c.id);
    if (!box) continue;
    // The letter goes to a check box itself, or to the label of a box.
    QWidget* bearer = qobject_cast<QAbstractButton*>(box);
    if (!bearer)
      for (QLabel* l : findChildren<QLabel*>())
        if (l->buddy() == box) bearer = l;
    if (!bearer) continue;
    if (c.spareKey) bearer->setProperty(kSpareKey, true);
    if (wishes)
      if (const auto key = wishes->find(QString::fromStdString(c.label)); key != wishes->end())
        bearer->setProperty(kWishedKey, QString(*key));
  }
}

ModelDialog::ModelDialog(DialogModel& model, QWidget* parent) : QDialog(parent), target_(model), work_(model) {
  setWindowTitle(QString::fromStdString(model.caption()));
  adoptDialogConduct(this);
}

void ModelDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  QWidget* w = control(work_.selectedOnOpen());
  if (!w) return;
  w->setFocus(Qt::OtherFocusReason);
  if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
}

QWidget* ModelDialog::control(int id) const { return findChild<QWidget*>(controlName(id)); }

void ModelDialog::trigger(int id) {
  store();
  work_.trigger(id);
  load();
}

void ModelDialog::showEnabledStates() {
  for (const auto& c : work_.form().controls)
    if (c.id != 0)
      if (QWidget* w = control(c.id)) w->setEnabled(work_.enabled(c.id) && !c.unavailable);
}

void ModelDialog::placeBody(QBoxLayout* top, QWidget* body) {
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // Room left by the frame's title bar, the dialog's margins and the row of OK and Отмена.
  const QSize room(available.width() - 40, available.height() - 110);
  const QSize hint = body->sizeHint();
  if (hint.width() <= room.width() && hint.height() <= room.height()) {
    top->addWidget(body);
    return;
  }
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(body);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  scroll->setFixedSize(std::min(hint.width() + bar, room.width()), std::min(hint.height() + bar, room.height()));
  top->addWidget(scroll);
}

void ModelDialog::bindEnterKeys() {
  for (const auto& c : work_.form().controls)
    if (c.enterPresses)
      if (QWidget* box = control(c.id))
        if (auto* add = qobject_cast<QPushButton*>(control(c.enterPresses))) pressOnEnter(box, add);
}

void ModelDialog::addOkCancel(QBoxLayout* layout) {
  auto* box = new QDialogButtonBox;
  auto* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(controlName(1));
  ok->setDefault(true);
  if (const std::string& text = model().form().cancelText; !text.empty()) {
    auto* cancel = box->addButton(QString::fromStdString(text), QDialogButtonBox::RejectRole);
    cancel->setObjectName(controlName(2));
    cancel->setAutoDefault(false);
  }
  connect(box, &QDialogButtonBox::accepted, this, &ModelDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &ModelDialog::reject);
  layout->addWidget(box);
}

void ModelDialog::accept() {
  store();
  if (const auto rejection = work_.validate()) {
    QMessageBox::warning(this, QStringLiteral("Quillon"), QString::fromStdString(rejection->message));
    if (QWidget* w = control(rejection->focusControl)) {
      w->setFocus();
      if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    }
    return;
  }
  target_ = work_;
  QDialog::accept();
}

QWidget* FormControls::addField(const ControlDecl& c) {
  using T = ControlDecl::Type;
  QWidget* w = nullptr;
  if (c.type == T::Check) {
    w = new QCheckBox(QString::fromStdString(c.label));
  } else if (c.type == T::Combo || c.type == T::ColumnCombo) {
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& item : c.items) combo->addItem(QString::fromStdString(item));
    // The text part is what a screen reader lands on when typing into the combo.
    if (!c.label.empty()) combo->lineEdit()->setAccessibleName(QString::fromStdString(c.label));
    w = combo;
  } else {
    w = new QLineEdit;
  }
  w->setObjectName(controlName(c.id));
  if (c.unavailable) w->setEnabled(false);
  if (!c.tooltip.empty()) w->setToolTip(QString::fromStdString(c.tooltip));
  if (auto* edit = qobject_cast<QLineEdit*>(w); edit && c.readOnly) edit->setReadOnly(true);
  bound_.push_back({&c, w, nullptr});
  return w;
}

QWidget* FormControls::addList(const ControlDecl& c) {
  auto* view = new QListView;
  view->setModel(new QStringListModel(view));
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setObjectName(controlName(c.id));
  view->setAccessibleName(QString::fromStdString(c.label));
  bound_.push_back({&c, view, nullptr});
  return view;
}

QWidget* FormControls::addColumnEdit(const ControlDecl& c, int width) {
  auto* edit = new QLineEdit;
  edit->setFixedWidth(width);
  edit->setObjectName(controlName(c.id));
  bound_.push_back({&c, edit, nullptr});
  return edit;
}

QButtonGroup* FormControls::addRadioGroup(const ControlDecl* first, int count, QObject* owner) {
  auto* group = new QButtonGroup(owner);
  for (int i = 0; i < count; ++i) {
    auto* b = new QRadioButton(QString::fromStdString(first[i].label));
    b->setObjectName(controlName(first[i].id));
    group->addButton(b, i);
  }
  bound_.push_back({first, nullptr, group});
  return group;
}

void FormControls::load(const DialogModel& m) const {
  using T = ControlDecl::Type;
  for (const Bound& b : bound_) {
    const int id = b.decl->id;
    if (b.radios) {
      checkPosition(b.radios, m.integer(id));
      continue;
    }
    switch (b.decl->type) {
      case T::Check:
        static_cast<QCheckBox*>(b.widget)->setChecked(m.integer(id) != 0);
        break;
      case T::List: {
        auto* view = static_cast<QListView*>(b.widget);
        QStringList lines;
        for (const auto& line : m.lines(id)) lines << fromCp1251(line);
        auto* model = static_cast<QStringListModel*>(view->model());
        if (model->stringList() != lines) model->setStringList(lines);
        selectViewRow(view, m.selectedRow(id));
        break;
      }
      case T::Combo:
      case T::ColumnCombo: {
        // The model already holds the text to show (core matched it against the items).
        auto* combo = static_cast<QComboBox*>(b.widget);
        const QString text = fromCp1251(m.text(id));
        const int item = combo->findText(text, Qt::MatchExactly);
        if (item >= 0) combo->setCurrentIndex(item);
        combo->setEditText(text);
        break;
      }
      default:
        setIfDiffers(static_cast<QLineEdit*>(b.widget), m.text(id));
    }
  }
}

void FormControls::store(DialogModel& m) const {
  using T = ControlDecl::Type;
  for (const Bound& b : bound_) {
    const int id = b.decl->id;
    if (b.radios) {
      m.setInteger(id, b.radios->checkedId());  // -1 when none is checked
      continue;
    }
    switch (b.decl->type) {
      case T::Check: {
        // An untouched box keeps the value read, 5 as much as 1.
        const bool checked = static_cast<QCheckBox*>(b.widget)->isChecked();
        if (checked != (m.integer(id) != 0)) m.setInteger(id, checked ? 1 : 0);
        break;
      }
      case T::Combo:
      case T::ColumnCombo:
        m.setText(id, toCp1251(static_cast<QComboBox*>(b.widget)->currentText()));
        break;
      case T::List:
        m.setSelectedRow(id, selectedRow(static_cast<QListView*>(b.widget)));
        break;
      default:
        m.setText(id, toCp1251(static_cast<QLineEdit*>(b.widget)->text()));
    }
  }
}

namespace {

// Lays out a form's controls in declaration order. Consecutive controls of one sort share a layout:
// labelled rows, a row of buttons, a grid of columns (caption above, unit combos below), a radio group;
// Group and Line open a group box or a row of labelled controls until their End.
class FormBuilder {
 public:
  FormBuilder(FormControls& controls, QWidget* owner, const std::function<void(int)>& trigger)
      : controls_(controls), owner_(owner), trigger_(trigger) {}

  void build(const std::vector<ControlDecl>& cs, QBoxLayout* top) {
    stack_.push_back({top, false});
    const int lineSpan = maxRowWidth(top);
    for (size_t i = 0; i < cs.size(); ++i) {
      const ControlDecl& c = cs[i];
      if (stack_.back().grid && c.type != T::End) {
        addToGrid(c);
        continue;
      }
      const ControlDecl* next = i + 1 < cs.size() ? &cs[i + 1] : nullptr;
      // A "<" chooser declared right after its box stands beside it.
      const bool chooserFollows = next && next->type == T::Picture && next->target == c.id;
      if (c.type != T::Button && c.type != T::Picture) buttons_ = nullptr;
      const bool underColumn = c.type == T::Check && c.under;
      if (c.type != T::Column && c.type != T::ColumnCombo && c.type != T::Picture && !underColumn) grid_ = nullptr;
      // Labels, rows of buttons and lines stay in the labelled rows around them, so that every box of a
      // block starts at one x.
      const bool joinsRows = c.type == T::Edit || c.type == T::Integer || c.type == T::Combo || c.type == T::Check ||
                             c.type == T::Label || c.type == T::Line || c.type == T::Button || c.type == T::Picture ||
                             c.type == T::Break ||
                             (c.type == T::End && stack_.back().lineInRows);
      if (!joinsRows) stack_.back().rows = nullptr;
      switch (c.type) {
        case T::Edit:
        case T::Integer:
        case T::Combo:
        case T::Check:
          if (underColumn && grid_) {
            addColumn(c, nullptr);
            break;
          }
          addField(c, chooserFollows ? next : nullptr);
          if (chooserFollows) ++i;
          break;
        case T::Button:
        case T::Picture:
          addButton(c);
          break;
        case T::Column:
        case T::ColumnCombo:
          addColumn(c, chooserFollows ? next : nullptr);
          if (chooserFollows) ++i;
          break;
        case T::Radio: {
          size_t end = i;
          while (end < cs.size() && cs[end].type == T::Radio) ++end;
          QButtonGroup* group = controls_.addRadioGroup(&c, static_cast<int>(end - i), owner_);
          auto* box = new QGroupBox(QStringLiteral("Вид"));
          auto* layout = new QVBoxLayout(box);
          for (QAbstractButton* b : group->buttons()) layout->addWidget(b);
          current()->addWidget(box);
          i = end - 1;
          break;
        }
        case T::Group: {
          // Untitled: a plain column, e.g. the left side of a row of two.
          QWidget* box = c.label.empty() ? new QWidget : new QGroupBox(QString::fromStdString(c.label));
          current()->addWidget(box, 0, Qt::AlignTop);
          auto* column = new QVBoxLayout(box);
          if (c.label.empty()) column->setContentsMargins(0, 0, 0, 0);
          stack_.push_back({column, false});
          break;
        }
        case T::Line: {
          auto* line = new QHBoxLayout;
          Container row{line, true};
          row.span = lineSpan;
          if (QFormLayout* rows = inLine() ? nullptr : stack_.back().rows) {
            // Placed as a row when its first control comes: that control's label in the label column.
            row.lineInRows = rows;
          } else {
            current()->addLayout(line);
          }
          stack_.push_back(row);
          break;
        }
        case T::List: {
          auto* w = static_cast<QListView*>(controls_.addList(c));
          // Lists of the user's data show a useful number of lines.
          w->setMinimumHeight(w->fontMetrics().lineSpacing() * 7 + 2 * w->frameWidth());
          QObject::connect(w, &QListView::doubleClicked, owner_, [trigger = trigger_, id = c.id] { trigger(id); });
          w->installEventFilter(new EnterOnLine(w, [trigger = trigger_, id = c.id] { trigger(id); }));
          current()->addWidget(w);
          break;
        }
        case T::Label:
          if (!inLine() && stack_.back().rows)
            stack_.back().rows->addRow(new QLabel(QString::fromStdString(c.label)));
          else
            addInLine(new QLabel(QString::fromStdString(c.label)));
          break;
        case T::Grid: {
          auto* grid = new QGridLayout;
          current()->addLayout(grid);
          stack_.push_back({nullptr, false, grid, std::max(1, c.columns)});
          break;
        }
        case T::End:
          if (stack_.size() > 1) {
            if (stack_.back().lineInRows && !stack_.back().placed) stack_[stack_.size() - 2].rows->addRow(current());
            if (stack_.back().isLine) stack_.back().layout->addStretch();
            if (stack_.back().grid) stack_.back().grid->setColumnStretch(stack_.back().columns, 1);
            stack_.pop_back();
          }
          break;
        case T::Break:
        case T::RightColumn:  // a two-column dialog splits its controls there
          break;
      }
    }
  }

 private:
  struct Container {
    QBoxLayout* layout;
    bool isLine;  // a row of labelled controls side by side
    QGridLayout* grid = nullptr;  // a grid of plain controls instead
    int columns = 0;
    int next = 0;
    QFormLayout* rows = nullptr;  // the labelled rows controls are added to now
    // A line that is a row of its container's labelled rows, placed with its first control.
    QFormLayout* lineInRows = nullptr;
    bool placed = false;
    int span = 0;   // a line wraps past this width
    int width = 0;  // of the line's current row so far
  };

  // How wide a row of columns or a line may grow before it wraps, so that the dialog fits a 1024x768
  // screen (less its frame and margins).
  static int maxRowWidth(QBoxLayout*) { return 930; }

  // A widget for the current line: a line wraps onto a new row below before it would grow too wide.
  void addInLine(QWidget* w, QWidget* companion = nullptr) {
    Container& line = stack_.back();
    if (!line.isLine) {
      current()->addWidget(w);
      return;
    }
    const int width = w->sizeHint().width() + (companion ? companion->sizeHint().width() + 6 : 0) + 6;
    const bool parentIsLine = stack_.size() > 1 && stack_[stack_.size() - 2].isLine;
    if (line.width > 0 && line.width + width > line.span && !parentIsLine) {
      line.layout->addStretch();
      auto* next = new QHBoxLayout;
      if (line.lineInRows)
        line.lineInRows->addRow(next);
      else
        stack_[stack_.size() - 2].layout->addLayout(next);
      line.layout = next;
      line.width = 0;
    }
    placeLine();
    if (companion) line.layout->addWidget(companion);
    line.layout->addWidget(w);
    line.width += width;
  }

  // A line within labelled rows goes in as a row when it first gets a control.
  void placeLine(QLabel* label = nullptr) {
    Container& line = stack_.back();
    if (!line.lineInRows || line.placed) return;
    line.placed = true;
    if (label)
      line.lineInRows->addRow(label, line.layout);
    else
      line.lineInRows->addRow(line.layout);
  }

  void addToGrid(const ControlDecl& c) {
    Container& g = stack_.back();
    QWidget* w = nullptr;
    switch (c.type) {
      case T::Button:
      case T::Picture:
        w = makeButton(c);
        break;
      case T::Label:
        w = new QLabel(QString::fromStdString(c.label));
        break;
      default:
        w = controls_.addField(c);
        w->setAccessibleName(QString::fromStdString(c.label));
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
          box->setText({});
          connectCheck(box, c.id);
        }
    }
    // A heading ends where its column's boxes stand, so that "a" of "Перемычки a" is over column a.
    Qt::Alignment align = {};
    if (c.type == T::Label) align = Qt::AlignRight | Qt::AlignBottom;
    if (c.type == T::Check) align = Qt::AlignRight;
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      // A grid of many buttons is as wide as their captions, not as the style's usual button.
      b->setFixedWidth(std::max(b->fontMetrics().horizontalAdvance(b->text()) + 18, 40));
    }
    g.grid->addWidget(w, g.next / g.columns, g.next % g.columns, align);
    ++g.next;
  }

  void connectCheck(QCheckBox* box, int id) {
    QObject::connect(box, &QCheckBox::clicked, owner_, [trigger = trigger_, id] { trigger(id); });
  }
  QBoxLayout* current() const { return stack_.back().layout; }
  bool inLine() const { return stack_.back().isLine; }

  QPushButton* makeButton(const ControlDecl& c) {
    auto* b = new QPushButton(QString::fromStdString(c.label));
    b->setObjectName(controlName(c.id));
    b->setAutoDefault(false);
    const int id = c.id;
    // The builder is gone by the time a button is clicked.
    QObject::connect(b, &QPushButton::clicked, owner_, [trigger = trigger_, id] { trigger(id); });
    if (!c.tooltip.empty()) b->setToolTip(QString::fromStdString(c.tooltip));
    if (c.type == T::Picture) {
      b->setAccessibleDescription(QStringLiteral("Выбрать рисунок"));
      b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("<")) + 16);
    }
    return b;
  }

  void addField(const ControlDecl& c, const ControlDecl* chooser) {
    QWidget* w = controls_.addField(c);
    if (auto* box = qobject_cast<QCheckBox*>(w)) connectCheck(box, c.id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // As wide as its longest item within reason, not the whole dialog.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      combo->setMaximumWidth(combo->fontMetrics().averageCharWidth() * 48);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && c.chars) {
      // A box declared wide, as for a line of code.
      edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * c.chars);
    }
    QWidget* field = w;
    if (chooser) {
      // A buddy names its box only among the label's siblings; the row wrapping the box hides it.
      w->setAccessibleName(QString::fromStdString(c.label));
      field = new QWidget;
      auto* row = new QHBoxLayout(field);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(w, 1);
      row->addWidget(makeButton(*chooser));
    }
    if (inLine()) {
      QLabel* label = nullptr;
      if (c.type != T::Check) {
        label = new QLabel(QString::fromStdString(c.label));
        label->setBuddy(w);
      }
      Container& line = stack_.back();
      if (line.lineInRows && !line.placed && label) {
        // The line's first label stands in the label column of the rows around it.
        placeLine(label);
        line.layout->addWidget(field);
        line.width += field->sizeHint().width() + 6;
        return;
      }
      addInLine(field, label);
      return;
    }
    QFormLayout*& rows = stack_.back().rows;
    if (!rows) {
      rows = new QFormLayout;
      current()->addLayout(rows);
    }
    if (c.type == T::Check) {
      rows->addRow(field);
    } else {
      auto* label = new QLabel(QString::fromStdString(c.label));
      label->setBuddy(w);
      rows->addRow(label, field);
    }
    if (!c.hint.empty()) rows->addRow(hintLabel(c.hint));
  }

  void addButton(const ControlDecl& c) {
    if (inLine()) {
      addInLine(makeButton(c));
      return;
    }
    if (!buttons_) {
      buttons_ = new QHBoxLayout;
      buttons_->addStretch();
      if (QFormLayout* rows = stack_.back().rows)
        rows->addRow(buttons_);
      else
        current()->addLayout(buttons_);
    }
    buttons_->insertWidget(buttons_->count() - 1, makeButton(c));
    if (!c.hint.empty()) current()->addWidget(hintLabel(c.hint));
  }

  void addColumn(const ControlDecl& c, const ControlDecl* chooser) {
    const QString text = QString::fromStdString(c.label);
    int width = 0;
    QWidget* w = nullptr;
    if (!c.under) {
      w = c.type == T::ColumnCombo || c.type == T::Check ? controls_.addField(c) : nullptr;
      width = columnWidth(c, w);
      // A row of columns wraps, each column keeping its caption, box and unit together.
      const int needed = width + 2 + (chooser ? 40 : 0);
      if (grid_ && gridWidth_ + needed > maxRowWidth(nullptr)) grid_ = nullptr;
    }
    if (!grid_) {
      grid_ = new QGridLayout;
      grid_->setHorizontalSpacing(2);
      auto* row = new QHBoxLayout;
      row->addLayout(grid_);
      row->addStretch();
      current()->addLayout(row);
      gridWidth_ = 0;
    }
    if (c.under) {
      // A unit combo under the edit of its column, in whichever row of columns that went.
      w = controls_.addField(c);
      for (const auto& [id, place] : columns_)
        if (id == c.under) {
          place.first->addWidget(w, 2, place.second);
          w->setFixedWidth(place.first->itemAtPosition(1, place.second)->widget()->minimumWidth());
        }
      w->setAccessibleName(text);
      return;
    }
    auto* caption = new QLabel(text);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    caption->setWordWrap(true);
    caption->setFixedWidth(width);
    if (!w) w = controls_.addColumnEdit(c, width);
    w->setFixedWidth(width);
    caption->setBuddy(w);
    const int column = grid_->columnCount() == 1 && !grid_->itemAtPosition(0, 0) ? 0 : grid_->columnCount();
    columns_.push_back({c.id, {grid_, column}});
    grid_->addWidget(caption, 0, column);
    grid_->addWidget(w, 1, column);
    gridWidth_ += width + 2;
    if (!c.hint.empty()) grid_->addWidget(hintLabel(c.hint), 3, column);
    if (chooser) {
      columns_.push_back({chooser->id, {grid_, column + 1}});
      QPushButton* b = makeButton(*chooser);
      grid_->addWidget(b, 1, column + 1);
      gridWidth_ += b->sizeHint().width() + 2;
    }
  }

  // As narrow as the caption and a type name such as "BZX55C3V3" allow; a combo shows its longest item.
  int columnWidth(const ControlDecl& c, QWidget* combo) const {
    const QFontMetrics fm(owner_->font());
    const int typeWidth = fm.horizontalAdvance(QStringLiteral("BZX55C3V3")) + 12;
    int width = std::clamp(fm.horizontalAdvance(QString::fromStdString(c.label)) + 8, typeWidth, std::max(104, typeWidth));
    if (combo)
      for (const auto& item : c.items)
        width = std::max(width, combo->fontMetrics().horizontalAdvance(QString::fromStdString(item)) + 36);
    return width;
  }

  using T = ControlDecl::Type;
  FormControls& controls_;
  QWidget* owner_;
  std::function<void(int)> trigger_;
  std::vector<Container> stack_;
  QHBoxLayout* buttons_ = nullptr;
  QGridLayout* grid_ = nullptr;
  int gridWidth_ = 0;
  std::vector<std::pair<int, std::pair<QGridLayout*, int>>> columns_;  // control id, its grid and column
};

}  // namespace

namespace {
// A check box that hands the dialog over between two sets of controls.
void applySwitch(const ModelDialog& d, const ControlDecl& c) {
  auto* box = qobject_cast<QCheckBox*>(d.control(c.id));
  if (!box) return;
  for (int id : c.enables)
    if (QWidget* w = d.control(id)) w->setEnabled(box->isChecked());
  for (int id : c.disables)
    if (QWidget* w = d.control(id)) w->setEnabled(!box->isChecked());
}

// The group boxes that are all a row holds, side by side; none when it holds anything else.
std::vector<QGroupBox*> groupBoxesOf(QLayout* row) {
  std::vector<QGroupBox*> boxes;
  if (!qobject_cast<QHBoxLayout*>(row)) return {};
  for (int i = 0; i < row->count(); ++i) {
    QLayoutItem* item = row->itemAt(i);
    if (item->spacerItem()) continue;
    auto* box = qobject_cast<QGroupBox*>(item->widget());
    if (!box) return {};
    boxes.push_back(box);
  }
  return boxes;
}

// Rows of group boxes one under another share their column widths, so that the boxes stand in columns.
void alignGroupColumns(QLayout* root) {
  QList<QFormLayout*> forms = root->findChildren<QFormLayout*>();
  if (auto* f = qobject_cast<QFormLayout*>(root)) forms.prepend(f);
  for (QFormLayout* form : forms) {
    std::vector<std::vector<QGroupBox*>> run;
    const auto align = [&run] {
      if (run.size() >= 2)
        for (size_t col = 0; col < run.front().size(); ++col) {
          int width = 0;
          for (const auto& row : run) width = std::max(width, row[col]->sizeHint().width());
          for (const auto& row : run) row[col]->setMinimumWidth(width);
        }
      run.clear();
    };
    for (int r = 0; r < form->rowCount(); ++r) {
      QLayoutItem* item = form->itemAt(r, QFormLayout::SpanningRole);
      const auto boxes = item && item->layout() ? groupBoxesOf(item->layout()) : std::vector<QGroupBox*>{};
      if (boxes.size() < 2 || (!run.empty() && boxes.size() != run.front().size())) align();
      if (boxes.size() >= 2) run.push_back(boxes);
    }
    align();
  }
}

}  // namespace

void buildForm(FormControls& fields, const std::vector<ControlDecl>& controls, QBoxLayout* layout, QWidget* owner,
               const std::function<void(int)>& trigger) {
  FormBuilder(fields, owner, trigger).build(controls, layout);
  alignGroupColumns(layout);
}

FormDialog::FormDialog(DialogModel& model, QWidget* parent) : ModelDialog(model, parent) {
  auto* top = new QVBoxLayout(this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  buildForm(controls_, model.form().controls, column, this, [this](int id) { trigger(id); });
  placeBody(top, body);
  bindEnterKeys();
  addOkCancel(top);
  top->setSizeConstraint(QLayout::SetFixedSize);
  for (const ControlDecl& c : model.form().controls)
    if (c.type == ControlDecl::Type::Check && (!c.enables.empty() || !c.disables.empty()))
      if (auto* box = qobject_cast<QCheckBox*>(control(c.id)))
        connect(box, &QCheckBox::toggled, this, [this, &c] { applySwitch(*this, c); });
}

void FormDialog::load() {
  controls_.load(model());
  showEnabledStates();
  for (const ControlDecl& c : model().form().controls) applySwitch(*this, c);
}

void FormDialog::store() { controls_.store(model()); }

}  // namespace quillon::gui
