#include "ui/form_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>

#include "archive/codec.h"
#include "ui/form.h"

namespace quillon::gui {
namespace {

QString fromModel(const std::string& cp1251) { return QString::fromStdString(cp1251ToUtf8(cp1251)); }
std::string toModel(const QString& s) { return utf8ToCp1251Lossy(s.toStdString()); }
QString objectNameOf(int id) { return QStringLiteral("c%1").arg(id); }

QLabel* hintLabel(const std::string& text) {
  auto* label = new QLabel(QString::fromStdString(text));
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 0.85);
  label->setFont(f);
  return label;
}

}  // namespace

ModelDialog::ModelDialog(DialogModel& model, QWidget* parent) : QDialog(parent), target_(model), work_(model) {
  setWindowTitle(QString::fromStdString(model.form().caption));
}

QWidget* ModelDialog::control(int id) const { return findChild<QWidget*>(objectNameOf(id)); }

void ModelDialog::trigger(int id) {
  store();
  work_.trigger(id);
  load();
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

FormDialog::FormDialog(DialogModel& model, QWidget* parent) : ModelDialog(model, parent) {
  using T = ControlDecl::Type;
  auto* top = new QVBoxLayout(this);
  const auto& controls = model.form().controls;

  // Consecutive controls of one sort share a layout: labelled rows, a row of buttons, a row of columns.
  QFormLayout* rows = nullptr;
  QHBoxLayout* buttons = nullptr;
  QGridLayout* columns = nullptr;
  int column = 0;
  const auto closeRuns = [&](T next) {
    if (next != T::Button) buttons = nullptr;
    if (next != T::Column) columns = nullptr;
    if (next == T::Button || next == T::Column) rows = nullptr;
  };

  for (const ControlDecl& c : controls) {
    closeRuns(c.type);
    const QString label = QString::fromStdString(c.label);
    QWidget* w = nullptr;
    switch (c.type) {
      case T::Edit:
      case T::Integer:
      case T::Combo:
      case T::Check: {
        if (!rows) {
          rows = new QFormLayout;
          top->addLayout(rows);
        }
        if (c.type == T::Check) {
          w = new QCheckBox(label);
          rows->addRow(w);
        } else if (c.type == T::Combo) {
          auto* combo = new QComboBox;
          combo->setEditable(true);
          combo->setInsertPolicy(QComboBox::NoInsert);
          for (const auto& item : c.items) combo->addItem(QString::fromStdString(item));
          w = combo;
          rows->addRow(label, w);
        } else {
          w = new QLineEdit;
          rows->addRow(label, w);
        }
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
        b->setAutoDefault(false);
        const int id = c.id;
        connect(b, &QPushButton::clicked, this, [this, id] { trigger(id); });
        buttons->insertWidget(buttons->count() - 1, b);
        w = b;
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
        auto* edit = new QLineEdit;
        // As narrow as the caption above it: a dozen columns must fit one row.
        edit->setFixedWidth(std::max(56, caption->sizeHint().width() + 6));
        columns->addWidget(caption, 0, column);
        columns->addWidget(edit, 1, column);
        if (!c.hint.empty()) columns->addWidget(hintLabel(c.hint), 2, column);
        ++column;
        w = edit;
        break;
      }
    }
    w->setObjectName(objectNameOf(c.id));
    if (c.type != T::Button) bound_.push_back({&c, w});
    if (!c.hint.empty() && c.type == T::Button) top->addWidget(hintLabel(c.hint));
  }

  auto* box = new QDialogButtonBox;
  auto* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  auto* cancel = box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  ok->setObjectName(QStringLiteral("c1"));
  cancel->setObjectName(QStringLiteral("c2"));
  ok->setDefault(true);
  cancel->setAutoDefault(false);
  connect(box, &QDialogButtonBox::accepted, this, &FormDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &FormDialog::reject);
  top->addWidget(box);
  top->setSizeConstraint(QLayout::SetFixedSize);
}

void FormDialog::load() {
  using T = ControlDecl::Type;
  for (const Bound& b : bound_) {
    const int id = b.decl->id;
    switch (b.decl->type) {
      case T::Check:
        static_cast<QCheckBox*>(b.widget)->setChecked(model().integer(id) != 0);
        break;
      case T::Combo: {
        auto* combo = static_cast<QComboBox*>(b.widget);
        const QString text = fromModel(model().text(id));
        const int item = combo->findText(text, Qt::MatchExactly);
        if (item >= 0) combo->setCurrentIndex(item);
        combo->setEditText(text);
        break;
      }
      default: {
        auto* edit = static_cast<QLineEdit*>(b.widget);
        const QString text = fromModel(model().text(id));
        if (edit->text() != text) edit->setText(text);
      }
    }
  }
}

void FormDialog::store() {
  using T = ControlDecl::Type;
  for (const Bound& b : bound_) {
    const int id = b.decl->id;
    switch (b.decl->type) {
      case T::Check:
        model().setInteger(id, static_cast<QCheckBox*>(b.widget)->isChecked() ? 1 : 0);
        break;
      case T::Combo:
        model().setText(id, toModel(static_cast<QComboBox*>(b.widget)->currentText()));
        break;
      default:
        model().setText(id, toModel(static_cast<QLineEdit*>(b.widget)->text()));
    }
  }
}

}  // namespace quillon::gui
