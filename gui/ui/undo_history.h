#pragma once
// An editor's undo history kept in Qt's undo stack: the stack's commands carry the editor's steps, and its
// clean index is the saved state.
#include <QUndoStack>

#include "core/ui/history.h"

namespace quillon::gui {

class QtHistory final : public History {
 public:
  explicit QtHistory(QObject* parent) : stack_(new QUndoStack(parent)) {}
  QUndoStack* stack() const { return stack_; }

  void push(std::unique_ptr<Step> step) override;
  void clear() override { stack_->clear(); }
  void markClean() override { stack_->setClean(); }
  bool isClean() const override { return stack_->isClean(); }
  bool canUndo() const override { return stack_->canUndo(); }
  bool canRedo() const override { return stack_->canRedo(); }
  std::string undoText() const override { return stack_->undoText().toStdString(); }
  std::string redoText() const override { return stack_->redoText().toStdString(); }
  void undo() override { stack_->undo(); }
  void redo() override { stack_->redo(); }

 private:
  QUndoStack* stack_;
};

}  // namespace quillon::gui
