#include "gui/ui/undo_history.h"

namespace quillon::gui {
namespace {

class StepCommand final : public QUndoCommand {
 public:
  explicit StepCommand(std::unique_ptr<Step> step)
      : QUndoCommand(QString::fromStdString(step->text())), step_(std::move(step)) {}
  void undo() override { step_->undo(); }
  void redo() override {
    // The editor has done the step before handing it over.
    if (pushed_) step_->redo();
    pushed_ = true;
  }

 private:
  std::unique_ptr<Step> step_;
  bool pushed_ = false;
};

}  // namespace

void QtHistory::push(std::unique_ptr<Step> step) { stack_->push(new StepCommand(std::move(step))); }

}  // namespace quillon::gui
