#pragma once
// One change of one list of a document, as every part of the program holds it: the undo history keeps it
// and runs it both ways, the recovery journal writes it (its items encoded) and replays it, the editors
// build it and the views follow it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/element.h"
#include "core/ui/list_change.h"

namespace quillon {

// Items put in at `rows`, taken out of them, or swapped with those there; `Whole` swaps the list with
// `items`. `Splice` is how the journal holds a `Whole`: `rows` a pair for each run of the new list, a first
// row of the old list and how many from there, or -1 and how many of `items` come next.
enum class EditOp : uint8_t { Insert, Remove, Replace, Whole, Splice };

// `Item` is the list's record, or, in the journal, the record as the list's layout writes it.
template <class Item>
struct BasicListEdit {
  using Op = EditOp;
  std::string text;  // what the step is called (UTF-8)
  Op op = Op::Insert;
  int32_t list = 0;  // which list of the document (of a database, the kind's index)
  // Ascending; those of an insert are the places the items will have.
  std::vector<int32_t> rows;
  // Those to put in or to swap in; of a remove, those taken out once it is done.
  std::vector<Item> items;
  int32_t currentBefore = 0, currentAfter = 0;  // the current line before and after it
};

using ListEdit = BasicListEdit<Element>;
// An edit as the journal writes and reads it.
using EncodedEdit = BasicListEdit<std::string>;

// Done (`forward`) or undone on `list`. An edit applied one way holds what applying it the other way
// needs, so one edit is its own undo and redo.
void applyEdit(ListEdit& edit, std::vector<Element>& list, bool forward);

// What the list shows of it, done or undone: one range, so that a paste of many rows is one signal to the
// views; rows apart from one another are a reset.
ListChange shownInList(const ListEdit& edit, bool forward);

// Rows 0..count-1 from `first`.
std::vector<int32_t> rowsFrom(int32_t first, int32_t count);
// A list of one item, moved in (a braced list would copy it).
std::vector<Element> only(Element e);

}  // namespace quillon
