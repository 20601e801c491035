#include "core/exchange/element_csv.h"
#include "core/sheets/spreadsheet.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/engine/layout_walker.h"
#include "core/exchange/element_columns.h"
#include "core/json/json.h"

namespace quillon {
using namespace element_table;
namespace {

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
      std::string& cell = cellOf(n);
      // A short ASCII value, the most of a table's, is its own UTF-8: copied without the conversion's call.
      unsigned high = 0;
      if (v.size() <= 16)
        for (const char c : v) high |= static_cast<unsigned char>(c) & 0x80;
      if (v.size() <= 16 && !high)
        cell.append(v);
      else
        appendCp1251AsUtf8(cell, v);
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
    // Identifiers of the declarations: nothing to escape.
    if (n.nameSize < UINT16_MAX)
      out_->append(n.name, n.nameSize);
    else
      *out_ += n.name;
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

constexpr size_t kNoPlace = size_t(-1);

RecordFeed feedOf(std::span<const Element* const> elements) {
  return [elements](const std::function<void(Source&)>& each) {
    for (const Element* e : elements) {
      ElementSource src(*e);
      each(src);
    }
  };
}

// `Writer` a RowWriter; the CSV export names its own, so that its calls per cell are bound when compiled.
template <class Writer>
void exportRows(const KindHandler& kind, const RecordFeed& records, const std::string* family, Writer& w, Words words) {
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
    // A file's records, the most of an export, through the walk bound when compiled.
    if (typeid(src) == typeid(ArchiveSource))
      layout_walker::walkFrom(d.layout, static_cast<ArchiveSource&>(src), sink);
    else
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
    if constexpr (requires { w.row(cells); }) {
      w.row(cells);
    } else {
      for (const auto& c : cells) w.cell(c);
      w.endRow();
    }
  });
}

}  // namespace

void exportRows(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family, RowWriter& w,
                Words words) {
  exportRows<RowWriter>(kind, feedOf(elements), family, w, words);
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
    void row(std::span<const std::string> cells) {
      w_.row(cells);
      if (w_.text().size() >= (1 << 16)) flush();
    }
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
  exportRows<Pieces>(kind, records, family, pieces, Words::Stored);
  pieces.flush();
}

std::string exportCsv(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family,
                      CsvStyle style) {
  std::string out;
  exportCsv(kind, elements, family, style, [&](std::string_view piece) { out += piece; });
  return out;
}
void exportXlsx(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family,
                const std::function<void(std::string_view)>& put, bool raw) {
  XlsxWriter book;
  exportRows<RowWriter>(kind, feedOf(elements), family, book, raw ? Words::Stored : Words::Shown);
  book.finish(put);
}

}  // namespace quillon
