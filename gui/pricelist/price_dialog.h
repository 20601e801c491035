#pragma once
// Dialog 179 "Прайс лист": the widgets over PriceEditor. Every command goes to the editor, then every
// widget is set again from the editor's state.
#include "gui/ui/editor_dialog.h"
#include <memory>

class QLineEdit;
class QListWidget;
class QTableView;

namespace quillon {
class PriceEditor;
class Ui;
}  // namespace quillon

namespace quillon::gui {

class PriceTableModel;

class PriceDialog final : public EditorDialog {
  Q_OBJECT
 public:
  explicit PriceDialog(Ui& ui, QWidget* parent = nullptr);
  ~PriceDialog() override;

  PriceEditor& editor() { return *editor_; }

 private:
  void sync() override;

  std::unique_ptr<PriceEditor> editor_;
  PriceTableModel* model_;
  QTableView* table_;
  QListWidget* categories_;
  QLineEdit* version_;
  QLineEdit* specification_;
};

}  // namespace quillon::gui
