#pragma once
// The conflicts of "Объединить…": each settled by choosing a side, for one conflict, for all of a record
// or for all; each choice undone by Ctrl+Z. "Применить" (accept) only once every conflict has a side. A line
// activated (double click or Enter) hands its element to `open`.
#include <QDialog>
#include <functional>

namespace quillon {
class EditorMerge;
}

class QLabel;
class QPushButton;
class QTableWidget;

namespace quillon::gui {

class MergeDialog final : public QDialog {
 public:
  // `merge` must outlive the window.
  MergeDialog(EditorMerge& merge, std::function<void(int element)> open, QWidget* parent);
  QTableWidget* conflicts() const { return table_; }

 private:
  void choose(int scope, bool theirs);  // 0: the selected conflict, 1: its record, 2: all
  void undo();
  void refresh();

  EditorMerge& merge_;
  QTableWidget* table_;
  QLabel* left_;
  QPushButton* apply_;
  QPushButton* undo_;
};

}  // namespace quillon::gui
