/*
 * Lays out one model's form as two columns and leaves every value to the model. The constructor
 * cuts the control list at the pin group, builds each half into its own column and binds the
 * widgets to controls_; load and store then copy between that binding and the model. The functions
 * at the end register this layout for form ids.
 */
#include "microcircuits/ms_dialog.h"

#include <QBoxLayout>
#include <algorithm>

#include "arduino/arduino_kind.h"
#include "microcircuits/mk_kind.h"
#include "microcircuits/ms_kind.h"
#include "ui/form.h"
#include "ui/qt_ui.h"

namespace quillon::gui {

MsDialog::MsDialog(DialogModel& model, QWidget* parent) : ModelDialog(model, parent) {
  const auto& controls = model.form().controls;
  // The pin panel and what follows it make the right-hand column.
  const auto split = std::find_if(controls.begin(), controls.end(), [](const ControlDecl& c) {
    return c.type == ControlDecl::Type::Group && c.label == "Назначение выводов";
  });
  // Without a group of that label split is end(), so all controls go left and the right column
  // stays empty.
  left_.assign(controls.begin(), split);
  right_.assign(split, controls.end());
  auto* top = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  // The fields and picture names want room to be read; the pin buttons set the right column's width.
  auto* left = new QWidget;
  // With an x 7 pixels wide this gives at least 392 pixels.
  left->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 56);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  auto* rightColumn = new QVBoxLayout;
  columns->addWidget(left);
  columns->addLayout(rightColumn, 1);
  top->addLayout(columns);
  const auto trigger = [this](int id) { ModelDialog::trigger(id); };
  buildForm(controls_, left_, leftColumn, this, trigger);
  buildForm(controls_, right_, rightColumn, this, trigger);
  leftColumn->addStretch();
  rightColumn->addStretch();
  addOkCancel(top);
}

void MsDialog::load() {
  controls_.load(model());
  // Comes after the values, so the states are shown for the loaded form.
  showEnabledStates();
}

void MsDialog::store() { controls_.store(model()); }

void registerPanelDialog(QtUi& ui, int formId) {
  ui.registerDialog(formId, [](DialogModel& model, QWidget* parent) -> ModelDialog* { return new MsDialog(model, parent); });
}

void registerMicrocircuitDialogs(QtUi& ui) {
  for (const FormDecl* f : {&ms::editorForm(), &mk::editorForm(), &arduino::dialogForm()}) registerPanelDialog(ui, f->id);
}

}  // namespace quillon::gui
