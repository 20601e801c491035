#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/database/editor_review.h"
#include "core/engine/element.h"

namespace quillon {

// "Обновить элементы по названию типа" read and waiting for the user's word: what it changes, as the
// compare window lists it, and the list it leaves.
struct EditorUpdate {
  Review review;
  // The elements of the table's family no row matches, by their places in the list, and the review as
  // it reads when they go too (as `--delete-missing` removes them): offered, not chosen.
  std::vector<int32_t> missing;
  Review withMissing;
  bool deleteMissing = false;
  int kind = -1;
  std::vector<Element> elements;  // the kind's whole list once applied (the missing ones kept)
  std::string file;               // the file's name, for the step's
  std::string note;               // said once it is applied: the encoding read, the namesakes added
};

}  // namespace quillon
