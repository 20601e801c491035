/*
 * Presents the elements of one family as a table that can be read, edited, copied, pasted,
 * filtered and sorted. The constructor turns the form's controls into columns and indexes the
 * layout in a Finder; a cell is then read from a known position where the layout allows it, or
 * else by walking the element with a CellSink. New values pass through checked, go in through the
 * form's controls or withStored, and are read back to see whether they took. setSort and setFilter
 * merely record a choice, so refresh must follow before rows_ reflects it.
 */
#include "core/table/family_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <numeric>
#include <unordered_set>

#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/engine/layout.h"
#include "core/sheets/csv.h"
#include "core/ui/code_table.h"
#include "core/ui/dialog_model.h"

namespace quillon {
namespace {

using Type = TableColumn::Type;

// The code table some control of the family's forms shows `field` (its item `index`) through, if any.
const CodeTable* codesOf(const KindForm& f, const std::string& family, const char* field, int index) {
  // The form's own control goes before those of its sub-forms, and of these just the ones that
  // apply to the family are searched, in order and in depth; the first table found wins. Null
  // means the field holds no code of a table.
  if (const ControlDecl* c = KindHandler::controlOf(f, field, index); c && c->table) return c->table;
  for (const KindForm& sub : f.subforms)
    if (KindHandler::subformApplies(sub, family))
      if (const CodeTable* t = codesOf(sub, family, field, index)) return t;
  return nullptr;
}

// Adds a column for each control with a field, the form's own first and then those of its
// sub-forms. A field and index already taken are passed over, so the first control met decides
// caption and type. `top` stays the whole form through the recursion, because the code table may
// hang on a control elsewhere in it.
void addColumns(std::vector<TableColumn>& out, const KindForm& top, const KindForm& f, const std::string& family) {
  using T = ControlDecl::Type;
  for (const ControlDecl& c : f.form.controls) {
    if (!c.field) continue;
    const bool taken = std::any_of(out.begin(), out.end(), [&](const TableColumn& t) {
      return std::strcmp(t.field, c.field) == 0 && t.control->index == c.index;
    });
    if (taken) continue;
    // The column keeps pointers to the form and the control, so the form must outlive the table.
    TableColumn col{c.label.empty() ? c.field : c.label, c.field, Type::Text, {}, false, !c.readOnly, &f, &c};
    switch (c.type) {
      case T::List: col.type = Type::List; col.editable = false; break;
      case T::Check: col.type = Type::Flag; break;
      case T::Combo:
      case T::ColumnCombo:
        col.type = Type::Choice;
        col.items = c.items;
        col.fixedItems = holdsCode(c);
        break;
      default: break;
    }
    // A code table overrides the control's own type: a plain edit field becomes a choice when
    // another control shows the same field through a table.
    if (col.type != Type::List && col.type != Type::Flag)
      if (const CodeTable* codes = codesOf(top, family, c.field, c.index)) {
        col.type = Type::Choice;
        col.items = tableItems(*codes);
        col.fixedItems = true;
        col.codes = codes;
      }
    out.push_back(std::move(col));
  }
  for (const KindForm& sub : f.subforms)
    if (KindHandler::subformApplies(sub, family)) addColumns(out, top, sub, family);
}

// Russian alphabetical order of Windows-1251 bytes, case ignored: other signs, digits, Latin, Cyrillic
// with Ё after Е.
constexpr std::array<uint16_t, 256> kRank = [] {
  std::array<uint16_t, 256> r{};
  for (int b = 0; b < 256; ++b) {
    if (b >= '0' && b <= '9') r[b] = 300 + (b - '0');
    else if (b >= 'A' && b <= 'Z') r[b] = 400 + (b - 'A');
    else if (b >= 'a' && b <= 'z') r[b] = 400 + (b - 'a');
    else if (b >= 0xC0) { const int i = (b - 0xC0) % 32; r[b] = 500 + i + (i > 5 ? 1 : 0); }
    else if (b == 0xA8 || b == 0xB8) r[b] = 506;
    else r[b] = static_cast<uint16_t>(b);
  }
  return r;
}();

// A cell's leading number: spaces, a sign, digits, a "," or "." and digits; nothing when it has none.
bool leadingNumber(std::string_view s, double& out) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::string digits;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) digits += s[i++];
  size_t whole = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits.size() < 64) digits += s[i++], ++whole;
  size_t fraction = 0;
  // The point or comma counts just when a digit follows: "1,5 мм" gives 1.5, while "5." gives 5.
  if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') && s[i + 1] >= '0' && s[i + 1] <= '9') {
    digits += '.';
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits.size() < 128) digits += s[i++], ++fraction;
  }
  if (whole + fraction == 0) return false;
  // Puts a zero before a bare fraction, after its sign if there is one: "-,5" is gathered as "-.5"
  // with one decimal, the zero goes in at 3 - 1 - 1 = 1, and "-0.5" is read.
  if (whole == 0) digits.insert(digits.size() - fraction - 1, "0");
  return std::from_chars(digits.data(), digits.data() + digits.size(), out).ec == std::errc();
}

// What a cell is compared by, worked out once so that a sort does not parse the texts again for
// each comparison.
struct SortKey {
  int group;  // 0 a number, 1 a text, 2 empty
  double number = 0;
  std::u16string text;
};

SortKey keyOf(std::string_view cell) {
  SortKey k{cell.empty() ? 2 : 1, 0, {}};
  if (k.group == 1 && leadingNumber(cell, k.number)) k.group = 0;
  // The text is ranked for numbers too, as it settles ties: "5" and "5 мм" have equal numbers, and
  // the shorter text goes first.
  k.text.reserve(cell.size());
  for (const char ch : cell) k.text.push_back(static_cast<char16_t>(kRank[static_cast<unsigned char>(ch)]));
  return k;
}

// Numbers come first, then texts, then empty cells. By number 2 stands before 10, which the texts
// alone would turn round.
int compareKeys(const SortKey& a, const SortKey& b) {
  if (a.group != b.group) return a.group < b.group ? -1 : 1;
  if (a.group == 0 && a.number != b.number) return a.number < b.number ? -1 : 1;
  const int c = a.text.compare(b.text);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

// Cells that differ just in letter case compare equal, giving 0.
int compareCells(std::string_view a, std::string_view b) { return compareKeys(keyOf(a), keyOf(b)); }

// Which layout nodes hold which column's value, so that one walk of an element gives all its cells.
struct FamilyTable::Finder {
  std::vector<std::pair<const Node*, int>> plain;          // a top-level value
  std::vector<std::pair<const Node*, int>> arrayItems;     // an array: the columns of its items
  std::vector<std::pair<const Node*, int>> lists;          // a list shown as lines
  std::vector<const Node*> family;                         // the family field, wherever it stands
  // Where the values stand in every element of the family, when that is the same for all of them: the
  // layout has no list and chooses blocks by the family alone. -1: a column found by walking.
  bool fixed = false;
  size_t size = 0;  // the values of such an element
  std::vector<int> position;
  std::vector<bool> isInteger;
  int familyPosition = -1;  // the family's place in every element of the kind, when it is fixed
  // A stored code's shown text, per column of codes; a unit's own, per column of units (Windows-1251).
  std::vector<std::vector<std::pair<std::string, std::string>>> shown;
  std::vector<std::unique_ptr<CellCodes>> cellCodes;  // how each column of codes takes a cell

  bool listed(int column, std::string_view v) const {
    for (const auto& [item, text] : shown[column])
      if (item == v) return true;
    return false;
  }

  // Only plain values and blocks chosen by the family.
  static bool staticLayout(const Layout& l, const char* familyField) {
    for (const Node& n : l) {
      if (n.kind == Node::Kind::List || n.kind == Node::Kind::Count) return false;
      if (n.kind == Node::Kind::Choose) {
        // The elements of one table share a family, so a block chosen by it is the same in each of
        // them and positions still hold. A choice by another field, or by another kind of test,
        // could shift what follows.
        if (!familyField || n.test != Node::Test::Code || std::strcmp(n.name, familyField) != 0) return false;
        for (const auto& c : n.cases)
          if (!staticLayout(c.block, familyField)) return false;
      }
    }
    return true;
  }

  void index(const Layout& l, const std::vector<TableColumn>& cols, const char* familyField) {
    for (const Node& n : l) {
      // Blocks are entered too, so a field present in several of them gives one column several
      // nodes; a walk meets those of the block the element really has.
      for (const auto& c : n.cases) index(c.block, cols, familyField);
      if (!n.name || n.kind == Node::Kind::Choose || n.kind == Node::Kind::Count) continue;
      if (familyField && n.kind == Node::Kind::Text && std::strcmp(n.name, familyField) == 0) family.push_back(&n);
      for (size_t k = 0; k < cols.size(); ++k) {
        if (std::strcmp(cols[k].field, n.name) != 0) continue;
        const int col = static_cast<int>(k);
        // The control says which node fits: a list column needs a list, an index of 0 or more
        // needs an array to pick from, and other columns need a single text or integer.
        if (cols[k].type == Type::List) {
          if (n.kind == Node::Kind::List) lists.emplace_back(&n, col);
        } else if (cols[k].control->index >= 0) {
          if (n.kind == Node::Kind::Array) arrayItems.emplace_back(&n, col);
        } else if (n.kind == Node::Kind::Text || n.kind == Node::Kind::Int) {
          plain.emplace_back(&n, col);
        }
      }
    }
  }
};

// One walk of an element: the cells asked for, and its family.
class FamilyTable::CellSink final : public Sink {
 public:
  // `only` limits the work to one column, and -1 asks for all of them. The four node pointers
  // start as null and must be set before the walk, as walkCells does.
  CellSink(const std::vector<TableColumn>& cols, const Finder& finder, int only)
      : values_(cols.size()), unknown_(cols.size()), cols_(cols), finder_(finder), only_(only) {}
  void text(const Node& n, std::string_view v) override { take(n, v); }
  void integer(const Node& n, int32_t v) override {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    take(n, std::string_view(buf, r.ptr - buf));
  }
  void beginList(const Node& n, int32_t) override {
    // Only a list at the top level can be a column; a nested one finds open_ filled and just adds
    // to the depth.
    if (open_.empty())
      for (const auto& [node, col] : *lists)
        if (node == &n && wanted(col)) listColumn_ = col;
    open_.push_back({&n, -1});
  }
  void beginItem(const Node&) override {
    // The index starts at -1, so the first item becomes 0, matching the index a control gives.
    ++open_.back().index;
    if (open_.size() == 1 && listColumn_ >= 0) rows_.emplace_back();
  }
  void endList(const Node&, int32_t) override {
    if (open_.size() == 1 && listColumn_ >= 0) finishList();
    open_.pop_back();
  }

  std::vector<std::string> values_;
  std::vector<bool> unknown_;  // a code no row holds, shown as itself
  std::string family;
  const std::vector<const Node*>* familyNodes = nullptr;
  const std::vector<std::pair<const Node*, int>>* plain = nullptr;
  const std::vector<std::pair<const Node*, int>>* arrayItems = nullptr;
  const std::vector<std::pair<const Node*, int>>* lists = nullptr;

 private:
  struct Open {
    const Node* node;
    int index;
  };
  bool wanted(int col) const { return only_ < 0 || col == only_; }
  void set(int col, std::string_view v) {
    const TableColumn& c = cols_[col];
    std::string shown = c.codes ? shownText(*c.codes, v) : std::string();
    // With a code table, no shown text means that no row holds the code; with a fixed list, the
    // value is looked up among its items. An empty value is not marked unknown. Without a shown
    // text the stored value itself is displayed.
    unknown_[col] = !v.empty() && (c.codes ? shown.empty() : c.fixedItems && !finder_.listed(col, v));
    if (shown.empty())
      values_[col].assign(v);
    else
      values_[col] = std::move(shown);
  }
  void take(const Node& n, std::string_view v) {
    // Outside lists and arrays a value may be the family, a column's value, or both, so neither
    // search ends the other.
    if (open_.empty()) {
      for (const Node* f : *familyNodes)
        if (f == &n) family.assign(v);
      for (const auto& [node, col] : *plain)
        if (node == &n && wanted(col)) set(col, v);
      return;
    }
    const Open& top = open_.front();
    // An array's item belongs to the column whose control has the same index.
    if (open_.size() == 1 && top.node->kind == Node::Kind::Array) {
      for (const auto& [node, col] : *arrayItems)
        if (node == top.node && cols_[col].control->index == top.index && wanted(col)) set(col, v);
    }
    // Collects the values of the current item of a list column; those of lists nested deeper are
    // left out.
    if (open_.size() == 1 && listColumn_ >= 0 && !rows_.empty()) rows_.back().emplace_back(v);
  }
  void finishList() {
    const ControlDecl& c = *cols_[listColumn_].control;
    std::vector<std::string> lines;
    // The control's own function builds the lines where it has one; otherwise each item is
    // represented by its first value, or by an empty line.
    if (c.lines) {
      lines = c.lines(rows_);
    } else {
      for (const auto& r : rows_) lines.push_back(r.empty() ? std::string() : r.front());
    }
    std::string joined;
    for (const auto& l : lines) {
      if (!joined.empty()) joined += "; ";
      joined += l;
    }
    values_[listColumn_] = std::move(joined);
    rows_.clear();
    listColumn_ = -1;
  }

  const std::vector<TableColumn>& cols_;
  const Finder& finder_;
  int only_;
  std::vector<Open> open_;
  int listColumn_ = -1;
  ControlDecl::Rows rows_;
};


namespace {

// Where each column's value stands in one element.
class PositionSink final : public Sink {
 public:
  PositionSink(const ElementSource& src, const std::vector<std::pair<const Node*, int>>& plain,
               const std::vector<std::pair<const Node*, int>>& items, const std::vector<TableColumn>& cols,
               std::vector<int>& position, std::vector<bool>& isInteger)
      : src_(src), plain_(plain), items_(items), cols_(cols), position_(position), isInteger_(isInteger) {}
  void text(const Node& n, std::string_view) override { note(n, false); }
  void integer(const Node& n, int32_t) override { note(n, true); }
  void beginList(const Node& n, int32_t) override { open_.push_back({&n, -1}); }
  void beginItem(const Node&) override { ++open_.back().second; }
  void endList(const Node&, int32_t) override { open_.pop_back(); }

 private:
  void note(const Node& n, bool integer) {
    // The sink is called once the source has moved past the value, so the value itself stands one
    // place back.
    const int at = static_cast<int>(src_.position()) - 1;
    if (open_.empty()) {
      // A field met twice keeps its later place, just as CellSink keeps the later value, so both
      // ways of reading agree.
      for (const auto& [node, col] : plain_)
        if (node == &n) position_[col] = at, isInteger_[col] = integer;
    } else if (open_.size() == 1) {
      for (const auto& [node, col] : items_)
        if (node == open_.front().first && cols_[col].control->index == open_.front().second)
          position_[col] = at, isInteger_[col] = integer;
    }
  }
  const ElementSource& src_;
  const std::vector<std::pair<const Node*, int>>& plain_;
  const std::vector<std::pair<const Node*, int>>& items_;
  const std::vector<TableColumn>& cols_;
  std::vector<int>& position_;
  std::vector<bool>& isInteger_;
  std::vector<std::pair<const Node*, int>> open_;
};

}  // namespace

FamilyTable::FamilyTable(const KindHandler& handler, const KindForm& form, std::string family)
    : h_(handler), form_(form), family_(std::move(family)), finder_(std::make_unique<Finder>()) {
  addColumns(columns_, form_, form_, family_);
  // A header names each column once: a caption the form repeats (a sub-form's "Тип") says whose it is.
  for (size_t k = 0; k < columns_.size(); ++k) {
    const auto taken = [&](const std::string& caption) {
      for (size_t j = 0; j < k; ++j)
        if (columns_[j].caption == caption) return true;
      return false;
    };
    // A repeated caption gets its form's caption in brackets, and if that is taken as well, a
    // number from 2 on. pasted finds columns by caption, so equal ones would send cells to the
    // first of them.
    if (!taken(columns_[k].caption)) continue;
    const std::string base = columns_[k].caption + " (" + columns_[k].owner->form.caption + ")";
    std::string caption = base;
    for (int n = 2; taken(caption); ++n) caption = base + " " + std::to_string(n);
    columns_[k].caption = caption;
  }
  const KindSpec& d = h_.declaration();
  Finder& f = *finder_;
  // The index stores column numbers, so the columns must be complete and in their final order
  // here.
  f.index(d.layout, columns_, d.familyField);
  f.shown.resize(columns_.size());
  f.cellCodes.resize(columns_.size());
  for (size_t k = 0; k < columns_.size(); ++k)
    if (const CodeTable* codes = columns_[k].codes) {
      for (const CodeRow& r : *codes) f.shown[k].emplace_back(r.code, shownText(*codes, r.code));
      f.cellCodes[k] = std::make_unique<CellCodes>(*codes);
    } else if (columns_[k].fixedItems) {
      // A unit is shown as it is stored, hence the pair of equal texts; the list still serves to
      // recognise units that are not in it.
      for (const std::string& item : columns_[k].items) f.shown[k].emplace_back(utf8ToCp1251Lossy(item), utf8ToCp1251Lossy(item));
    }
  if (d.familyField) {
    // Counts single values up to the family field. An array, list or block standing before it ends
    // the count and leaves -1, and ofFamily then looks the field up by name.
    int at = 0;
    for (const Node& n : d.layout) {
      if (n.kind != Node::Kind::Text && n.kind != Node::Kind::Int) break;
      if (n.name && std::strcmp(n.name, d.familyField) == 0) {
        f.familyPosition = at;
        break;
      }
      ++at;
    }
  }
  f.fixed = Finder::staticLayout(d.layout, d.familyField);
  if (f.fixed) {
    // One blank element of the family is walked to learn its size and where each column stands;
    // other elements of that size are then read by these positions without a walk.
    const Element blank = h_.blank(form_, family_);
    f.size = blank.size();
    f.position.assign(columns_.size(), -1);
    f.isInteger.assign(columns_.size(), false);
    ElementSource src(blank);
    PositionSink sink(src, f.plain, f.arrayItems, columns_, f.position, f.isInteger);
    walk(d.layout, src, sink);
  }
}

// A cell read straight from its place; false when the element must be walked.
bool FamilyTable::directCell(const Element& e, int column, std::string& out, bool* unknown) const {
  const Finder& f = *finder_;
  // A different size means the positions learned from the blank element cannot be relied on, and
  // -1 means the column was not met in it.
  if (!f.fixed || e.size() != f.size || f.position[column] < 0) return false;
  const size_t at = static_cast<size_t>(f.position[column]);
  if (f.isInteger[column]) {
    out = std::to_string(e.integer(at));
    return true;
  }
  const std::string_view v = e.text(at);
  for (const auto& [code, shown] : f.shown[column])
    if (v == code) {
      out = shown;
      return true;
    }
  // Reached when the value matched no entry: it counts as unknown only if the column has a list to
  // compare with and the value is not empty.
  if (unknown) *unknown = !f.shown[column].empty() && !v.empty();
  out.assign(v);
  return true;
}

bool FamilyTable::ofFamily(const Element& e) const {
  const Finder& f = *finder_;
  // Without a family, or without a family field in the layout, the table takes every element.
  if (family_.empty() || f.family.empty()) return true;
  if (f.familyPosition >= 0)
    return e.size() > static_cast<size_t>(f.familyPosition) && e.text(f.familyPosition) == family_;
  return h_.field(e, h_.declaration().familyField) == family_;
}

FamilyTable::~FamilyTable() = default;

FamilyTable::CellSink FamilyTable::walkCells(const Element& e, int only) const {
  // The sink refers to this table's columns and Finder, so it must not outlive the table.
  CellSink s(columns_, *finder_, only);
  s.familyNodes = &finder_->family;
  s.plain = &finder_->plain;
  s.arrayItems = &finder_->arrayItems;
  s.lists = &finder_->lists;
  ElementSource src(e);
  walk(h_.declaration().layout, src, s);
  return s;
}

bool FamilyTable::belongs(const Element& e) const { return ofFamily(e); }

std::string FamilyTable::cell(const Element& e, int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return {};
  std::string v;
  // The direct reading is tried first; the walk after it fills this one column only.
  if (directCell(e, column, v)) return v;
  return std::move(walkCells(e, column).values_[column]);
}

bool FamilyTable::unknownCode(const Element& e, int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size()) || !columns_[column].fixedItems) return false;
  std::string v;
  bool unknown = false;
  if (directCell(e, column, v, &unknown)) return unknown;
  return walkCells(e, column).unknown_[column];
}

std::vector<std::string> FamilyTable::cells(const Element& e, std::vector<bool>* unknown) const {
  std::vector<std::string> out(columns_.size());
  if (unknown) unknown->assign(columns_.size(), false);
  bool direct = true;
  // The first column that cannot be read directly ends the loop, and a single walk then supplies
  // all the cells. What was gathered before, marks included, is replaced.
  for (size_t k = 0; k < columns_.size() && direct; ++k) {
    bool mark = false;
    direct = directCell(e, static_cast<int>(k), out[k], &mark);
    if (unknown) (*unknown)[k] = mark;
  }
  if (direct) return out;
  CellSink s = walkCells(e, -1);
  if (unknown) *unknown = std::move(s.unknown_);
  return std::move(s.values_);
}

CellCodes::CellCodes(const std::vector<CodeRow>& codes) {
  for (const CodeRow& r : codes) {
    // Where two rows have the same text, the first keeps it, so the text stands for that row's
    // code.
    byText_.try_emplace(utf8ToCp1251Lossy(r.text), r.code);
    codes_.emplace(r.code);
  }
  for (const CodeRow& r : codes) {
    const std::string text = shownText(codes, r.code);
    // Runs after the first loop because code needs both tables complete. A code is listed only if
    // its shown text leads back to it: if the text finds another row's code, offering it would
    // change the value on the way in.
    if (const std::string* back = code(text); !text.empty() && back && *back == r.code)
      shown_.try_emplace(cp1251ToUtf8(r.code), cp1251ToUtf8(text));
  }
}

const std::string* CellCodes::code(const std::string& value) const {
  // Text goes before code: a value that is one row's text and another row's code is taken as the
  // text. The pointer leads into this object, and null means neither matched.
  if (const auto text = byText_.find(value); text != byText_.end()) return &text->second;
  const auto code = codes_.find(value);
  return code != codes_.end() ? &*code : nullptr;
}

const std::string* CellCodes::shownUtf8(const std::string& codeUtf8) const {
  const auto at = shown_.find(codeUtf8);
  return at == shown_.end() ? nullptr : &at->second;
}

// A cell's value as it goes in: through the column's control (`control`), or, for a code the control's
// table would not take (one no row holds, or an empty one), straight into the field (`stored`).
struct FamilyTable::Input {
  std::string control;
  std::string shown;    // what the cell then shows
  bool stored = false;
  bool known = true;    // a code column's value is a row's code
};

FamilyTable::Input FamilyTable::checked(int column, const std::string& value) const {
  // The refusals run from the column to the value: no such column, a column not editable here, a
  // flag other than 0 or 1. A value missing from a list is not refused but returned with known =
  // false, and the caller decides.
  if (column < 0 || column >= static_cast<int>(columns_.size())) throw CellError("Нет такого столбца.");
  const TableColumn& c = columns_[column];
  if (!c.editable) throw CellError("Столбец «" + c.caption + "» здесь не изменяется: он правится в окне элемента.");
  if (c.type == Type::Flag) {
    if (value != "0" && value != "1") throw CellError("В столбце «" + c.caption + "» допустимы только 0 и 1.");
    return {value, value};
  }
  // A unit of its list; another goes in as it is only where it stays or a paste is agreed to.
  if (!c.codes) return {value, value, false, !c.fixedItems || finder_->listed(column, value)};
  // A text or a code: the code. A combo over the table stores a text as its code; any other control of
  // the field stores what it is given.
  const bool translates = c.control->table && !c.control->codeOnConfirm;
  // A combo over the table is given the text and other controls the code, yet the cell must show
  // the same text afterwards in both cases.
  if (const std::string* code = finder_->cellCodes[column]->code(value)) {
    std::string shown = shownText(*c.codes, *code);
    return {translates ? shown : *code, shown};
  }
  // The translating control has no text for this value, so it is marked to go straight into the
  // field.
  return {value, value, translates, false};
}

namespace {
// A field of a block the element does not have (parameters not set, say) takes no value.
std::string notHeld(const TableColumn& c, bool opensSentence = false) {
  return (opensSentence ? "У" : "у") + std::string(" этого элемента нет поля «") + c.caption +
         "»: оно появляется, когда в окне элемента заданы его параметры.";
}

}  // namespace

namespace {
// Where the texts a value tree's top-level member (or its array's item) of each name holds stand in the
// element, as the walk reads them; `key` when one of them chooses a block.
struct StoredPlaces final : Sink {
  StoredPlaces(ElementSource& src, const std::vector<std::pair<const char*, int>>& fields) : src(src), fields(fields) {}
  void text(const Node& n, std::string_view) override {
    const Node* list = open.empty() ? nullptr : open.back();
    // Takes single values at the top level and items of a named top-level array; anything nested
    // deeper is passed over.
    if (open.size() > 1 || (list && !(layout::plainItems(*list) && list->name))) return;
    for (size_t k = 0; k < fields.size(); ++k) {
      const auto& [name, index] = fields[k];
      // An index below 0 asks for a single member by name, another for that item of the array of
      // this name.
      if (list ? index == item && std::strcmp(list->name, name) == 0 : index < 0 && n.name && std::strcmp(n.name, name) == 0) {
        places.emplace_back(k, src.position() - 1);
        key = key || n.key;
      }
    }
  }
  void integer(const Node&, int32_t) override {}
  void beginList(const Node& n, int32_t) override { open.push_back(&n), item = -1; }
  void beginItem(const Node&) override { ++item; }
  void endList(const Node&, int32_t) override { open.pop_back(); }
  ElementSource& src;
  const std::vector<std::pair<const char*, int>>& fields;
  std::vector<const Node*> open;
  int item = -1;
  std::vector<std::pair<size_t, size_t>> places;  // (field, position)
  bool key = false;
};
}  // namespace

Element FamilyTable::withStored(const Element& e, const std::vector<std::pair<int, std::string>>& values) const {
  const Layout& layout = h_.declaration().layout;
  {
    // In place, unless a code that chooses a block changes.
    std::vector<std::pair<const char*, int>> fields;
    // Kept in the order of `values`, so the k of a place found below also picks the new value.
    for (const auto& v : values) fields.emplace_back(columns_[v.first].field, columns_[v.first].control->index);
    ElementSource src(e);
    StoredPlaces sink(src, fields);
    walk(layout, src, sink);
    // Changing plain texts leaves the structure alone, so they are overwritten at their positions.
    // A field the element does not have yields no place and stays unset, which pasted notices when
    // it reads the cells back.
    if (!sink.key) {
      Element out = e;
      for (const auto& [k, at] : sink.places) out.setText(at, values[k].second);
      return out;
    }
  }
  ElementSource src(e);
  JsonSink sink(false);
  walk(layout, src, sink);
  // When the text chooses a block, the element is rebuilt by name: it becomes a tree, the members
  // are replaced there, and a walk of the layout writes a new element, in which the values may
  // stand elsewhere.
  json::Value tree = sink.take();
  auto& members = std::get<json::Object>(tree.v);
  for (const auto& [column, value] : values) {
    const TableColumn& c = columns_[column];
    for (auto& [name, v] : members) {
      if (name != c.field) continue;
      const int index = c.control->index;
      if (index < 0 && v.isString()) {
        v = json::Value(value);
      } else if (index >= 0 && v.isArray()) {
        auto& items = std::get<json::Array>(v.v);
        if (static_cast<size_t>(index) < items.size() && items[index].isString()) items[index] = json::Value(value);
      }
    }
  }
  // Leniently: a code that chooses a block may now choose another, whose fields start empty.
  JsonSource in(tree, false, false);
  ElementSink out;
  walk(layout, in, out);
  return out.take();
}

Element FamilyTable::withCell(const Element& e, int column, const std::string& value) const {
  const Input in = checked(column, value);
  const TableColumn& c = columns_[column];
  if (!in.known) {
    // The unknown (or empty) code or unit the cell holds may stay; no other.
    if (cell(e, column) == value && (value.empty() || unknownCode(e, column))) return e;
    throw CellError(notAmongItems(value, c.caption, c.items));
  }
  // in.stored needs no look here: checked sets it only together with known = false, and that case
  // has returned or thrown above.
  Element out = h_.withControls(e, form_, {{c.owner, c.control->id, in.control}});
  // Setting a control whose field the element lacks changes nothing, so reading the cell back is
  // what reveals it.
  if (cell(out, column) != in.shown) throw CellError(notHeld(c, true));
  return out;
}

std::string FamilyTable::copied(const std::vector<const Element*>& elements) const {
  std::string out;
  for (size_t k = 0; k < columns_.size(); ++k) {
    if (k) out += '\t';
    appendCell(out, columns_[k].caption, '\t');
  }
  out += "\r\n";
  for (const Element* e : elements) {
    const auto values = cells(*e);
    // An element whose cells are all empty still gets a quoted empty cell, so that its line is not
    // blank even in a table of one column.
    if (std::all_of(values.begin(), values.end(), [](const std::string& v) { return v.empty(); })) out += "\"\"";
    for (size_t k = 0; k < values.size(); ++k) {
      if (k) out += '\t';
      appendCell(out, cp1251ToUtf8(values[k]), '\t');
    }
    out += "\r\n";
  }
  return out;
}

namespace {
constexpr size_t kPasteLimit = 64u << 20;
}  // namespace

std::vector<TabbedRow> splitTabbed(std::string_view text) {
  if (text.size() > kPasteLimit)
    throw PasteError("Текст слишком велик: " + std::to_string(text.size() >> 20) +
                         " МБ. За один раз вставляется не больше 64 МБ; большие таблицы загружайте через «Импорт CSV…».",
                     0, "");
  struct Rows final : CsvRows {
    std::vector<TabbedRow> rows;
    void row(int number, std::span<const std::string> cells) override {
      rows.push_back({number, {cells.begin(), cells.end()}});
    }
  } rows;
  DelimitedText tabbed;
  tabbed.separator = '\t';
  // The first line comes through as an ordinary row, because only pasted knows the columns and can
  // tell whether it is a header.
  tabbed.header = false;
  tabbed.strayQuotesAreText = true;
  try {
    readDelimited(text, tabbed, rows);
  } catch (const ExchangeError& e) {
    throw PasteError(e.what(), e.row, e.column);
  }
  return std::move(rows.rows);
}

std::vector<Element> FamilyTable::pasted(std::string_view utf8, const std::vector<Element>& existing,
                                         std::vector<UnknownCode>* unknown, std::vector<std::string>* namesakes,
                                         const std::function<bool(std::string_view)>& held) const {
  const auto rows = splitTabbed(utf8);
  const int ncols = static_cast<int>(columns_.size());
  const auto columnNamed = [&](const std::string& name) {
    // A heading may be the caption or the field's own name; the first column that fits is taken.
    for (int k = 0; k < ncols; ++k)
      if (columns_[k].caption == name || name == columns_[k].field) return k;
    return -1;
  };
  std::vector<int> order;  // the column of each cell
  size_t first = 0;
  if (!rows.empty()) {
    int named = 0, filled = 0;
    for (const auto& c : rows[0].cells)
      if (!c.empty()) ++filled, named += columnNamed(c) >= 0;
    // The first row is a header when at least half of its filled cells name columns: 2 of 4 are
    // enough, 1 of 3 is not and the row is data. Once it counts as a header, a heading that names
    // no column is refused. An empty heading gives -1, and its cells are skipped.
    if (named > 0 && named * 2 >= filled) {
      first = 1;
      const int number = rows[0].number;
      for (const std::string& c : rows[0].cells) {
        const int col = c.empty() ? -1 : columnNamed(c);
        if (!c.empty() && col < 0)
          throw PasteError("Строка " + std::to_string(number) + ", столбец «" + printable(c) +
                               "»: такого столбца в таблице этого семейства нет.",
                           number, c);
        order.push_back(col);
      }
    }
  }
  // Without a header the cells follow the table's own column order.
  if (first == 0)
    for (int k = 0; k < ncols; ++k) order.push_back(k);

  // Returns the error instead of throwing it, so that each caller writes the throw itself. `row`
  // is an index into rows; the message uses the number the reader gave that row.
  const auto fail = [&](size_t row, int col, const std::string& why) -> PasteError {
    const std::string column = col >= 0 ? columns_[col].caption : std::string();
    const int number = rows[row].number;
    return PasteError("Строка " + std::to_string(number) + (column.empty() ? "" : ", столбец «" + column + "»") +
                          ": " + why,
                      number, column);
  };
  std::vector<Element> out;
  const Element base = h_.blank(form_, family_);
  const bool duplicatesMatter = h_.duplicateTested(base);
  // Each row starts from the same blank element, so the form is filled from it once and not per
  // row.
  const KindHandler::Prefilled overBase = h_.prefill(base, form_);
  for (size_t r = first; r < rows.size(); ++r) {
    const auto& cells = rows[r].cells;
    // A shorter row is accepted, and the columns it does not reach keep the defaults.
    if (cells.size() > order.size())
      throw fail(r, -1, "ячеек больше (" + std::to_string(cells.size()) + "), чем столбцов (" +
                            std::to_string(order.size()) + ").");
    std::vector<KindHandler::ControlValue> set;
    std::vector<std::pair<int, std::string>> stored;
    std::vector<std::pair<int, std::string>> shown;  // what each cell given must show afterwards
    for (size_t k = 0; k < cells.size(); ++k) {
      const int col = order[k];
      if (col < 0) continue;
      const TableColumn& c = columns_[col];
      // Lists are passed over without an error, so a table that was copied whole can be pasted
      // back.
      if (c.type == Type::List) continue;
      // What an element without the field shows; the form's default stays.
      if (cells[k].empty() && c.type == Type::Flag) continue;
      const auto value = incomingText(cells[k]);
      if (!value) throw fail(r, col, refusedText(cells[k]));
      try {
        Input in = checked(col, *value);
        if (in.stored)
          stored.emplace_back(col, *value);
        else
          set.push_back({c.owner, c.control->id, std::move(in.control)});
        // An unknown code does not stop the paste; it is reported with its row so that the caller
        // can ask about it. Empty cells are not reported.
        if (!in.known && !value->empty() && unknown)
          unknown->push_back({rows[r].number, c.caption, cells[k]});
        shown.emplace_back(col, std::move(in.shown));
      } catch (const CellError& e) {
        throw fail(r, col, e.what());
      }
    }
    // The controls come first, since withControls starts from the blank element and would lose
    // texts stored before it.
    Element e = h_.withControls(overBase, set);
    if (!stored.empty()) e = withStored(e, stored);
    const auto now = this->cells(e);
    // Reads each given cell back, as withCell does. An expected empty text is not checked, because
    // a field the element lacks shows as empty too.
    for (const auto& [col, expected] : shown)
      if (now[col] != expected && !expected.empty()) throw fail(r, col, notHeld(columns_[col]));
    out.push_back(std::move(e));
  }
  if (!duplicatesMatter || !namesakes) return out;
  // The names held before, or those of them the rows have when `held` tells which to look for.
  std::unordered_set<std::string_view> names, doubtful;
  // With `held`, only pasted names it recognises are looked for among the existing elements, and
  // when there are none that scan is skipped. The sets keep views of the names, so `out` must not
  // change from here on.
  if (held)
    for (const Element& e : out)
      if (held(h_.typeName(e))) doubtful.insert(h_.typeName(e));
  if (!held || !doubtful.empty())
    for (const Element& e : existing)
      if (!held || doubtful.count(h_.typeName(e))) names.insert(h_.typeName(e));
  std::unordered_set<std::string> announced;
  for (const Element& e : out) {
    // Inserting fails for a name already present, so a name repeated within the paste is found as
    // well as one held before; `announced` reports each just once.
    if (names.insert(h_.typeName(e)).second) continue;
    std::string name = cp1251ToUtf8(h_.typeName(e));
    if (announced.insert(name).second) namesakes->push_back(std::move(name));
  }
  return out;
}

void FamilyTable::setSort(int column, bool descending) {
  // A column out of range turns sorting off, leaving the rows in the elements' order.
  sortColumn_ = column >= 0 && column < static_cast<int>(columns_.size()) ? column : -1;
  descending_ = descending;
}

void FamilyTable::setFilter(std::string text, int filterColumn) {
  // The filter is put into capitals once here, not for each cell compared. A column out of range
  // means searching all of them.
  filter_ = cp1251Upper(text);
  filterColumn_ = filterColumn >= 0 && filterColumn < static_cast<int>(columns_.size()) ? filterColumn : -1;
}

// Rebuilds rows_ as indices into `elements`, so any change to that vector calls for another
// refresh. When sorting, a key is pushed together with each row kept, which makes keys[i] belong
// to rows_[i].
void FamilyTable::refresh(const std::vector<Element>& elements) {
  rows_.clear();
  const bool byFamily = !family_.empty() && !finder_->family.empty();
  const bool filtered = !filter_.empty();
  const bool sorted = sortColumn_ >= 0;
  std::vector<SortKey> keys;
  std::string value;
  std::vector<std::string> values;
  for (size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    if (byFamily && !ofFamily(e)) continue;
    // With neither filter nor sort no cell needs reading.
    if (!filtered && !sorted) {
      rows_.push_back(static_cast<int>(i));
      continue;
    }
    // Straight from the element where the values stand in known places.
    if (finder_->fixed && e.size() == finder_->size) {
      if (filtered) {
        bool hit = false;
        if (filterColumn_ >= 0) {
          directCell(e, filterColumn_, value);
          hit = containsFolded(value, filter_);
        } else {
          for (size_t k = 0; k < columns_.size() && !hit; ++k)
            if (directCell(e, static_cast<int>(k), value)) hit = containsFolded(value, filter_);
        }
        if (!hit) continue;
      }
      rows_.push_back(static_cast<int>(i));
      if (sorted) {
        directCell(e, sortColumn_, value);
        keys.push_back(keyOf(value));
      }
      continue;
    }
    // Walks for one column where one is enough; a filter over all columns needs every cell, and
    // the sort column's value then comes along with them.
    const int only = filtered ? filterColumn_ : sortColumn_;
    CellSink s = walkCells(e, filtered && filterColumn_ < 0 ? -1 : only);
    if (byFamily && s.family != family_) continue;
    if (filtered) {
      bool hit = false;
      if (filterColumn_ >= 0)
        hit = containsFolded(s.values_[filterColumn_], filter_);
      else
        for (const auto& v : s.values_)
          if ((hit = containsFolded(v, filter_))) break;
      if (!hit) continue;
    }
    rows_.push_back(static_cast<int>(i));
    // When the filter and the sort use different columns, the walk above fetched just the
    // filter's, so the sort's cell is read separately, and only for rows that passed.
    if (sorted) keys.push_back(keyOf(filtered && filterColumn_ >= 0 && filterColumn_ != sortColumn_
                                         ? cell(e, sortColumn_)
                                         : s.values_[sortColumn_]));
  }
  if (!sorted) return;
  // The sort moves positions, not rows, because keys and rows_ must stay matched while it
  // compares.
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  // Being stable, it leaves equal cells in the elements' order. Descending turns the comparison
  // round rather than the result, so that holds in both directions.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    // Blank cells last either way: only the values turn round.
    if ((keys[a].group == 2) != (keys[b].group == 2)) return keys[b].group == 2;
    const int c = compareKeys(keys[a], keys[b]);
    return descending_ ? c > 0 : c < 0;
  });
  std::vector<int> sortedRows(rows_.size());
  for (size_t k = 0; k < order.size(); ++k) sortedRows[k] = rows_[order[k]];
  rows_ = std::move(sortedRows);
}

}  // namespace quillon
