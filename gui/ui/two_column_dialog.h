#pragma once
// A form in two columns side by side: the controls before its RightColumn token on the left, the rest on
// the right (the microcircuit, microcontroller and Arduino editors). Every value and state is the model's;
// the widgets only show it and forward clicks.
#include <vector>

#include "core/ui/form.h"
#include "gui/ui/form_dialog.h"

namespace quillon::gui {

class TwoColumnDialog final : public ModelDialog {
  Q_OBJECT
 public:
  TwoColumnDialog(DialogModel& model, QWidget* parent);

  void load() override;
  void store() override;

 private:
  std::vector<ControlDecl> left_, right_;  // the form's controls by column; bound widgets refer to them
  FormControls controls_;
};

}  // namespace quillon::gui
