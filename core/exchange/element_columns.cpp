/*
 * Works out the columns of a kind's element table and translates between field names and the
 * captions its table windows show. columnNodes flattens the layout, choices included, into a list
 * of distinct fields. ShownWords gathers captions and code tables per family when constructed,
 * then a kind-wide caption map that marks ambiguous captions; its methods only read these
 * afterwards. header chooses the words for writing and tests them with fieldsOf, the routine that
 * reads a header, so both directions agree. The nodes and many of the names handed out point into
 * the kind's declaration and must not outlive it.
 */
#include "core/exchange/element_columns.h"

#include <algorithm>
#include <cstring>

#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/exchange/element_csv.h"

namespace quillon {
namespace element_table {
namespace {

// The fields an element may have, each name once, in layout order. With a family, a choice on the family
// field gives only the blocks of that family; every other choice gives all of its blocks, since the values
// that pick them differ from element to element.
// `seen` holds the names taken: the blocks repeat most of them, and every import and export asks.
void collect(const Layout& l, const char* familyField, const std::string* family, std::vector<const Node*>& out,
             std::unordered_set<std::string_view>& seen) {
  for (const Node& n : l) {
    switch (n.kind) {
      case Node::Kind::Text:
      case Node::Kind::Int:
      case Node::Kind::List:
      case Node::Kind::Array:
        // A list is one column, so its items are not entered. When several blocks hold the same
        // name, the first node met represents it.
        if (seen.insert(n.name).second) out.push_back(&n);
        break;
      case Node::Kind::Count: break;  // derived from its list
      case Node::Kind::Choose:
        for (const auto& c : n.cases) {
          // `family` is in stored form here, as the case codes are. For family B, a choice with
          // cases {A} and {B, C} gives the second block alone; a choice on another field gives
          // both.
          const bool onFamily = family && familyField && n.test == Node::Test::Code && std::strcmp(n.name, familyField) == 0;
          if (onFamily && std::find(c.codes.begin(), c.codes.end(), *family) == c.codes.end()) continue;
          collect(c.block, familyField, family, out, seen);
        }
        break;
    }
  }
}

}  // namespace

std::string kindText(const KindHandler& kind) { return std::string("«") + kind.kind().listText + "»"; }

std::string storedFamily(const KindHandler& kind, const std::string& family) {
  const std::vector<std::string> families = csvFamilies(kind);
  // Row 0 and an empty column: the refusal concerns the requested family, not a cell.
  if (families.empty()) throw ExchangeError(0, {}, "у вида " + kindText(kind) + " нет семейств");
  // The comparison is made in UTF-8, the form csvFamilies returns, and the conversion to the
  // stored form comes after it.
  if (std::find(families.begin(), families.end(), family) == families.end()) {
    std::string list;
    for (const auto& f : families) list += (list.empty() ? "" : ", ") + f;
    throw ExchangeError(0, {}, "у вида " + kindText(kind) + " нет семейства «" + family + "»; есть: " + list);
  }
  return utf8ToCp1251(family).value_or(std::string());
}

std::vector<const Node*> columnNodes(const KindHandler& kind, const std::string* family) {
  const KindSpec& d = kind.declaration();
  std::vector<const Node*> out;
  std::unordered_set<std::string_view> seen;
  if (family) {
    const std::string stored = storedFamily(kind, *family);
    collect(d.layout, d.familyField, &stored, out, seen);
  } else {
    collect(d.layout, d.familyField, nullptr, out, seen);
  }
  return out;
}

ShownWords::ShownWords(const KindHandler& kind) {
  const KindSpec& d = kind.declaration();
  for (const SubgroupSpec& s : d.subgroups) {
    const KindForm* form = kind.formOfSubgroup(s.code);
    if (!form) continue;
    const std::string stored = d.familyField && s.family ? s.family : "";
    std::string name = cp1251ToUtf8(stored);
    // Subgroups of one family share an entry. For a field that several of their tables show,
    // try_emplace below keeps the first caption and code table.
    auto at = std::find_if(families_.begin(), families_.end(), [&](const Family& f) { return f.name == name; });
    if (at == families_.end()) at = families_.insert(families_.end(), Family{std::move(name), {}, {}});
    const FamilyTable table(kind, *form, stored);
    // Columns whose control has an index of 0 or more are left out. Subgroups using the same code
    // table share one CellCodes, and the pointers to it hold as cellCodes_ grows, because an
    // unordered_map does not move its elements.
    for (const TableColumn& c : table.columns())
      if (c.control->index < 0)
        at->fields.try_emplace(c.field, c.caption, c.codes ? &cellCodes_.try_emplace(c.codes, *c.codes).first->second : nullptr);
  }
  // Must be filled before the loop below, which tests captions against the field names.
  for (const Node* n : columnNodes(kind, nullptr)) names_.emplace(n->name);
  for (Family& f : families_)
    for (const auto& [field, shown] : f.fields) {
      f.byCaption.emplace(shown.first, field);  // a table captions each column once
      // A caption two fields share, or one that is another field's name, names neither.
      auto [at, added] = fieldOfCaption_.try_emplace(shown.first, field);
      // Once emptied, an entry stays empty: if a caption stands for a, then b, then a again, the
      // third pass still finds a mismatch.
      if (!added && at->second != field) at->second = {};
      if (names_.count(shown.first) && shown.first != field) at->second = {};
    }
}

const ShownWords::Family* ShownWords::family(std::string_view name) const {
  for (const Family& f : families_)
    if (f.name == name) return &f;
  // An unknown name that is not empty gives null rather than the first family, so its cells are
  // not read through another family's codes; codes accepts the null.
  return families_.empty() || !name.empty() ? nullptr : &families_.front();
}

const CellCodes* ShownWords::codes(const Family* f, std::string_view field) const {
  if (!f) return nullptr;
  const auto at = f->fields.find(field);
  return at == f->fields.end() ? nullptr : at->second.second;
}

std::vector<std::string> ShownWords::header(const std::vector<const Node*>& fields, const std::string* family) const {
  std::vector<std::string> out;
  for (const Node* n : fields) {
    out.emplace_back(n->name);
    for (const Family& f : families_) {
      if (family && f.name != *family) continue;
      const auto at = f.fields.find(n->name);
      if (at == f.fields.end()) continue;
      // A caption that equals a field name would be read as that field, so the field's own name
      // stays. The search ends at the first family showing the field, even if its caption is not
      // used.
      if (!names_.count(at->second.first)) out.back() = at->second.first;
      break;
    }
  }
  // Replacing one caption can change which families match the whole header, and so how the other
  // captions read; hence the repeat. It ends because a field name reads as itself, so a column is
  // replaced at most once.
  for (bool changed = true; changed;) {
    changed = false;
    // The header has to read back correctly both with the family given and without one.
    for (const std::string* scope : {family, static_cast<const std::string*>(nullptr)}) {
      const std::vector<std::string_view> read = fieldsOf(out, scope);
      for (size_t k = 0; k < fields.size(); ++k)
        if (read[k] != fields[k]->name) out[k] = fields[k]->name, changed = true;
    }
  }
  return out;
}

std::vector<std::string_view> ShownWords::fieldsOf(std::span<const std::string> header, const std::string* family) const {
  std::vector<std::string_view> out(header.size());
  std::vector<const Family*> scope;
  if (family) {
    // An unknown family leaves the scope empty, and captions then resolve through fieldOfCaption_
    // alone.
    if (const Family* f = this->family(*family)) scope.push_back(f);
  } else {
    // One cell that a family cannot account for rules that family out for the whole header.
    for (const Family& f : families_)
      if (std::all_of(header.begin(), header.end(),
                      [&](const std::string& c) { return names_.count(c) || f.byCaption.count(c); }))
        scope.push_back(&f);
  }
  for (size_t k = 0; k < header.size(); ++k) {
    const std::string& c = header[k];
    // Field names win over captions, whatever the scope.
    if (const auto name = names_.find(c); name != names_.end()) {
      out[k] = *name;
      continue;
    }
    std::string_view agreed;
    for (const Family* f : scope) {
      const auto at = f->byCaption.find(c);
      if (at == f->byCaption.end()) continue;
      // If two families in scope read a caption as a and as b, neither is taken. The fallback
      // below gives nothing either, since the constructor emptied that caption's entry.
      if (!agreed.empty() && agreed != at->second) {
        agreed = {};
        break;
      }
      agreed = at->second;
    }
    // Reached also with a family given: a caption found only in other families' tables still
    // yields its field, and the caller can judge whether the family has it.
    if (agreed.empty())
      if (const auto at = fieldOfCaption_.find(c); at != fieldOfCaption_.end()) agreed = at->second;
    out[k] = agreed;
  }
  return out;
}

}  // namespace element_table

std::vector<std::string> csvFamilies(const KindHandler& kind) {
  std::vector<std::string> out;
  if (!kind.declaration().familyField) return out;
  for (const SubgroupSpec& s : kind.declaration().subgroups) {
    if (!s.family) continue;
    std::string f = cp1251ToUtf8(s.family);
    // A linear search keeps the families in the order of their first subgroups.
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(std::move(f));
  }
  return out;
}

std::vector<std::string> csvColumns(const KindHandler& kind, const std::string* family) {
  std::vector<std::string> out;
  // Throws ExchangeError through storedFamily when the kind lacks the given family.
  for (const Node* n : element_table::columnNodes(kind, family)) out.emplace_back(n->name);
  return out;
}

}  // namespace quillon
