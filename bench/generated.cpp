/*
 * Builds whole database, code and price files in memory and returns their bytes; values come from
 * the element's index, so the same arguments give the same file. The zener database is written
 * string by string, while the other builders fill elements and hand them to the save functions.
 * For sample databases a walk over the kind's layout pulls values from a SampleSource into an
 * ElementSink, one fresh pair for each element.
 */
#include "generated.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/formats/code_file.h"
#include "core/formats/database_file.h"
#include "core/formats/file_type.h"
#include "core/formats/plain_file.h"
#include "core/formats/price_file.h"
#include "core/engine/layout.h"
#include "core/kinds/kinds.h"

namespace quillon::bench {
namespace {

// Values for a layout: the first text is the type name, a field that chooses a block takes each of its
// codes in turn, every list holds three items.
class SampleSource final : public Source {
 public:
  SampleSource(const Layout& layout, int element, const std::string& family) : element_(element), family_(family) {
    collectCodes(layout);
  }
  // The view returned points into buf_ or codes_, and the next call may overwrite buf_. Element 98
  // gives "E98" first; its second text, unless it chooses a block, is "1.2" (98 % 97, then the
  // running text number).
  std::string_view text(const Node& n) override {
    if (texts_++ == 0) return buf_ = "E" + std::to_string(element_);
    for (const auto& [field, codes] : codes_)
      if (n.name && field == n.name) return codes[element_ % codes.size()];
    return buf_ = std::to_string(element_ % 97) + "." + std::to_string(texts_ % 10);
  }
  int32_t integer(const Node& n) override { return n.key ? element_ % 2 : element_ % 5; }
  int32_t count(const Node&) override { return kItems; }
  // A fixed array must report its declared size; only the other lists are free to hold kItems.
  int32_t listSize(const Node& n) override { return n.kind == Node::Kind::Array ? n.size : kItems; }
  void enterItem(const Node&, int32_t) override {}
  void leaveItem() override {}

 private:
  static constexpr int32_t kItems = 3;
  // Recurses into case blocks and list items, because a choice may sit inside another. One code
  // stands for each case, its first, and a case without codes adds nothing to the cycle.
  void collectCodes(const Layout& layout) {
    for (const Node& n : layout) {
      if (n.kind == Node::Kind::Choose && n.test == Node::Test::Code) {
        std::vector<std::string> codes;
        for (const auto& c : n.cases)
          if (!c.codes.empty()) codes.push_back(c.codes.front());
        // Narrows only a choice that lists the family; the others still go through all their
        // codes.
        if (std::find(codes.begin(), codes.end(), family_) != codes.end()) codes = {family_};
        if (!codes.empty()) codes_.emplace_back(n.name, std::move(codes));
      }
      for (const auto& c : n.cases) collectCodes(c.block);
      collectCodes(n.item);
    }
  }
  int element_;
  std::string family_;
  int texts_ = 0;
  std::string buf_;
  std::vector<std::pair<std::string, std::vector<std::string>>> codes_;
};

}  // namespace

int scaled(int count) {
  const char* scale = std::getenv("QUILLON_BENCH_SCALE");
  if (!scale || !*scale) return count;
  // A quarter scale turns 200000 into 50000. Text that atof cannot read counts as 0 and so ends at
  // 1.
  return std::max(1, static_cast<int>(std::lround(count * std::atof(scale))));
}

std::string sampleDatabase(const std::string& signature, int count, const std::string& family) {
  const KindHandler& kind = *kindBySignature(signature);
  const Layout& layout = kind.declaration().layout;
  std::vector<Element> elements;
  elements.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Made anew for each element, as the source's text counter must start at zero for the type
    // name to come first.
    SampleSource src(layout, i, family);
    ElementSink sink;
    walk(layout, src, sink);
    elements.push_back(sink.take());
  }
  const char* tag = *kind.kind().currentTag ? kind.kind().currentTag : "TSR10";
  return saveDatabase(tag, signature, 0, elements, kind);
}

// No layout guides this writer: the order of the calls is the file format. Each element is
// eighteen strings, the two written first and the sixteen of the inner list.
std::string zenerDatabase(int count, bool revised) {
  ArchiveWriter w;
  w.writeString("TSR28");
  w.writeString("SPECIFIC_DAN_STAB");
  w.writeInt(count);
  w.writeInt(0);
  for (int i = 0; i < count; ++i) {
    // The revision renames one element in a thousand (one removed, one added) and changes one in a hundred.
    w.writeString((revised && i % 1000 == 999 ? "NEW" : "BZX55C") + std::to_string(i));
    // Revised, element 150 changes from "KS150" to "KS150A", and element 50 from an empty text to
    // "KS50A". Indexes ending in 999 never end in 50, so a renamed element differs in its name
    // alone.
    w.writeString(revised && i % 100 == 50 ? "KS" + std::to_string(i) + "A" : i % 3 ? "" : "KS" + std::to_string(i));
    for (const char* v : {"DO-35", "", "3.3", "3.1", "3.5", "100", "1", "500", "5", "28", "0.05", "-0.05", "25",
                          "OB", "E", "ST"})
      w.writeString(v);
  }
  return w.take();
}

std::string emptyCodeFile(int count) {
  return savePlainFile(codeEntries(), kCodeCurrentTag, "SPECIFIC_CODE_STAB",
                       std::vector<Element>(static_cast<size_t>(count), codeEntries().codec.blank()));
}

std::string colourCodeFile(int count) {
  const char* colours[] = {"Синий", "Серый", "Желтый", "Белый", "Зеленый", "Черный", "Оранжевый", "Красный", "Голубой"};
  std::vector<std::string> names;
  // Converted once here, so the loop below only copies the nine names.
  for (const char* c : colours) names.push_back(utf8ToCp1251Lossy(c));
  const std::string group = utf8ToCp1251Lossy("Группа ");
  const RecordCodec& c = codeEntries().codec;
  std::vector<Element> entries(static_cast<size_t>(count), c.blank());
  for (int i = 0; i < count; ++i) {
    Element& e = entries[static_cast<size_t>(i)];
    c.setText(e, "typeName", "KS" + std::to_string(i));
    // The bands are the base-9 digits of the index, lowest first: entry 101 takes names 2, 2 and
    // 1. Even entries leave the third band blank.
    c.setText(e, "band1", names[i % 9]);
    c.setText(e, "band2", names[(i / 9) % 9]);
    if (i % 2) c.setText(e, "band3", names[(i / 81) % 9]);
    c.setInteger(e, "appearance", i % 3);
    c.setText(e, "group", group + std::to_string(1 + i % 3));
  }
  return savePlainFile(codeEntries(), kCodeCurrentTag, "SPECIFIC_CODE_STAB", entries);
}

std::string smallPriceList(int count) {
  const RecordCodec& c = priceItems().codec;
  std::vector<Element> items;
  items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Element& item = items.emplace_back(c.blank());
    // Names repeat after 1000 items and categories after 6, so item 1000 is "K0" again but in
    // category 4, and a name and category pair returns only after 3000.
    c.setText(item, "elementName", "K" + std::to_string(i % 1000));
    c.setText(item, "price", "1");
    c.setText(item, "standard", "R");
    c.setInteger(item, "category", i % 6);
  }
  return savePlainFile(priceItems(), "TSR10", "PRICE", items);
}

}  // namespace quillon::bench
