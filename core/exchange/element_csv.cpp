#include "core/exchange/element_csv.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/engine/layout.h"
#include "core/exchange/list_cell.h"
#include "core/exchange/spreadsheet.h"
#include "core/json/json.h"
#include "core/review/match.h"
#include "core/table/family_table.h"
#include "core/ui/code_table.h"

namespace quillon {
namespace {

bool plainItems(const Node& list) { return list.item.size() == 1 && !list.item[0].name; }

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
        if (seen.insert(n.name).second) out.push_back(&n);
        break;
      case Node::Kind::Count: break;  // derived from its list
      case Node::Kind::Choose:
        for (const auto& c : n.cases) {
          const bool onFamily = family && familyField && n.test == Node::Test::Code && std::strcmp(n.name, familyField) == 0;
          if (onFamily && std::find(c.codes.begin(), c.codes.end(), *family) == c.codes.end()) continue;
          collect(c.block, familyField, family, out, seen);
        }
        break;
    }
  }
}

std::string kindText(const KindHandler& kind) { return std::string("«") + kind.kind().listText + "»"; }

// The family as stored (Windows-1251), checked against the kind's.
std::string storedFamily(const KindHandler& kind, const std::string& family) {
  const std::vector<std::string> families = csvFamilies(kind);
  if (families.empty()) throw ExchangeError(0, {}, "у вида " + kindText(kind) + " нет семейств");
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

// The words of the kind's table windows, as "Копировать" writes them: per family, the caption of each
// field the table shows at the top level and the table its codes are shown through. Families are named
// as their cells name them (UTF-8); a kind without families has one, "".
class ShownWords {
 public:
  struct Family {
    std::string name;
    std::unordered_map<std::string_view, std::pair<std::string, const CellCodes*>> fields;  // caption, codes
    std::unordered_map<std::string, std::string_view> byCaption;                           // their fields
  };

  ShownWords(const ShownWords&) = delete;  // the families point into it
  explicit ShownWords(const KindHandler& kind) {
    const KindSpec& d = kind.declaration();
    for (const SubgroupSpec& s : d.subgroups) {
      const KindForm* form = kind.formOfSubgroup(s.code);
      if (!form) continue;
      const std::string stored = d.familyField && s.family ? s.family : "";
      std::string name = cp1251ToUtf8(stored);
      auto at = std::find_if(families_.begin(), families_.end(), [&](const Family& f) { return f.name == name; });
      if (at == families_.end()) at = families_.insert(families_.end(), Family{std::move(name), {}, {}});
      const FamilyTable table(kind, *form, stored);
      for (const TableColumn& c : table.columns())
        if (c.control->index < 0)
          at->fields.try_emplace(c.field, c.caption, c.codes ? &cellCodes_.try_emplace(c.codes, *c.codes).first->second : nullptr);
    }
    for (const Node* n : columnNodes(kind, nullptr)) names_.emplace(n->name);
    for (Family& f : families_)
      for (const auto& [field, shown] : f.fields) {
        f.byCaption.emplace(shown.first, field);  // a table captions each column once
        // A caption two fields share, or one that is another field's name, names neither.
        auto [at, added] = fieldOfCaption_.try_emplace(shown.first, field);
        if (!added && at->second != field) at->second = {};
        if (names_.count(shown.first) && shown.first != field) at->second = {};
      }
  }

  // The family a row of `name` (UTF-8) is of; the first one where none is named (or the kind has none).
  const Family* family(std::string_view name) const {
    for (const Family& f : families_)
      if (f.name == name) return &f;
    return families_.empty() || !name.empty() ? nullptr : &families_.front();
  }
  const CellCodes* codes(const Family* f, std::string_view field) const {
    if (!f) return nullptr;
    const auto at = f->fields.find(field);
    return at == f->fields.end() ? nullptr : at->second.second;
  }
  // The header's cells for `fields`: the captions of `family`, or each of the first family's that shows
  // it; the field's own name where fieldsOf would not read the caption back as that field.
  std::vector<std::string> header(const std::vector<const Node*>& fields, const std::string* family) const {
    std::vector<std::string> out;
    for (const Node* n : fields) {
      out.emplace_back(n->name);
      for (const Family& f : families_) {
        if (family && f.name != *family) continue;
        const auto at = f.fields.find(n->name);
        if (at == f.fields.end()) continue;
        if (!names_.count(at->second.first)) out.back() = at->second.first;
        break;
      }
    }
    for (bool changed = true; changed;) {
      changed = false;
      for (const std::string* scope : {family, static_cast<const std::string*>(nullptr)}) {
        const std::vector<std::string_view> read = fieldsOf(out, scope);
        for (size_t k = 0; k < fields.size(); ++k)
          if (read[k] != fields[k]->name) out[k] = fields[k]->name, changed = true;
      }
    }
    return out;
  }
  // The field each cell of a header names: a field's name itself; a caption as `family`'s table reads
  // it, or with no family given, as every family whose table has all the header's captions reads it,
  // else as the one field it captions in any. Empty: none, or not one alone.
  std::vector<std::string_view> fieldsOf(std::span<const std::string> header, const std::string* family) const {
    std::vector<std::string_view> out(header.size());
    std::vector<const Family*> scope;
    if (family) {
      if (const Family* f = this->family(*family)) scope.push_back(f);
    } else {
      for (const Family& f : families_)
        if (std::all_of(header.begin(), header.end(),
                        [&](const std::string& c) { return names_.count(c) || f.byCaption.count(c); }))
          scope.push_back(&f);
    }
    for (size_t k = 0; k < header.size(); ++k) {
      const std::string& c = header[k];
      if (const auto name = names_.find(c); name != names_.end()) {
        out[k] = *name;
        continue;
      }
      std::string_view agreed;
      for (const Family* f : scope) {
        const auto at = f->byCaption.find(c);
        if (at == f->byCaption.end()) continue;
        if (!agreed.empty() && agreed != at->second) {
          agreed = {};
          break;
        }
        agreed = at->second;
      }
      if (agreed.empty())
        if (const auto at = fieldOfCaption_.find(c); at != fieldOfCaption_.end()) agreed = at->second;
      out[k] = agreed;
    }
    return out;
  }

 private:
  std::vector<Family> families_;
  std::unordered_map<const CodeTable*, CellCodes> cellCodes_;
  std::unordered_set<std::string_view> names_;  // the kind's fields
  std::unordered_map<std::string, std::string_view> fieldOfCaption_;
};

// --- export

void appendInteger(std::string& out, int32_t v) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

// An element's top-level values as cells; a list as its compact JSON.
class CellSink final : public Sink {
 public:
  // `strays`: a value without a column (an element of another family than the columns') goes nowhere,
  // and strayed() tells it.
  CellSink(const std::unordered_map<std::string_view, size_t>& columns, std::vector<std::string>& cells, bool strays)
      : columns_(columns), cells_(cells), strays_(strays) {}
  void startElement() {
    met_ = 0;
    strayed_ = false;
  }
  bool strayed() const { return strayed_; }
  void text(const Node& n, std::string_view v) override {
    if (open_.empty()) {
      appendCp1251AsUtf8(cellOf(n), v);
      return;
    }
    member(n);
    json::appendCp1251String(*out_, v);
  }
  void integer(const Node& n, int32_t v) override {
    if (open_.empty()) {
      appendInteger(cellOf(n), v);
      return;
    }
    member(n);
    appendInteger(*out_, v);
  }
  void beginList(const Node& n, int32_t) override {
    if (open_.empty())
      out_ = &cellOf(n);
    else
      member(n);
    *out_ += '[';
    open_.push_back({true, 0});
  }
  void beginItem(const Node& n) override {
    if (plainItems(n)) return;
    if (open_.back().members++) *out_ += ',';
    *out_ += '{';
    open_.push_back({false, 0});
  }
  void endItem(const Node& n) override {
    if (plainItems(n)) return;
    *out_ += '}';
    open_.pop_back();
  }
  void endList(const Node&, int32_t) override {
    *out_ += ']';
    open_.pop_back();
  }

 private:
  struct Open {
    bool array;
    size_t members;
  };
  // Elements of one family meet the same nodes in the same order: the column of each is remembered by
  // its place in the walk, and looked up by node only where the walk goes another way.
  std::string& cellOf(const Node& n) {
    if (met_ < order_.size() && order_[met_].first == &n) return cells_[order_[met_++].second];
    auto [at, added] = byNode_.try_emplace(&n, kNoColumn);
    if (added) {
      const auto it = columns_.find(n.name);
      // The columns are collected from the same layout: a field outside them is a fault of this file,
      // unless the columns are one family's.
      if (it == columns_.end() && !strays_) throw std::logic_error(std::string("CSV: no column for ") + n.name);
      if (it != columns_.end()) at->second = it->second;
    }
    if (at->second == kNoColumn) {
      strayed_ = true;
      stray_.clear();
      return stray_;
    }
    if (met_ < order_.size()) order_.resize(met_);
    order_.emplace_back(&n, at->second);
    ++met_;
    return cells_[at->second];
  }
  void member(const Node& n) {
    Open& o = open_.back();
    if (o.members++) *out_ += ',';
    if (o.array) return;
    *out_ += '"';
    *out_ += n.name;  // identifiers of the declarations: nothing to escape
    *out_ += "\":";
  }
  const std::unordered_map<std::string_view, size_t>& columns_;
  std::unordered_map<const Node*, size_t> byNode_;  // columns_ as the walk meets the nodes
  std::vector<std::pair<const Node*, size_t>> order_;  // the last element's top-level values' columns
  size_t met_ = 0;
  std::vector<std::string>& cells_;
  static constexpr size_t kNoColumn = size_t(-1);
  bool strays_, strayed_ = false;
  std::string stray_;
  std::string* out_ = nullptr;
  std::vector<Open> open_;
};

// --- import

// A short quote of a cell for a message.
std::string quoted(std::string_view v) {
  constexpr size_t kShown = 40;
  if (v.size() <= kShown) return "«" + std::string(v) + "»";
  size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(v[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return "«" + std::string(v.substr(0, end)) + "…»";
}

// The JSON path's refusals (engine/layout.cpp), in the user's language; the field names stay as they are.
std::string inRussian(const std::string& english) {
  const size_t open = english.find('"');
  const size_t close = open == std::string::npos ? open : english.find('"', open + 1);
  std::string name = close == std::string::npos ? std::string() : english.substr(open + 1, close - open - 1);
  const std::string field = name == "item" || name.empty() ? std::string("значение") : "поле «" + name + "»";
  auto has = [&](const char* s) { return english.find(s) != std::string::npos; };
  if (has("unknown field")) return "лишнее поле «" + name + "»";
  if (has("the items of")) return "элементы списка должны быть объектами {…}";
  if (has("is missing")) return "нет поля «" + name + "»";
  if (has("must be a string")) return field + " должно быть строкой в кавычках";
  if (has("must be a 32-bit integer")) return field + " должно быть целым числом (32 бита)";
  if (has("must be an array")) return field + " должно быть списком […]";
  if (has("must hold")) {
    const size_t at = english.find("must hold ") + 10;
    return "в списке должно быть ровно " + english.substr(at, english.find(' ', at) - at) + " значений";
  }
  if (has("outside Windows-1251")) return field + ": символ вне кодировки Windows-1251";
  return english;
}

// Where the elements a reading makes go: `at` is the place in `existing` of the element a row updates,
// -1 for a row that adds one.
using ElementTaker = std::function<void(Element&& e, int32_t at)>;
// The element of `existing` a row with this type name (Windows-1251) and family (its cell, UTF-8, or the
// family read; empty for a kind without families) updates; -1: none, it adds one.
using RowMatcher = std::function<int32_t(std::string_view name, const std::string& family)>;

// A set of 64-bit hashes, open addressing in one array: a large table's names cost 8 to 16 bytes each.
class HashSet {
 public:
  bool insert(uint64_t h) {  // false: held already
    h |= 1;  // 0 marks a free slot; a bit of the hash is worth less than a second word per name
    if ((size_ + 1) * 5 > slots_.size() * 4) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      if (slots_[at] == h) return false;
      if (!slots_[at]) {
        slots_[at] = h;
        ++size_;
        return true;
      }
    }
  }
  void reserve(size_t n) {
    while (n * 5 > slots_.size() * 4) grow();
  }

 private:
  void grow() {
    std::vector<uint64_t> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    size_ = 0;
    for (const uint64_t h : old)
      if (h) insert(h);
  }
  std::vector<uint64_t> slots_;
  size_t size_ = 0;
};

class Importer final : public CsvRows {
 public:
  Importer(const KindHandler& kind, const std::vector<Element>& existing, const std::string* family,
           ElementTaker take, RowMatcher match = {})
      : kind_(kind),
        layout_(kind.declaration().layout),
        familyField_(kind.declaration().familyField),
        family_(family),
        allowed_(columnNodes(kind, family)),
        existing_(existing),
        take_(std::move(take)),
        match_(std::move(match)) {
    if (family) all_ = columnNodes(kind, nullptr);
  }

  void row(int number, std::span<const std::string> cells) override {
    if (!headerRead_) {
      header(number, cells);
      return;
    }
    for (size_t c = 0; c < cells.size(); ++c) checkCell(number, c, cells[c]);
    const std::string& family = familyColumn_ != kNone ? cells[familyColumn_] : family_ ? *family_ : noFamily_;
    int32_t at = -1;
    if (match_) {
      const std::string& name = cells[nameColumn_];
      key_.clear();
      if (!appendIncomingText(key_, name)) fail(number, layout_.front().name, refusedText(name));
      at = match_(key_, family);
    }
    if (family != rowFamily_ || !familyRead_) {
      rowFamily_ = family;
      familyRead_ = true;
      shownFamily_ = words_.family(family);
      nodeCodes_ = &codesByFamily_[shownFamily_];
    }
    Element e = element(number, cells, at >= 0 ? &existing_[static_cast<size_t>(at)] : nullptr);
    if (at < 0) namesake(e);
    take_(std::move(e), at);
  }

  // A text field holds at most what a book's cell holds (kXlsxMaxCell characters), so that every book
  // an export writes comes back; the handbook's texts are tens of characters. A list's cell is its JSON,
  // and the longest lists are an Arduino sketch's lines: one that fills a Mega's 256 KB of flash is some
  // 10 000 lines, under half a MiB as JSON; 1 MiB leaves room for twice that.
  static constexpr size_t kMaxListCell = size_t(1) << 20;
  void checkCell(int row, size_t column, std::string_view text) override {
    if (text.size() <= kXlsxMaxCell || !headerRead_ || column >= names_.size()) return;
    const auto node = std::find_if(allowed_.begin(), allowed_.end(), [&](const Node* n) { return columnOf(*n) == column; });
    const bool list = node != allowed_.end() && ((*node)->kind == Node::Kind::List || (*node)->kind == Node::Kind::Array);
    if (list) {
      if (text.size() > kMaxListCell)
        fail(row, names_[column], "ячейка длиннее " + std::to_string(kMaxListCell >> 20) + " МиБ, таких списков у элементов не бывает");
      return;
    }
    const size_t characters =
        static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    if (characters > kXlsxMaxCell)
      fail(row, names_[column], "в ячейке " + std::to_string(characters) + " знаков, а текст поля не длиннее " +
                                    std::to_string(kXlsxMaxCell) + " (столько вмещает ячейка книги Excel)");
  }

  std::vector<std::string> namesakes;

 private:
  [[noreturn]] static void fail(int row, std::string column, std::string reason) {
    throw ExchangeError(row, std::move(column), std::move(reason));
  }

  static constexpr size_t kNone = size_t(-1);  // a field the header has no column for

  // The code table a top-level text of the row's family is shown through; none for the family itself.
  const CellCodes* codesOf(const Node& n) {
    const auto [at, added] = nodeCodes_->try_emplace(&n, nullptr);
    if (added && !(familyField_ && std::strcmp(n.name, familyField_) == 0)) at->second = words_.codes(shownFamily_, n.name);
    return at->second;
  }
  size_t columnOf(const Node& n) {
    const auto [it, added] = nodeColumns_.try_emplace(&n, kNone);
    if (added) {
      const auto named = columns_.find(n.name);
      if (named != columns_.end()) it->second = named->second;
    }
    return it->second;
  }

  void header(int number, std::span<const std::string> cells) {
    headerRead_ = true;
    names_.assign(cells.begin(), cells.end());
    std::unordered_set<std::string_view> allowed;
    for (const Node* n : allowed_) allowed.insert(n->name);
    const auto known = [](const std::vector<const Node*>& nodes, const std::string& name) {
      return std::any_of(nodes.begin(), nodes.end(), [&](const Node* n) { return name == n->name; });
    };
    // A field's name, or the caption the table window gives it.
    const std::vector<std::string_view> fields = words_.fieldsOf(cells, family_);
    for (size_t c = 0; c < cells.size(); ++c) {
      std::string name = cells[c];
      if (!fields[c].empty() && fields[c] != name) {
        name = fields[c];
        captions_ = true;
      }
      if (!allowed.contains(name)) {
        if (family_ && known(all_, name)) fail(number, cells[c], "у элементов семейства «" + *family_ + "» нет такого поля");
        fail(number, cells[c],
             "у вида " + kindText(kind_) + " нет такого поля (столбцы называются, как поля в JSON или как столбцы таблицы)");
      }
      if (!columns_.emplace(name, c).second) fail(number, cells[c], "столбец повторяется");
    }
    const char* nameField = layout_.front().name;
    const auto named = columns_.find(nameField);
    if (match_ && named == columns_.end())
      fail(number, nameField, "в заголовке нет столбца названия типа, а элементы обновляются по названию типа");
    if (named != columns_.end()) nameColumn_ = named->second;
    if (familyField_)
      if (const auto f = columns_.find(familyField_); f != columns_.end()) familyColumn_ = f->second;
    // A row is matched only within its family: without the family's column nor a family chosen, no row
    // could say whose namesake it updates.
    if (match_ && familyField_ && familyColumn_ == kNone && !family_)
      fail(number, familyField_,
           "в заголовке нет столбца семейства, а элементы обновляются только в семействе строки; добавьте "
           "столбец или укажите семейство");
  }

  // The values a field without a column takes: the updated element's, or those the form gives a new
  // element of the row's family (UTF-8 JSON members).
  const json::Object& base(std::span<const std::string> cells, const Element* updated) {
    if (updated) {
      updatedValues_ = kind_.toJson(*updated);
      return updatedValues_.object();
    }
    const std::string family = familyColumn_ != kNone ? cells[familyColumn_] : family_ ? *family_ : std::string();
    auto [it, added] = defaults_.try_emplace(family);
    if (added) it->second = newElementValues(family);
    return it->second.object();
  }

  json::Value newElementValues(const std::string& family) const {
    const KindSpec& d = kind_.declaration();
    const std::string stored = utf8ToCp1251(family).value_or(std::string());
    const KindForm* form = nullptr;
    if (!d.familyField) {
      form = kind_.formOfSubgroup(d.subgroups.empty() ? 0 : d.subgroups.front().code);
    } else if (const SubgroupSpec* s = kind_.subgroupOfFamily(stored)) {
      form = kind_.formOfSubgroup(s->code);
    }
    if (!form) {  // a family no subgroup has: the layout's own "", 0 and []
      json::Object o;
      if (d.familyField && !family.empty()) o.emplace_back(d.familyField, family);
      return o;
    }
    return kind_.toJson(kind_.blank(*form, stored));
  }

  // The row's values as the walk asks for them: the top-level fields from their cells, a list's items
  // from the JSON of its cell: straight from the text where `quick` and the cell is as an export writes
  // it, otherwise through the JSON path, so that every refusal of it applies. A field without a column
  // is asked of `base`.
  class RowSource final : public Source {
   public:
    RowSource(Importer& im, std::span<const std::string> cells, int row, const Element* updated, bool quick)
        : columns(im.taken_), im_(im), cells_(cells), row_(row), updated_(updated), quick_(quick), buf_(im.text_) {
      columns.clear();
    }
    std::string_view text(const Node& n) override {
      if (inCell_) return im_.listCell_.text(n);
      if (list_) return list_->text(n);
      bool family = false;
      const size_t c = take(n, &family);
      buf_.clear();
      if (c == kNone) {
        const json::Value* v = fromBase(n);
        if (v && v->isString()) appendIncomingText(buf_, v->str());
        return buf_;
      }
      if (!appendIncomingText(buf_, cells_[c])) fail(row_, im_.names_[c], refusedText(cells_[c]));
      // Under a header of captions, a code's text as its code, as a paste takes it; under field names
      // alone the cells are stored values, taken as they are, whatever they look like.
      if (im_.captions_ && !buf_.empty())
        if (const CellCodes* codes = im_.codesOf(n))
          if (const std::string* code = codes->code(buf_)) buf_ = *code;
      if (family) {
        this->family = cells_[c];
        // Before the fields it chooses, which another family may not have columns for.
        if (im_.family_ && this->family != *im_.family_)
          fail(row_, im_.names_[c], "элемент семейства «" + this->family + "», а читаются элементы семейства «" + *im_.family_ + "»");
      }
      return buf_;
    }
    int32_t integer(const Node& n) override {
      if (inCell_) return im_.listCell_.integer(n);
      if (list_) return list_->integer(n);
      const size_t c = take(n);
      if (c == kNone) {
        const json::Value* v = fromBase(n);
        return v && v->isInt() ? static_cast<int32_t>(v->integer()) : 0;
      }
      const std::string& v = cells_[c];
      int32_t out = 0;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
      if (ec == std::errc::result_out_of_range)
        fail(row_, im_.names_[c], "число " + quoted(v) + " вне пределов 32-битного целого");
      if (ec != std::errc() || end != v.data() + v.size() || v.empty())
        fail(row_, im_.names_[c], v.empty() ? "пусто, а нужно целое число" : "не целое число: " + quoted(v));
      return out;
    }
    int32_t count(const Node& n) override {  // at the top level the sink counts the items
      return inCell_ ? im_.listCell_.count(n) : list_ ? list_->count(n) : 0;
    }
    int32_t listSize(const Node& n) override {
      if (inCell_) return im_.listCell_.listSize(n);
      if (list_) {
        ++depth_;
        return list_->listSize(n);
      }
      const size_t c = take(n);
      listNode = &n;
      if (c != kNone && quick_) {
        inCell_ = true;
        return im_.listCell_.open(n, cells_[c]);
      }
      json::Value items;
      if (c != kNone) {
        items = im_.list(row_, im_.names_[c], n, cells_[c]);
      } else if (const json::Value* v = fromBase(n); v && v->isArray()) {
        items = *v;
      } else {
        items = json::Array{};
      }
      listValue_ = json::Object{{n.name, std::move(items)}};
      list_.emplace(listValue_, true, true);
      depth_ = 1;
      return list_->listSize(n);
    }
    void enterItem(const Node& n, int32_t i) override {
      if (inCell_)
        im_.listCell_.enterItem(n, i);
      else if (list_)
        list_->enterItem(n, i);
    }
    void leaveItem() override {
      if (inCell_)
        im_.listCell_.leaveItem();
      else if (list_)
        list_->leaveItem();
    }
    void leaveList() override {
      if (inCell_) {
        inCell_ = false;
        return;
      }
      if (!list_) return;
      list_->leaveList();
      if (--depth_ == 0) list_.reset();
    }

    // The value of a field without a column; none where the base lacks it too.
    const json::Value* fromBase(const Node& n) {
      if (!base_) base_ = &im_.base(cells_, updated_);
      for (const auto& [name, value] : *base_)
        if (name == n.name) return &value;
      return nullptr;
    }

    std::vector<size_t>& columns;  // those the walk took
    std::string family;           // the family field's cell
    const Node* listNode = nullptr;  // the last list entered

   private:
    // Rows meet the same nodes in the same order, mostly: the walk's last order is followed while it
    // holds, and a node is looked up only where this row goes another way.
    size_t take(const Node& n, bool* family = nullptr) {
      auto& order = im_.order_;
      if (met_ >= order.size() || order[met_].node != &n) {
        order.resize(met_);
        order.push_back({&n, im_.columnOf(n), im_.familyField_ && std::strcmp(n.name, im_.familyField_) == 0});
      }
      const Taken& t = order[met_++];
      if (family) *family = t.family;
      if (t.column != kNone) columns.push_back(t.column);
      return t.column;
    }
    Importer& im_;
    std::span<const std::string> cells_;
    int row_;
    const Element* updated_;
    bool quick_;
    bool inCell_ = false;  // within a list read by listCell_
    size_t met_ = 0;       // the top-level fields taken so far
    const json::Object* base_ = nullptr;
    std::string& buf_;
    json::Value listValue_;
    std::optional<JsonSource> list_;
    int depth_ = 0;
  };

  // `column`: the header's name of the list's column.
  json::Value list(int row, const std::string& column, const Node& n, const std::string& cell) {
    if (cell.empty() && n.kind == Node::Kind::List) return json::Array{};
    json::Value v;
    try {
      v = json::parse(cell);
    } catch (const json::Error& e) {
      fail(row, column, "не список JSON ([…]): " + std::string(e.what()));
    }
    if (!v.isArray()) fail(row, column, "не список JSON: ожидаются квадратные скобки […]");
    return v;
  }

  Element element(int row, std::span<const std::string> cells, const Element* updated) {
    try {
      return element(row, cells, updated, true);
    } catch (const ListCellSource::Unusual&) {
      return element(row, cells, updated, false);  // the JSON path reads it, or says what is wrong
    }
  }

  Element element(int row, std::span<const std::string> cells, const Element* updated, bool quick) {
    RowSource src(*this, cells, row, updated, quick);
    ElementSink sink;
    try {
      walk(layout_, src, sink);
    } catch (const json::Error& e) {  // a list's items, read through the JSON path
      fail(row, src.listNode ? src.listNode->name : std::string(), "список: " + inRussian(e.what()));
    }
    const std::string element =
        familyField_ ? "у элемента семейства «" + src.family + "»" : std::string("у этого элемента");
    used_.assign(cells.size(), 0);
    for (const size_t c : src.columns) used_[c] = true;
    for (size_t c = 0; c < cells.size(); ++c)
      if (!used_[c] && !cells[c].empty())
        fail(row, names_[c], element + " нет такого поля (его дают другие значения полей); ячейка должна быть пустой");
    return sink.take();
  }

  // A name held already, or given by an earlier row, is listed once. A 64-bit hash stands for each name
  // seen, so that a large table costs little memory: a false namesake would need a collision.
  void namesake(const Element& e) {
    if (!kind_.duplicateTested(e)) return;
    const std::string_view name = kind_.typeName(e);
    if (name.empty()) return;
    const std::hash<std::string_view> hash;
    if (!namesBuilt_) {
      namesBuilt_ = true;
      seen_.reserve(existing_.size());
      for (const Element& x : existing_)
        if (kind_.duplicateTested(x)) seen_.insert(hash(kind_.typeName(x)));
    }
    if (seen_.insert(hash(name))) return;
    std::string shown = cp1251ToUtf8(name);
    if (announced_.insert(shown).second) namesakes.push_back(std::move(shown));
  }

  const KindHandler& kind_;
  const Layout& layout_;
  const char* familyField_;
  const std::string* family_;
  std::vector<const Node*> allowed_, all_;
  const std::vector<Element>& existing_;
  ElementTaker take_;
  RowMatcher match_;
  bool headerRead_ = false;
  std::vector<std::string> names_;
  std::unordered_map<std::string, size_t> columns_;
  std::unordered_map<const Node*, size_t> nodeColumns_;  // columns_ by node, met as the rows are walked
  struct Taken {
    const Node* node;
    size_t column;
    bool family;  // the family field
  };
  std::vector<Taken> order_;  // the last row's top-level fields, as the walk took them
  ListCellSource listCell_;
  size_t nameColumn_ = kNone, familyColumn_ = kNone;
  const std::string noFamily_;
  ShownWords words_{kind_};
  bool captions_ = false;  // the header holds a caption: the cells are a person's
  std::string rowFamily_;  // the family of the row read, as its cell names it
  bool familyRead_ = false;
  const ShownWords::Family* shownFamily_ = nullptr;
  std::unordered_map<const ShownWords::Family*, std::unordered_map<const Node*, const CellCodes*>> codesByFamily_;
  std::unordered_map<const Node*, const CellCodes*>* nodeCodes_ = nullptr;  // codesOf, for rows of rowFamily_
  std::string key_;
  std::vector<uint8_t> used_;
  std::vector<size_t> taken_;  // a row's RowSource::columns, kept from row to row
  std::string text_;           // its text buffer, likewise
  json::Value updatedValues_;
  std::unordered_map<std::string, json::Value> defaults_;  // a new element's values, by family
  bool namesBuilt_ = false;
  HashSet seen_;
  std::unordered_set<std::string> announced_;
};

CsvImport finished(const CsvInfo& info, Importer& importer) {
  CsvImport out;
  out.encoding = info.encoding;
  out.note = encodingNote(info.encoding);
  out.namesakes = std::move(importer.namesakes);
  return out;
}

}  // namespace

std::vector<std::string> csvFamilies(const KindHandler& kind) {
  std::vector<std::string> out;
  if (!kind.declaration().familyField) return out;
  for (const SubgroupSpec& s : kind.declaration().subgroups) {
    if (!s.family) continue;
    std::string f = cp1251ToUtf8(s.family);
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(std::move(f));
  }
  return out;
}

std::vector<std::string> csvColumns(const KindHandler& kind, const std::string* family) {
  std::vector<std::string> out;
  for (const Node* n : columnNodes(kind, family)) out.emplace_back(n->name);
  return out;
}

namespace {
constexpr size_t kNoPlace = size_t(-1);

RecordFeed feedOf(std::span<const Element* const> elements) {
  return [elements](const std::function<void(Source&)>& each) {
    for (const Element* e : elements) {
      ElementSource src(*e);
      each(src);
    }
  };
}

void exportRows(const KindHandler& kind, const RecordFeed& records, const std::string* family, RowWriter& w, Words words) {
  const std::vector<const Node*> nodes = columnNodes(kind, family);
  const std::optional<ShownWords> shown = words == Words::Shown ? std::optional<ShownWords>(std::in_place, kind) : std::nullopt;
  std::unordered_map<std::string_view, size_t> columns;
  for (const Node* n : nodes) {
    columns.emplace(n->name, columns.size());
    if (!shown) w.cell(n->name);
  }
  if (shown)
    for (const std::string& caption : shown->header(nodes, family)) w.cell(caption);
  w.endRow();
  const KindSpec& d = kind.declaration();
  // A family's elements are told by their family cell once walked (UTF-8, as the family is named).
  const auto familyColumn = d.familyField ? columns.find(d.familyField) : columns.end();
  // The code tables of each column, by the family of the element (none for the family itself).
  std::unordered_map<std::string, std::vector<const CellCodes*>> codes;
  const auto codesOf = [&](const std::string& name) -> const std::vector<const CellCodes*>& {
    auto [at, added] = codes.try_emplace(name);
    if (added) {
      at->second.resize(nodes.size());
      const ShownWords::Family* f = shown->family(name);
      for (size_t k = 0; k < nodes.size(); ++k)
        if (nodes[k]->kind == Node::Kind::Text && k != (familyColumn == columns.end() ? kNoPlace : familyColumn->second))
          at->second[k] = shown->codes(f, nodes[k]->name);
    }
    return at->second;
  };
  std::vector<std::string> cells(nodes.size());
  CellSink sink(columns, cells, family != nullptr);
  records([&](Source& src) {
    for (auto& c : cells) c.clear();
    sink.startElement();
    walk(d.layout, src, sink);
    const std::string* elementFamily = familyColumn == columns.end() ? nullptr : &cells[familyColumn->second];
    if (family && (!elementFamily || *elementFamily != *family)) return;
    if (sink.strayed()) throw std::logic_error("CSV: a value of the family without a column");
    if (shown) {
      const auto& tables = codesOf(elementFamily ? *elementFamily : std::string());
      for (size_t k = 0; k < cells.size(); ++k) {
        if (!tables[k] || cells[k].empty()) continue;
        // The code's text where it reads back as the code; else the code itself.
        if (const std::string* text = tables[k]->shownUtf8(cells[k])) cells[k] = *text;
      }
    }
    for (const auto& c : cells) w.cell(c);
    w.endRow();
  });
}
}  // namespace

void exportRows(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family, RowWriter& w,
                Words words) {
  exportRows(kind, feedOf(elements), family, w, words);
}

void exportCsv(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family,
               CsvStyle style, const std::function<void(std::string_view)>& put) {
  exportCsv(kind, feedOf(elements), family, style, put);
}

void exportCsv(const KindHandler& kind, const RecordFeed& records, const std::string* family, CsvStyle style,
               const std::function<void(std::string_view)>& put) {
  // The text goes out in pieces as the rows are made.
  class Pieces final : public RowWriter {
   public:
    Pieces(CsvStyle style, const std::function<void(std::string_view)>& put) : w_(style), put_(put) {}
    void cell(std::string_view v) override { w_.cell(v); }
    void endRow() override {
      w_.endRow();
      if (w_.text().size() >= (1 << 16)) flush();
    }
    void flush() {
      put_(w_.text());
      w_.text().clear();
    }

   private:
    CsvWriter w_;
    const std::function<void(std::string_view)>& put_;
  } pieces(style, put);
  exportRows(kind, records, family, pieces, Words::Stored);
  pieces.flush();
}

std::string exportCsv(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family,
                      CsvStyle style) {
  std::string out;
  exportCsv(kind, elements, family, style, [&](std::string_view piece) { out += piece; });
  return out;
}

CsvImport importTable(const KindHandler& kind, const TableReader& read, const std::vector<Element>& existing,
                      const std::string* family, const std::function<void(Element&&)>& take) {
  Importer importer(kind, existing, family, [&](Element&& e, int32_t) { take(std::move(e)); });
  const CsvInfo info = read(importer);
  return finished(info, importer);
}

CsvImport importCsv(const KindHandler& kind, std::string_view bytes, const std::vector<Element>& existing,
                    const std::string* family, const std::function<void(Element&&)>& take) {
  return importTable(kind, [bytes](CsvRows& rows) { return readTable(bytes, rows); }, existing, family, take);
}

CsvImport importCsv(const KindHandler& kind, std::string_view bytes, const std::vector<Element>& existing,
                    const std::string* family) {
  std::vector<Element> elements;
  CsvImport out = importCsv(kind, bytes, existing, family, [&](Element&& e) { elements.push_back(std::move(e)); });
  out.elements = std::move(elements);
  return out;
}

size_t csvElementRows(std::string_view bytes) {
  return scanCsv([bytes](const PutPiece& put) { put(bytes); }).elementRows;
}

CsvImport updateFromCsv(const KindHandler& kind, std::string_view bytes, const std::vector<Element>& existing,
                        const std::string* family, bool deleteMissing) {
  return updateFromTable(kind, [bytes](CsvRows& rows) { return readTable(bytes, rows); }, existing, family, deleteMissing);
}

CsvImport updateFromTable(const KindHandler& kind, const TableReader& read, const std::vector<Element>& existing,
                          const std::string* family, bool deleteMissing) {
  // A row updates only an element of its own family (that chosen, or the one its family cell names): a
  // namesake in another family is never written over. The elements of each family are matched apart.
  struct Scope {
    std::vector<int32_t> candidates;  // the elements a row of the family may update
    std::unique_ptr<KeyMatcher> matcher;
    bool covered = false;  // a row of the family was read
  };
  const char* familyField = kind.declaration().familyField;
  const std::string chosen = family ? storedFamily(kind, *family) : std::string();
  std::unordered_map<std::string, Scope> scopes;  // by the family as stored
  for (size_t i = 0; i < existing.size(); ++i) {
    const std::string f = familyField ? kind.field(existing[i], familyField) : std::string();
    if (!family || f == chosen) scopes[f].candidates.push_back(static_cast<int32_t>(i));
  }
  std::unordered_map<std::string, Scope*> byCell;  // the scopes by the rows' family cells
  std::vector<Element> fromRows(existing.size());  // a matched element as its row makes it
  std::vector<bool> matched(existing.size());
  std::vector<Element> added;
  Importer importer(
      kind, existing, family,
      [&](Element&& e, int32_t at) {
        if (at < 0) {
          added.push_back(std::move(e));
          return;
        }
        fromRows[static_cast<size_t>(at)] = std::move(e);
        matched[static_cast<size_t>(at)] = true;
      },
      [&](std::string_view name, const std::string& rowFamily) {
        auto [cell, added] = byCell.try_emplace(rowFamily, nullptr);
        if (added) cell->second = &scopes[familyField ? utf8ToCp1251(rowFamily).value_or(std::string()) : std::string()];
        Scope& s = *cell->second;
        s.covered = true;
        if (!s.matcher)
          s.matcher = std::make_unique<KeyMatcher>(s.candidates.size(), [&kind, &existing, &s](size_t j) {
            return kind.typeName(existing[static_cast<size_t>(s.candidates[j])]);
          });
        const int32_t j = s.matcher->next(name);
        return j < 0 ? -1 : s.candidates[static_cast<size_t>(j)];
      });
  const CsvInfo info = read(importer);
  CsvImport out = finished(info, importer);
  // The families the file covers lose the elements no row matched: the one chosen, or those its rows name.
  std::vector<bool> gone(existing.size());
  for (const auto& [f, s] : scopes)
    if (s.covered || family || !familyField)
      for (const int32_t i : s.candidates)
        if (!matched[static_cast<size_t>(i)]) out.missing.push_back(i);
  std::sort(out.missing.begin(), out.missing.end());
  if (deleteMissing)
    for (const int32_t i : out.missing) gone[static_cast<size_t>(i)] = true;
  std::vector<Element> updated;
  updated.reserve(existing.size() + added.size());
  for (size_t i = 0; i < existing.size(); ++i)
    if (!gone[i]) updated.push_back(matched[i] ? std::move(fromRows[i]) : existing[i]);
  fromRows = std::vector<Element>();
  for (Element& e : added) updated.push_back(std::move(e));
  out.elements = std::move(updated);
  return out;
}

}  // namespace quillon
