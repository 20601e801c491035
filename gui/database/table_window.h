#pragma once
// "Таблица": the elements of the database editor's kind and family as a table, over the same editor.
// Every change goes through the editor as one of its commands, so the element list and the table show
// the same elements and the same current one, and Правка takes any change back.
#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QUndoStack;

namespace quillon {
class DanEditor;
class FamilyTable;
}  // namespace quillon

namespace quillon::gui {

class FamilyTableModel;

class TableWindow final : public QDialog {
 public:
  using Run = std::function<void(const std::function<void()>&)>;
  // `run` runs a command of the editor and then sets every window from it again.
  TableWindow(DanEditor& editor, QUndoStack* stack, Run run, QWidget* parent);
  ~TableWindow() override;

  // Sets the table from the editor: its kind and family, its elements, its current element.
  void follow();

  QTableView* view() const { return view_; }
  // Opens the window beside `editor` where the screen has room for it, else beside the editor's `list`
  // (over the rest of the editor), else over it; always wholly on the screen, its frame included.
  void placeBeside(const QWidget* editor, const QWidget* list = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();  // another kind or family: new columns
  void applyFilter();
  void sortBy(int column);
  std::vector<int> selectedElements() const;
  void copyRows();
  void pasteRows();
  void deleteRows();
  void exportRows();
  void importRows();
  void updateRows();
  void takeCurrent();  // the table's current row made the editor's current element
  // Column widths and the window's size, kept per family in the program's settings.
  QString settingsKey() const;
  void keepLayout();
  void restoreLayout();
  void fitColumns();  // to a sample of the rows' texts
  void applyWidths();
  void showCount();

  DanEditor& editor_;
  Run run_;
  std::unique_ptr<FamilyTable> table_;
  FamilyTableModel* model_;
  QTableView* view_;
  QTableView* frozen_;  // the type column, over the view's left edge while it scrolls
  QLabel* count_;
  QLineEdit* filter_;
  QComboBox* filterColumn_;
  QTimer* filterDelay_;
  int kind_ = -2;
  int subgroup_ = -2;
  unsigned revision_ = 0;
  bool stale_ = true;  // the rows must be found again, whatever the editor did
  bool following_ = false;
  std::vector<int> widths_;  // the columns' widths; empty until the family's rows are first shown
  bool applyingWidths_ = false;
  int familySize_ = 0;  // the family's elements, shown or filtered out
};

}  // namespace quillon::gui
