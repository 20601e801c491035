#pragma once
// The undo history of an editor. A document does a change, then hands the step that can take it back
// and do it again to its History. The GUI keeps the steps in Qt's undo stack; the core's own list
// (UndoList) serves the tests and any editor run without a window.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

class Step {
 public:
  explicit Step(std::string text) : text_(std::move(text)) {}
  virtual ~Step() = default;
  // What the step did, for "Отменить: …" (UTF-8).
  const std::string& text() const { return text_; }
  virtual void undo() = 0;
  virtual void redo() = 0;

 private:
  std::string text_;
};

class History {
 public:
  virtual ~History() = default;
  // `step` has been done already; the steps undone before it are dropped.
  virtual void push(std::unique_ptr<Step> step) = 0;
  // A new history: nothing to undo, and the state now is the saved one.
  virtual void clear() = 0;
  // The state now is the one last saved.
  virtual void markClean() = 0;
  // At the saved state, by undo or redo or because nothing changed since.
  virtual bool isClean() const = 0;
  virtual bool canUndo() const = 0;
  virtual bool canRedo() const = 0;
  virtual std::string undoText() const = 0;
  virtual std::string redoText() const = 0;
  virtual void undo() = 0;
  virtual void redo() = 0;
};

class UndoList final : public History {
 public:
  void push(std::unique_ptr<Step> step) override;
  void clear() override;
  void markClean() override { clean_ = static_cast<long>(done_); }
  bool isClean() const override { return clean_ == static_cast<long>(done_); }
  bool canUndo() const override { return done_ > 0; }
  bool canRedo() const override { return done_ < steps_.size(); }
  std::string undoText() const override { return canUndo() ? steps_[done_ - 1]->text() : std::string(); }
  std::string redoText() const override { return canRedo() ? steps_[done_]->text() : std::string(); }
  void undo() override;
  void redo() override;

 private:
  std::vector<std::unique_ptr<Step>> steps_;
  size_t done_ = 0;
  long clean_ = 0;  // -1: the saved state was dropped with the steps after it
};

}  // namespace quillon
