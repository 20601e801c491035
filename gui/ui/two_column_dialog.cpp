/*
 * Splits a form's controls at the RightColumn token and builds each part into its own column. Both
 * parts are bound through the same FormControls, so loading and storing treat them as one form,
 * and clicks from either go to ModelDialog::trigger.
 */
#include "gui/ui/two_column_dialog.h"

#include <QBoxLayout>
#include <algorithm>

#include "core/ui/form.h"

namespace quillon::gui {

TwoColumnDialog::TwoColumnDialog(DialogModel& model, QWidget* parent) : ModelDialog(model, parent) {
  const auto& controls = model.form().controls;
  const auto split = std::find_if(controls.begin(), controls.end(),
                                  [](const ControlDecl& c) { return c.type == ControlDecl::Type::RightColumn; });
  // Without a token everything goes left and the right column stays empty. Both vectors must be
  // complete before buildForm and unchanged afterwards, because bound widgets refer to their
  // elements.
  left_.assign(controls.begin(), split);
  if (split != controls.end()) right_.assign(split + 1, controls.end());
  auto* top = new QVBoxLayout(this);
  auto* body = new QWidget;
  auto* columns = new QHBoxLayout(body);
  columns->setContentsMargins(0, 0, 0, 0);
  // The fields and picture names want room to be read; the pin buttons set the right column's width.
  auto* left = new QWidget;
  // Measured in the dialog's font, so the minimum grows with the text size.
  left->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 44);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  auto* rightColumn = new QVBoxLayout;
  columns->addWidget(left);
  columns->addLayout(rightColumn, 1);
  const auto trigger = [this](int id) { ModelDialog::trigger(id); };
  buildForm(controls_, left_, leftColumn, this, trigger);
  buildForm(controls_, right_, rightColumn, this, trigger);
  // The stretch takes the spare height, keeping the shorter column's rows at the top.
  leftColumn->addStretch();
  rightColumn->addStretch();
  placeBody(top, body);
  bindEnterKeys();
  addOkCancel(top);
}

void TwoColumnDialog::load() {
  controls_.load(model());
  showEnabledStates();
}

void TwoColumnDialog::store() { controls_.store(model()); }

}  // namespace quillon::gui
