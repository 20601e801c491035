#pragma once
// Entry dialogs 134, 136 and 157 of the colour-code editor: the form's fields beside the "Вид" box,
// where each radio button stands in a row of drawn marked parts, one column per picture group.
#include <string_view>

#include "gui/ui/form_dialog.h"

class QPixmap;

namespace quillon {
struct CodeFamily;
}

namespace quillon::gui {

class QtUi;

class CodeEntryDialog final : public ModelDialog {
  Q_OBJECT
 public:
  CodeEntryDialog(DialogModel& model, const CodeFamily& family, QWidget* parent);

  void load() override;
  void store() override;

 private:
  FormControls controls_;
};

// Makes `ui` run the three entry dialogs with CodeEntryDialog.
void registerCodeEntryDialogs(QtUi& ui);

// A small part body with its colour bands; the picture's name decides the details, so that the
// pictures of one dialog differ.
QPixmap markedPartPicture(std::string_view name, int bands);

}  // namespace quillon::gui
