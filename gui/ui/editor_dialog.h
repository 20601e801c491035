#pragma once
// The frame of the three editor dialogs: every command goes to the editor, then every widget is set
// again from the editor's state, and every way of closing asks the editor first.
#include <QDialog>
#include <functional>

namespace quillon::gui {

class EditorDialog : public QDialog {
 public:
  using QDialog::QDialog;

  // Escape and the close box: the editor may ask about unsaved changes and keep the dialog open.
  void reject() override;

 protected:
  void command(const std::function<void()>& run);
  // "Закрыть", and Enter in any box since it is the default button.
  void tryClose();

  virtual bool requestClose() = 0;
  virtual void sync() = 0;

  // Set while sync() moves the widgets, so that their signals are not taken for the user's.
  bool syncing_ = false;
};

}  // namespace quillon::gui
