#include "ui/form_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>

#include "ui/dialog_conduct.h"
#include "ui/form.h"
#include "ui/widget_helpers.h"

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

// Wide enough for a type or package name such as "BZX55C3V3".
int columnTextWidth() { return QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("BZX55C3V3")) + 12; }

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

}  // namespace

ModelDialog::ModelDialog(DialogModel& model, QWidget* parent) : QDialog(parent), target_(model), work_(model) {
  setWindowTitle(QString::fromStdString(model.form().caption));
  adoptDialogConduct(this);
}

QWidget* ModelDialog::control(int id) const { return findChild<QWidget*>(controlName(id)); }

void ModelDialog::trigger(int id) {
  store();
  work_.trigger(id);
  load();
}

void ModelDialog::addOkCancel(QBoxLayout* layout) {
  auto* box = new QDialogButtonBox;
  auto* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  auto* cancel = box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  ok->setObjectName(controlName(1));
  cancel->setObjectName(controlName(2));
  ok->setDefault(true);
  cancel->setAutoDefault(false);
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
  } else if (c.type == T::Combo) {
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& item : c.items) combo->addItem(QString::fromStdString(item));
    w = combo;
  } else {
    w = new QLineEdit;
  }
  w->setObjectName(controlName(c.id));
  bound_.push_back({&c, w, nullptr});
  return w;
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
      case T::Combo: {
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
      case T::Check:
        m.setInteger(id, static_cast<QCheckBox*>(b.widget)->isChecked() ? 1 : 0);
        break;
      case T::Combo:
        m.setText(id, toCp1251(static_cast<QComboBox*>(b.widget)->currentText()));
        break;
      default:
        m.setText(id, toCp1251(static_cast<QLineEdit*>(b.widget)->text()));
    }
  }
}

FormDialog::FormDialog(DialogModel& model, QWidget* parent) : ModelDialog(model, parent) {
  using T = ControlDecl::Type;
  auto* top = new QVBoxLayout(this);
  const auto& controls = model.form().controls;

  // Consecutive controls of one sort share a layout: labelled rows, a row of buttons, a row of columns,
  // a radio group.
  QFormLayout* rows = nullptr;
  QHBoxLayout* buttons = nullptr;
  QGridLayout* columns = nullptr;
  int column = 0;

  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlDecl& c = controls[i];
    if (c.type != T::Button) buttons = nullptr;
    if (c.type != T::Column) columns = nullptr;
    if (c.type == T::Button || c.type == T::Column || c.type == T::Radio) rows = nullptr;
    const QString label = QString::fromStdString(c.label);
    switch (c.type) {
      case T::Edit:
      case T::Integer:
      case T::Combo:
      case T::Check: {
        if (!rows) {
          rows = new QFormLayout;
          top->addLayout(rows);
        }
        QWidget* w = controls_.addField(c);
        if (c.type == T::Check)
          rows->addRow(w);
        else
          rows->addRow(label, w);
        if (!c.hint.empty()) rows->addRow(hintLabel(c.hint));
        break;
      }
      case T::Button: {
        if (!buttons) {
          buttons = new QHBoxLayout;
          buttons->addStretch();
          top->addLayout(buttons);
        }
        auto* b = new QPushButton(label);
        b->setObjectName(controlName(c.id));
        b->setAutoDefault(false);
        const int id = c.id;
        connect(b, &QPushButton::clicked, this, [this, id] { trigger(id); });
        buttons->insertWidget(buttons->count() - 1, b);
        if (!c.hint.empty()) top->addWidget(hintLabel(c.hint));
        break;
      }
      case T::Column: {
        if (!columns) {
          columns = new QGridLayout;
          columns->setHorizontalSpacing(2);
          top->addLayout(columns);
          column = 0;
        }
        auto* caption = new QLabel(label);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        // As narrow as the caption above it and a type name allow: a dozen columns must fit one row.
        QWidget* edit = controls_.addColumnEdit(c, std::max(columnTextWidth(), caption->sizeHint().width() + 6));
        columns->addWidget(caption, 0, column);
        columns->addWidget(edit, 1, column);
        if (!c.hint.empty()) columns->addWidget(hintLabel(c.hint), 2, column);
        ++column;
        break;
      }
      case T::Radio: {
        size_t end = i;
        while (end < controls.size() && controls[end].type == T::Radio) ++end;
        QButtonGroup* group = controls_.addRadioGroup(&c, static_cast<int>(end - i), this);
        auto* box = new QGroupBox(QStringLiteral("Вид"));
        auto* layout = new QVBoxLayout(box);
        for (QAbstractButton* b : group->buttons()) layout->addWidget(b);
        top->addWidget(box);
        i = end - 1;
        break;
      }
    }
  }

  addOkCancel(top);
  top->setSizeConstraint(QLayout::SetFixedSize);
}

void FormDialog::load() { controls_.load(model()); }

void FormDialog::store() { controls_.store(model()); }

}  // namespace quillon::gui
