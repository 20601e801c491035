/*
 * Runs one list edit in either direction and tells the views which rows it touches. applyEdit
 * moves elements between the list and the edit's own items, so each call leaves the edit ready for
 * the opposite one, and calls on one edit must alternate in direction. shownInList reads only the
 * operation and the rows, which applyEdit leaves alone, so it answers the same before and after.
 */
#include "core/document/list_edit.h"

namespace quillon {

void applyEdit(ListEdit& s, std::vector<Element>& c, bool forward) {
  using Op = ListEdit::Op;
  if (s.op == Op::Whole || s.op == Op::Splice) {
    std::swap(c, s.items);
    return;
  }
  if (s.op == Op::Replace) {
    for (size_t k = 0; k < s.rows.size(); ++k) std::swap(c[static_cast<size_t>(s.rows[k])], s.items[k]);
    return;
  }
  if ((s.op == Op::Insert) == forward) {
    if (!s.rows.empty() && s.rows.front() == static_cast<int32_t>(c.size())) {
      for (auto& e : s.items) c.push_back(std::move(e));
    } else {
      std::vector<Element> out;
      out.reserve(c.size() + s.items.size());
      size_t from = 0, k = 0;
      // Rows are places in the resulting list: A B C with X and Y at rows 1 and 3 becomes A X B Y
      // C.
      for (size_t at = 0; at < c.size() + s.items.size(); ++at)
        out.push_back(k < s.rows.size() && s.rows[k] == static_cast<int32_t>(at) ? std::move(s.items[k++])
                                                                                 : std::move(c[from++]));
      c = std::move(out);
    }
    s.items.clear();
    return;
  }
  s.items.clear();
  s.items.reserve(s.rows.size());
  size_t kept = 0, k = 0;
  for (size_t at = 0; at < c.size(); ++at) {
    if (k < s.rows.size() && s.rows[k] == static_cast<int32_t>(at)) {
      s.items.push_back(std::move(c[at]));
      ++k;
    } else {
      // Kept elements slide down in one pass; the check avoids moving an element onto itself.
      if (kept != at) c[kept] = std::move(c[at]);
      ++kept;
    }
  }
  c.resize(kept);
}

ListChange shownInList(const ListEdit& e, bool forward) {
  using Op = ListEdit::Op;
  if (e.rows.empty() || e.op == Op::Whole || e.op == Op::Splice) return {};
  const int first = e.rows.front();
  const int span = e.rows.back() - first + 1;
  if (e.op == Op::Replace) return {ListChange::Kind::Changed, first, span};
  // Rows 2 and 5 span four places for two items, so no single range describes them.
  if (span != static_cast<int>(e.rows.size())) return {};
  return {(e.op == Op::Insert) == forward ? ListChange::Kind::Inserted : ListChange::Kind::Removed, first, span};
}

std::vector<int32_t> rowsFrom(int32_t first, int32_t count) {
  std::vector<int32_t> rows(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) rows[static_cast<size_t>(k)] = first + k;
  return rows;
}

std::vector<Element> only(Element e) {
  std::vector<Element> v;
  v.push_back(std::move(e));
  return v;
}

}  // namespace quillon
