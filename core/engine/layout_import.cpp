#include "core/engine/layout_import.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive/archive.h"
#include "core/archive/codec.h"

namespace quillon {

using layout::plainItems;
namespace dom = simdjson::dom;

namespace {

// A layout node with the place of its member among the names of its object, resolved once.
struct Step {
  const Node* node = nullptr;
  int32_t name = -1;  // index into the level's names; -1 for a Choose or a plain item's value
  std::vector<Step> item;                 // List, Array
  int32_t itemLevel = -1;                 // the level of the item objects; -1 for plain items
  std::vector<std::vector<Step>> cases;  // Choose, one per case
};

// Plain ASCII is the same bytes in Windows-1251.
bool isAscii(std::string_view s) {
  unsigned char any = 0;
  for (const char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Names are short: compared in place rather than through a call.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The member names of one kind of object: the record, or a list's item.
struct Level {
  std::vector<std::string_view> names;
};

}  // namespace

struct DirectImporter::Impl {
  std::vector<Level> levels;
  std::vector<Step> steps;
  int32_t topLevel = 0;
  bool usable = true;

  dom::parser parser;
  // The record's values in order: an integer, a text of plain ASCII where the parser left it, or a
  // converted text ending at `end` in `texts`.
  struct Value {
    enum class Kind : uint8_t { Int, Ascii, Converted } kind;
    int32_t integer;
    size_t end;
    std::string_view ascii;
  };
  std::vector<Value> values;
  std::string texts;
  struct SeenEntry {
    const char* name;
    size_t from, to;  // the text in `texts`
    int32_t integer;
  };
  std::vector<SeenEntry> seen;
  // One object being read: its members by the level's name index, and which of them were taken.
  // A member is present, or taken, when its mark is the frame's stamp: no clearing from object to object.
  struct Frame {
    std::vector<dom::element> byName;
    std::vector<uint32_t> present, taken;
    uint32_t stamp = 0;
    size_t members = 0, takenCount = 0;
    dom::element self;  // a plain item
  };
  uint32_t stamps = 0;
  std::vector<Frame> frames;  // by depth, kept from record to record
  size_t depth = 0;

  int32_t addLevel() {
    levels.emplace_back();
    return static_cast<int32_t>(levels.size() - 1);
  }
  int32_t nameIn(int32_t level, const char* name) {
    auto& names = levels[static_cast<size_t>(level)].names;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int32_t>(i);
    names.emplace_back(name);
    return static_cast<int32_t>(names.size() - 1);
  }
  std::vector<Step> compile(const Layout& layout, int32_t level) {
    std::vector<Step> out;
    for (const Node& n : layout) {
      Step s;
      s.node = &n;
      if (n.kind == Node::Kind::Choose) {
        for (const auto& c : n.cases) s.cases.push_back(compile(c.block, level));
      } else if (!n.name) {
        if (level >= 0) usable = false;  // an unnamed value among an object's members
      } else {
        if (level < 0) usable = false;
        else s.name = nameIn(level, n.name);
      }
      if (n.kind == Node::Kind::List || n.kind == Node::Kind::Array) {
        s.itemLevel = plainItems(n) ? -1 : addLevel();
        s.item = compile(n.item, s.itemLevel);
      }
      out.push_back(std::move(s));
    }
    return out;
  }

  // The object's members by name; false for a member no field of the level names, or one named twice.
  bool open(dom::element e, int32_t level) {
    if (frames.size() <= depth) frames.emplace_back();
    Frame& f = frames[depth];
    const size_t n = levels[static_cast<size_t>(level)].names.size();
    if (f.byName.size() < n) {
      f.byName.resize(n);
      f.present.resize(n, 0);
      f.taken.resize(n, 0);
    }
    if (++stamps == 0) {  // after four billion objects, the marks start again from clean frames
      for (Frame& each : frames) {
        std::fill(each.present.begin(), each.present.end(), 0);
        std::fill(each.taken.begin(), each.taken.end(), 0);
      }
      stamps = 1;
    }
    f.stamp = stamps;
    f.members = f.takenCount = 0;
    dom::object o;
    if (e.get_object().get(o)) return false;
    const auto& names = levels[static_cast<size_t>(level)].names;
    size_t next = 0;  // members mostly come in the layout's order
    for (dom::key_value_pair kv : o) {
      size_t i = next, tried = 0;
      for (; tried < n && !sameName(names[i], kv.key); ++tried) i = i + 1 == n ? 0 : i + 1;
      if (tried == n || f.present[i] == f.stamp) return false;
      f.present[i] = f.stamp;
      f.byName[i] = kv.value;
      ++f.members;
      next = i + 1 == n ? 0 : i + 1;
    }
    ++depth;
    return true;
  }
  bool close() {
    const Frame& f = frames[--depth];
    return f.takenCount == f.members;
  }
  bool member(const Step& s, dom::element& v) {
    Frame& f = frames[depth - 1];
    if (s.name < 0) {
      v = f.self;
      return true;
    }
    const auto i = static_cast<size_t>(s.name);
    if (f.present[i] != f.stamp) return false;
    if (f.taken[i] != f.stamp) {
      f.taken[i] = f.stamp;
      ++f.takenCount;
    }
    v = f.byName[i];
    return true;
  }

  const std::vector<Step>* chosen(const Step& s) const {
    const Node& n = *s.node;
    const SeenEntry* e = nullptr;
    for (auto it = seen.rbegin(); it != seen.rend() && !e; ++it)
      if (std::strcmp(it->name, n.name) == 0) e = &*it;
    if (!e) return nullptr;
    const std::string_view text = std::string_view(texts).substr(e->from, e->to - e->from);
    for (size_t c = 0; c < n.cases.size(); ++c) {
      if (n.test == Node::Test::NonZero) {
        if (e->integer != 0 || !text.empty()) return &s.cases[c];
        continue;
      }
      for (const auto& code : n.cases[c].codes)
        if (text == code) return &s.cases[c];
    }
    return nullptr;
  }

  bool walk(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      const Node& n = *s.node;
      switch (n.kind) {
        case Node::Kind::Text: {
          dom::element v;
          std::string_view utf8;
          if (!member(s, v) || v.get_string().get(utf8)) return false;
          if (isAscii(utf8) && !n.key) {
            values.push_back({Value::Kind::Ascii, 0, 0, utf8});
            break;
          }
          const size_t from = texts.size();
          if (!appendUtf8AsCp1251(texts, utf8)) return false;
          values.push_back({Value::Kind::Converted, 0, texts.size(), {}});
          if (n.key) seen.push_back({n.name, from, texts.size(), 0});
          break;
        }
        case Node::Kind::Int: {
          dom::element v;
          if (!member(s, v) || !v.is_int64()) return false;
          const int64_t i = v.get_int64().value_unsafe();
          if (i < INT32_MIN || i > INT32_MAX) return false;
          values.push_back({Value::Kind::Int, static_cast<int32_t>(i), 0, {}});
          if (n.key) seen.push_back({n.name, texts.size(), texts.size(), static_cast<int32_t>(i)});
          break;
        }
        case Node::Kind::Choose:
          if (const auto* block = chosen(s))
            if (!walk(*block)) return false;
          break;
        case Node::Kind::Count: {
          // The list's size, read without taking the list, which its own node takes later.
          const Frame& f = frames[depth - 1];
          int32_t c = 0;
          const auto i = static_cast<size_t>(s.name);
          dom::array a;
          if (f.present[i] == f.stamp && !f.byName[i].get_array().get(a)) {
            if (a.size() > static_cast<size_t>(INT32_MAX)) return false;
            c = static_cast<int32_t>(a.size());
          }
          values.push_back({Value::Kind::Int, c, 0, {}});
          break;
        }
        case Node::Kind::List:
        case Node::Kind::Array: {
          dom::element v;
          dom::array a;
          if (!member(s, v) || v.get_array().get(a)) return false;
          const size_t size = a.size();
          if (n.kind == Node::Kind::Array ? size != static_cast<size_t>(n.size) : size > static_cast<size_t>(INT32_MAX))
            return false;
          if (n.kind == Node::Kind::List && !n.countApart)
            values.push_back({Value::Kind::Int, static_cast<int32_t>(size), 0, {}});
          for (dom::element item : a) {
            const size_t mark = seen.size();
            if (s.itemLevel >= 0) {
              if (!open(item, s.itemLevel) || !walk(s.item) || !close()) return false;
            } else {
              if (frames.size() <= depth) frames.emplace_back();
              frames[depth].self = item;
              ++depth;
              const bool ok = walk(s.item);
              --depth;
              if (!ok) return false;
            }
            seen.resize(mark);
          }
          break;
        }
      }
    }
    return true;
  }
};

DirectImporter::DirectImporter(const Layout& layout) : impl_(std::make_unique<Impl>()) {
  impl_->topLevel = impl_->addLevel();
  impl_->steps = impl_->compile(layout, impl_->topLevel);
}

DirectImporter::~DirectImporter() = default;

bool DirectImporter::operator()(std::string_view text, ArchiveWriter& out) {
  Impl& m = *impl_;
  if (!m.usable) return false;
  dom::element root;
  // The text lies in a window that keeps the padding readable after it: parsed in place.
  if (m.parser.parse(text.data(), text.size(), false).get(root)) return false;
  m.values.clear();
  m.texts.clear();
  m.seen.clear();
  m.depth = 0;
  if (!m.open(root, m.topLevel) || !m.walk(m.steps) || !m.close()) return false;
  size_t start = 0;
  for (const Impl::Value& v : m.values) {
    if (v.kind == Impl::Value::Kind::Int) {
      out.writeInt(v.integer);
    } else if (v.kind == Impl::Value::Kind::Ascii) {
      out.writeString(v.ascii);
    } else {
      out.writeString(std::string_view(m.texts).substr(start, v.end - start));
      start = v.end;
    }
  }
  return true;
}

}  // namespace quillon
