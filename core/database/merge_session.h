#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

enum class MergeSide;

// "Объединить…" waiting for its conflicts to be settled: each a line for a window, and the side chosen
// for it. Choices are the window's own, undone one by one; the database is not touched until it is applied.
class EditorMerge {
 public:
  struct Line {
    std::string record, field, base, ours, theirs;  // UTF-8, as the compare window shows values
    int element = -1;  // the record in the open list; -1: the open database lacks it
  };
  ~EditorMerge();
  const std::string& caption() const { return caption_; }  // UTF-8
  const std::vector<Line>& lines() const { return lines_; }
  // Nothing: not chosen yet.
  std::optional<MergeSide> chosen(size_t conflict) const;
  // The conflicts of the record `conflict` is about, itself included.
  std::vector<size_t> ofRecord(size_t conflict) const;
  // One choice, undone as one; conflicts out of range are passed over.
  void choose(const std::vector<size_t>& conflicts, MergeSide side);
  bool undoChoice();
  bool canUndo() const { return !undo_.empty(); }
  bool settled() const;

 private:
  friend class DanEditor;
  struct State;
  EditorMerge();
  std::unique_ptr<State> state_;
  std::string caption_;
  std::vector<Line> lines_;
  std::vector<std::vector<std::pair<size_t, std::optional<MergeSide>>>> undo_;
};

}  // namespace quillon
