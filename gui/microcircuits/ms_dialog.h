#pragma once
// Dialog 223, the microcircuit editor CCms: the form's fields and pictures beside the function list on
// the left, the pin list, pin buttons and memory slots on the right. Every value and state is the
// model's; the widgets only show it and forward clicks. Any form built around the shared pin panel
// (pins::pinPanel) lays out the same way, so other editors can register their form id with it.
#include <vector>

#include "ui/form.h"
#include "ui/form_dialog.h"

namespace quillon::gui {

class QtUi;

class MsDialog final : public ModelDialog {
  Q_OBJECT
 public:
  MsDialog(DialogModel& model, QWidget* parent);

  void load() override;
  void store() override;

 private:
  std::vector<ControlDecl> left_, right_;  // the form's controls by column; bound widgets refer to them
  FormControls controls_;
};

// Makes `ui` run the microcircuit, microcontroller and Arduino editors (223, 254, 260) with MsDialog;
// their sub-dialogs are generic forms.
void registerMicrocircuitDialogs(QtUi& ui);
// Makes `ui` run the form `formId` with MsDialog's layout.
void registerPanelDialog(QtUi& ui, int formId);

}  // namespace quillon::gui
