#include "core/exchange/element_csv.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/exchange/element_columns.h"
#include "core/exchange/list_cell.h"
#include "core/sheets/spreadsheet.h"
#include "core/json/json.h"
#include "core/review/match.h"

namespace quillon {
using namespace element_table;
namespace {

bool ascii(std::string_view v) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= v.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, v.data() + i, 8);
    any |= w;
  }
  for (; i < v.size(); ++i) any |= static_cast<unsigned char>(v[i]);
  return !(any & 0x8080808080808080u);
}

// A short quote of a cell for a message.
std::string quoted(std::string_view v) {
  constexpr size_t kShown = 40;
  if (v.size() <= kShown) return "«" + std::string(v) + "»";
  size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(v[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return "«" + std::string(v.substr(0, end)) + "…»";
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
  // Asks for the slot of `h` ahead of its insert, which a large set would otherwise wait for.
  void prefetch(uint64_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[(h | 1) & (slots_.size() - 1)]);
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
    // The name as stored is the cell's text where that is ASCII, as it mostly is.
    if (namesBuilt_ && nameColumn_ != kNone) seen_.prefetch(std::hash<std::string_view>()(cells[nameColumn_]));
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
      order_ = &ordersByFamily_[shownFamily_];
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
  struct Taken {
    const Node* node;
    size_t column;
    bool family;  // the family field
  };
  const Taken& takenOf(const Node& n) {
    const auto [it, added] = nodeColumns_.try_emplace(&n, Taken{&n, kNone, false});
    if (added) {
      const auto named = columns_.find(n.name);
      if (named != columns_.end()) it->second.column = named->second;
      it->second.family = familyField_ && std::strcmp(n.name, familyField_) == 0;
    }
    return it->second;
  }
  size_t columnOf(const Node& n) { return takenOf(n).column; }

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
        : im_(im), cells_(cells), row_(row), updated_(updated), quick_(quick), buf_(im.text_) {
      im.used_.assign(cells.size(), 0);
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
      const std::string& cell = cells_[c];
      // A cell of ASCII is stored as it is: handed on without a copy, unless a code's text may stand for it.
      if (!family && !im_.captions_ && ascii(cell)) return cell;
      if (!appendIncomingText(buf_, cell)) fail(row_, im_.names_[c], refusedText(cell));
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

    std::string family;           // the family field's cell
    const Node* listNode = nullptr;  // the last list entered

   private:
    // Rows meet the same nodes in the same order, mostly: the walk's last order is followed while it
    // holds, and a node is looked up only where this row goes another way.
    size_t take(const Node& n, bool* family = nullptr) {
      auto& order = *im_.order_;
      if (met_ >= order.size() || order[met_].node != &n) {
        order.resize(met_);
        order.push_back(im_.takenOf(n));
      }
      const Taken& t = order[met_++];
      if (family) *family = t.family;
      if (t.column != kNone) im_.used_[t.column] = 1;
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
      fail(row, src.listNode ? src.listNode->name : std::string(), "список: " + listCellFault(e));
    }
    for (size_t c = 0; c < cells.size(); ++c)
      if (!used_[c] && !cells[c].empty()) {
        const std::string element =
            familyField_ ? "у элемента семейства «" + src.family + "»" : std::string("у этого элемента");
        fail(row, names_[c], element + " нет такого поля (его дают другие значения полей); ячейка должна быть пустой");
      }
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
  std::unordered_map<const Node*, Taken> nodeColumns_;  // columns_ by node, met as the rows are walked
  // The top-level fields of the last row of each family, as the walk took them: rows of a family mostly
  // walk the same fields.
  std::unordered_map<const ShownWords::Family*, std::vector<Taken>> ordersByFamily_;
  std::vector<Taken>* order_ = nullptr;  // for rows of rowFamily_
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
  std::vector<uint8_t> used_;  // by column, those a row's walk took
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

std::string listCellFault(const json::Error& e) {
  using R = json::Error::Reason;
  const std::string& name = e.field();
  const std::string field = name.empty() ? std::string("значение") : "поле «" + name + "»";
  switch (e.reason()) {
    case R::UnknownField: return "лишнее поле «" + name + "»";
    case R::ItemsNotObjects: return "элементы списка должны быть объектами {…}";
    case R::Missing: return "нет поля «" + name + "»";
    case R::NotString: return field + " должно быть строкой в кавычках";
    case R::NotInteger: return field + " должно быть целым числом (32 бита)";
    case R::NotArray: return field + " должно быть списком […]";
    case R::WrongSize: return "в списке должно быть ровно " + std::to_string(e.count()) + " значений";
    case R::OutsideCp1251: return field + ": символ вне кодировки Windows-1251";
    // Never met in a list cell, whose value is built as an object holding an array within a megabyte.
    case R::Other:
    case R::NotObject:
    case R::UnknownKey:
    case R::TooLong:
    case R::TooMany: break;
  }
  return e.what();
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
