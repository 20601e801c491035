#pragma once
// Dialog 131 "Кодировка": the widgets over CodeEditor. Every command goes to the editor, then every widget
// is set again from the editor's state.
#include <QDialog>
#include <functional>
#include <memory>

class QLineEdit;
class QListView;

namespace quillon {
class CodeEditor;
class Ui;
}  // namespace quillon

namespace quillon::gui {

class LineListModel;

class CodeDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit CodeDialog(Ui& ui, QWidget* parent = nullptr);
  ~CodeDialog() override;

  CodeEditor& editor() { return *editor_; }
  // As if the file were chosen in "Открыть".
  void openPath(const QString& path);

  // Escape and the close box: the editor may ask about unsaved changes and keep the dialog open.
  void reject() override;

 private:
  void command(const std::function<void()>& run);
  void sync();
  void tryClose();

  std::unique_ptr<CodeEditor> editor_;
  LineListModel* model_;
  QListView* list_;
  QLineEdit* version_;
  QLineEdit* signature_;
  bool syncing_ = false;
};

}  // namespace quillon::gui
