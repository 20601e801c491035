#pragma once
// What the last command did to an editor's list, so that a view can follow it without rebuilding
// everything: at 200 000 lines a rebuild is what the user would feel.
namespace quillon {

struct ListChange {
  enum class Kind { Reset, Inserted, Removed, Changed };
  Kind kind = Kind::Reset;
  int row = 0;
  int count = 0;
};

}  // namespace quillon
