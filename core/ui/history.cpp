/*
 * Steps before done_ can be undone and those from it on redone, so undo and redo just move that
 * boundary and run one step.
 */
#include "core/ui/history.h"

namespace quillon {

void UndoList::push(std::unique_ptr<Step> step) {
  // Saved after three steps, then two undone: 3 > 1, so resize drops the saved state and no undo
  // or redo can reach it again.
  if (clean_ > static_cast<long>(done_)) clean_ = -1;
  steps_.resize(done_);
  steps_.push_back(std::move(step));
  ++done_;
}

void UndoList::clear() {
  steps_.clear();
  done_ = 0;
  clean_ = 0;
}

void UndoList::undo() {
  if (!canUndo()) return;
  steps_[--done_]->undo();
}

void UndoList::redo() {
  if (!canRedo()) return;
  steps_[done_++]->redo();
}

}  // namespace quillon
