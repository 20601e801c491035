#pragma once
// Dialog 131 "Кодировка": the widgets over CodeEditor. Every command goes to the editor, then every widget
// is set again from the editor's state.
#include "gui/ui/editor_dialog.h"
#include <memory>

class QLineEdit;
class QListView;

namespace quillon {
class CodeEditor;
class Ui;
}  // namespace quillon

namespace quillon::gui {

class LineListModel;

class CodeDialog final : public EditorDialog {
  Q_OBJECT
 public:
  explicit CodeDialog(Ui& ui, QWidget* parent = nullptr);
  ~CodeDialog() override;

  CodeEditor& editor() { return *editor_; }

 private:
  void sync() override;

  std::unique_ptr<CodeEditor> editor_;
  LineListModel* model_;
  QListView* list_;
  QLineEdit* version_;
  QLineEdit* signature_;
};

}  // namespace quillon::gui
