#pragma once
// Dialog 140 "Данные": the widgets over DanEditor. Every command goes to the editor, then every widget
// is set again from the editor's state; the widgets hold nothing of their own.
#include "gui/ui/editor_dialog.h"
#include <memory>
#include <optional>

class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;

namespace quillon {
class DanEditor;
class EditorMerge;
struct Review;
class Ui;
}  // namespace quillon

namespace quillon::gui {

class LineListModel;
class TableWindow;

class DanDialog final : public EditorDialog {
  Q_OBJECT
 public:
  explicit DanDialog(Ui& ui, QWidget* parent = nullptr);
  ~DanDialog() override;

  DanEditor& editor() { return *editor_; }
  // "Таблица": the window of the current family's table, opened on first use.
  TableWindow* showTable();
  TableWindow* tableWindow() const { return table_; }

 private:
  void settle() override;
  void sync() override;
  void findNext();  // "Поиск", Enter in the search box, F3
  void showReview(const std::optional<Review>& review);
  void mergeFile();  // Файл → "Объединить…"
  // The merge window over conflicts the editor left to settle; nothing: none.
  void settleMerge(std::unique_ptr<EditorMerge> merge);
  void takeKind();  // the kind selected in list 1147, unless it is the one shown

  std::unique_ptr<DanEditor> editor_;
  TableWindow* table_ = nullptr;
  LineListModel* model_;
  QListView* list_;
  QListWidget* kinds_;
  QListWidget* subgroups_;
  QLineEdit* version_;
  QLineEdit* signature_;
  QLineEdit* code_;
  QLineEdit* search_;
  QPushButton* save_;
};

}  // namespace quillon::gui
