#include "ui/editor_dialog.h"

namespace quillon::gui {

void EditorDialog::command(const std::function<void()>& run) {
  run();
  sync();
}

void EditorDialog::tryClose() {
  if (requestClose())
    QDialog::done(QDialog::Accepted);
  else
    sync();
}

void EditorDialog::reject() {
  if (requestClose())
    QDialog::reject();
  else
    sync();
}

}  // namespace quillon::gui
