#include "core/engine/layout.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/json/json.h"

namespace quillon {

namespace layout {

static Node make(Node::Kind kind, const char* name) {
  Node n;
  n.kind = kind;
  n.name = name;
  n.nameSize = name ? static_cast<uint16_t>(std::min<size_t>(std::strlen(name), UINT16_MAX)) : 0;
  return n;
}

Node text(const char* name) { return make(Node::Kind::Text, name); }
Node integer(const char* name) { return make(Node::Kind::Int, name); }
std::vector<Node> texts(std::initializer_list<const char*> names) {
  std::vector<Node> l;
  for (const char* n : names) l.push_back(text(n));
  return l;
}
Node added(Node n) {
  n.inPrevious = false;
  return n;
}
Node choose(const char* field, std::vector<Node::Case> cases) {
  Node n = make(Node::Kind::Choose, field);
  n.cases = std::move(cases);
  return n;
}
Node whenSet(const char* flag, Layout block) {
  Node n = choose(flag, {{{}, std::move(block)}});
  n.test = Node::Test::NonZero;
  return n;
}
Node whenCode(const char* field, std::vector<std::string> codes, Layout block) {
  return choose(field, {{std::move(codes), std::move(block)}});
}
Node list(const char* name, Layout item) {
  Node n = make(Node::Kind::List, name);
  n.item = std::move(item);
  return n;
}
Node countOf(const char* list) { return make(Node::Kind::Count, list); }
Node listApart(const char* name, Layout item) {
  Node n = list(name, std::move(item));
  n.countApart = true;
  return n;
}
Node array(const char* name, int32_t size, Node item) {
  Node n = make(Node::Kind::Array, name);
  n.item = {std::move(item)};
  n.size = size;
  return n;
}

Layout previousOf(const Layout& current) {
  Layout out;
  for (const Node& n : current) {
    if (!n.inPrevious) continue;
    Node copy = n;
    for (auto& c : copy.cases) c.block = previousOf(c.block);
    copy.item = previousOf(copy.item);
    out.push_back(std::move(copy));
  }
  return out;
}

namespace {
void collectKeys(const Layout& l, std::vector<const char*>& keys) {
  for (const Node& n : l) {
    if (n.kind == Node::Kind::Choose) keys.push_back(n.name);
    for (const auto& c : n.cases) collectKeys(c.block, keys);
    collectKeys(n.item, keys);
  }
}
void markKeys(Layout& l, const std::vector<const char*>& keys) {
  for (Node& n : l) {
    if ((n.kind == Node::Kind::Text || n.kind == Node::Kind::Int) && n.name)
      for (const char* k : keys) n.key = n.key || std::strcmp(k, n.name) == 0;
    for (auto& c : n.cases) markKeys(c.block, keys);
    markKeys(n.item, keys);
  }
}
}  // namespace

void finish(Layout& l) {
  std::vector<const char*> keys;
  collectKeys(l, keys);
  markKeys(l, keys);
}

int nesting(const Layout& l) {
  int deepest = 0;
  for (const Node& n : l) {
    for (const auto& c : n.cases) deepest = std::max(deepest, nesting(c.block));
    if (n.kind == Node::Kind::List || n.kind == Node::Kind::Array) deepest = std::max(deepest, 1 + nesting(n.item));
  }
  return deepest;
}

}  // namespace layout

namespace {

// The values of the tested fields passed so far, innermost last.
struct Seen {
  struct Entry {
    const char* name;
    std::string text;
    int32_t integer;
  };
  std::vector<Entry> entries;
  const Entry* find(const char* name) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (std::strcmp(it->name, name) == 0) return &*it;
    return nullptr;
  }
};

const Layout* chosen(const Node& n, const Seen& seen) {
  const Seen::Entry* e = seen.find(n.name);
  if (!e) return nullptr;
  for (const auto& c : n.cases) {
    if (n.test == Node::Test::NonZero) {
      if (e->integer != 0 || !e->text.empty()) return &c.block;
      continue;
    }
    for (const auto& code : c.codes)
      if (e->text == code) return &c.block;
  }
  return nullptr;
}

template <class Src, class Snk>
void walkIn(const Layout& layout, Src& src, Snk& sink, Seen& seen) {
  for (const Node& n : layout) {
    switch (n.kind) {
      case Node::Kind::Text: {
        const std::string_view v = src.text(n);
        if (n.key) seen.entries.push_back({n.name, std::string(v), 0});
        sink.text(n, v);
        break;
      }
      case Node::Kind::Int: {
        const int32_t v = src.integer(n);
        if (n.key) seen.entries.push_back({n.name, {}, v});
        sink.integer(n, v);
        break;
      }
      case Node::Kind::Choose:
        if (const Layout* block = chosen(n, seen)) walkIn(*block, src, sink, seen);
        break;
      case Node::Kind::Count:
        sink.count(n, src.count(n));
        break;
      case Node::Kind::List:
      case Node::Kind::Array: {
        const int32_t promised = src.listSize(n);
        sink.beginList(n, promised);
        int32_t i = 0;
        for (; i < promised; ++i) {
          src.enterItem(n, i);
          sink.beginItem(n);
          const size_t mark = seen.entries.size();
          walkIn(n.item, src, sink, seen);
          seen.entries.resize(mark);
          sink.endItem(n);
          src.leaveItem();
        }
        src.leaveList();
        sink.endList(n, i);
        break;
      }
    }
  }
}

bool plainItems(const Node& list) { return list.item.size() == 1 && !list.item[0].name; }

// The thread's entries are reused from record to record; a walk begun inside another takes its own.
thread_local Seen spareSeen;
thread_local bool spareSeenTaken = false;

template <class Src, class Snk>
void walkFrom(const Layout& layout, Src& src, Snk& sink) {
  if (spareSeenTaken) {
    Seen seen;
    walkIn(layout, src, sink, seen);
    return;
  }
  spareSeenTaken = true;
  struct Release {
    ~Release() { spareSeenTaken = false; }
  } release;
  spareSeen.entries.clear();
  walkIn(layout, src, sink, spareSeen);
}

}  // namespace

int32_t PendingCounts::take(const char* name) {
  for (auto it = more_.rbegin(); it != more_.rend(); ++it)
    if (std::strcmp(it->first, name) == 0) {
      const int32_t v = it->second;
      more_.erase(std::next(it).base());
      return v;
    }
  for (size_t i = size_; i-- > 0;)
    if (std::strcmp(inline_[i].first, name) == 0) {
      const int32_t v = inline_[i].second;
      std::copy(inline_ + i + 1, inline_ + size_, inline_ + i);
      --size_;
      return v;
    }
  return 0;
}

void walk(const Layout& layout, Source& src, Sink& sink) { walkFrom(layout, src, sink); }
void walk(const Layout& layout, ArchiveSource& src, JsonTextSink& sink) { walkFrom(layout, src, sink); }
void walk(const Layout& layout, ArchiveSource& src, ArchiveSink& sink) { walkFrom(layout, src, sink); }
void walk(const Layout& layout, ArchiveSource& src, NullSink& sink) { walkFrom(layout, src, sink); }

// --- archive

std::string_view ArchiveSource::text(const Node&) {
  return in_.readText(buf_);
}
int32_t ArchiveSource::integer(const Node&) { return in_.readInt(); }
int32_t ArchiveSource::count(const Node& n) {
  const int32_t c = in_.readInt();
  pending_.push(n.name, c);
  return c;
}
int32_t ArchiveSource::listSize(const Node& n) {
  if (n.kind == Node::Kind::Array) return n.size;
  return n.countApart ? pending_.take(n.name) : in_.readInt();
}

void ArchiveSink::text(const Node&, std::string_view v) { out_.writeString(v); }
void ArchiveSink::integer(const Node&, int32_t v) { out_.writeInt(v); }
// A negative count promises no items: the list written holds none, as an element read from it does.
void ArchiveSink::count(const Node&, int32_t v) { out_.writeInt(std::max(v, 0)); }
void ArchiveSink::beginList(const Node& n, int32_t promised) {
  if (n.kind == Node::Kind::List && !n.countApart) out_.writeInt(std::max(promised, 0));
}

// --- element

int32_t ElementSource::count(const Node& n) {
  const int32_t c = e_.integer(pos_++);
  pending_.push(n.name, c);
  return c;
}
int32_t ElementSource::listSize(const Node& n) {
  if (n.kind == Node::Kind::Array) return n.size;
  return n.countApart ? pending_.take(n.name) : e_.integer(pos_++);
}

namespace {
thread_local ElementBuilder scratchBuilder;
thread_local bool scratchTaken = false;
}  // namespace

ElementSink::ElementSink()
    : e_(scratchTaken ? own_ : scratchBuilder), ownsScratch_(!scratchTaken) {
  if (ownsScratch_) {
    scratchTaken = true;
    scratchBuilder.clear();  // whatever an abandoned walk left
  }
}

ElementSink::~ElementSink() {
  if (ownsScratch_) scratchTaken = false;
}

void ElementSink::count(const Node& n, int32_t) {
  slots_.emplace_back(n.name, e_.size());
  e_.appendInteger(0);
}
void ElementSink::beginList(const Node& n, int32_t) {
  if (n.kind != Node::Kind::List || n.countApart) return;
  slots_.emplace_back(n.name, e_.size());
  e_.appendInteger(0);
}
void ElementSink::endList(const Node& n, int32_t actual) {
  if (n.kind != Node::Kind::List) return;
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it)
    if (std::strcmp(it->first, n.name) == 0) {
      e_.setInteger(it->second, actual);
      slots_.erase(std::next(it).base());
      return;
    }
}

// --- JSON

void JsonSink::put(const Node& n, json::Value v) {
  if (stack_.empty()) stack_.emplace_back(json::Object{});
  auto& top = stack_.back().v;
  if (auto* a = std::get_if<json::Array>(&top))
    a->push_back(std::move(v));
  else
    std::get<json::Object>(top).emplace_back(n.name, std::move(v));
}
void JsonSink::text(const Node& n, std::string_view v) {
  put(n, utf8_ ? json::Value(cp1251ToUtf8(v)) : json::Value(std::string(v)));
}
void JsonSink::integer(const Node& n, int32_t v) { put(n, json::Value(v)); }
void JsonSink::beginList(const Node&, int32_t) {
  if (stack_.empty()) stack_.emplace_back(json::Object{});
  stack_.emplace_back(json::Array{});
}
void JsonSink::beginItem(const Node& n) {
  if (!plainItems(n)) stack_.emplace_back(json::Object{});
}
void JsonSink::endItem(const Node& n) {
  if (plainItems(n)) return;
  json::Value item = std::move(stack_.back());
  stack_.pop_back();
  std::get<json::Array>(stack_.back().v).push_back(std::move(item));
}
void JsonSink::endList(const Node& n, int32_t) {
  json::Value list = std::move(stack_.back());
  stack_.pop_back();
  put(n, std::move(list));
}
json::Value JsonSink::take() {
  if (stack_.empty()) return json::Object{};
  json::Value v = std::move(stack_.front());
  stack_.clear();
  return v;
}

JsonTextSink::JsonTextSink(std::string& out, int depth) : out_(out) {
  if (depth < 0 || depth > 64) throw std::logic_error("a JSON text nested beyond any dump's depth");
  open_[0] = {false, 0, depth};
}
char* JsonTextSink::room(size_t n) {
  if (static_cast<size_t>(std::end(buf_) - p_) >= n) return p_;
  flush();
  return n <= sizeof buf_ ? p_ : nullptr;
}
void JsonTextSink::flush() {
  out_.append(buf_, static_cast<size_t>(p_ - buf_));
  p_ = buf_;
}
void JsonTextSink::finish() {
  close();
  flush();
}
void JsonTextSink::member(const Node& n) {
  Open& o = open_[top_];
  const char lead = o.members++ ? ',' : (o.array ? '[' : '{');
  const size_t indent = 2 * static_cast<size_t>(o.depth + 1);
  // Field names are identifiers of the declarations: nothing in them needs escaping.
  const size_t name = o.array ? 0 : n.nameSize < UINT16_MAX ? n.nameSize : std::strlen(n.name);
  char* p = room(6 + indent + name);
  if (!p) {
    out_ += lead;
    out_ += '\n';
    out_.append(indent, ' ');
    if (!o.array) out_.append("\"").append(n.name).append("\": ");
    return;
  }
  *p++ = lead;
  *p++ = '\n';
  std::memset(p, ' ', indent);
  p += indent;
  if (!o.array) {
    *p++ = '"';
    std::memcpy(p, n.name, name);
    std::memcpy(p + name, "\": ", 3);
    p += name + 3;
  }
  p_ = p;
}
void JsonTextSink::open(bool array) {
  if (top_ + 1 == open_.size()) throw std::logic_error("a layout nests its lists too deep");
  const int depth = open_[top_].depth + 1;
  open_[++top_] = {array, 0, depth};
}
void JsonTextSink::close() {
  const Open o = open_[top_];
  if (top_) --top_;
  const size_t indent = 2 * static_cast<size_t>(o.depth);
  char* p = room(2 + indent);  // a few dozen bytes at most: depths are bounded
  if (!o.members) {
    *p++ = o.array ? '[' : '{';
  } else {
    *p++ = '\n';
    std::memset(p, ' ', indent);
    p += indent;
  }
  *p++ = o.array ? ']' : '}';
  p_ = p;
}
void JsonTextSink::text(const Node& n, std::string_view v) {
  member(n);
  if (char* p = room(json::maxCp1251StringSize(v.size())))
    p_ = json::writeCp1251String(p, v);
  else
    json::appendCp1251String(out_, v);
}
void JsonTextSink::integer(const Node& n, int32_t v) {
  member(n);
  char* p = room(12);
  p_ = std::to_chars(p, p + 12, v).ptr;
}
void JsonTextSink::beginList(const Node& n, int32_t) {
  member(n);
  open(true);
}
void JsonTextSink::beginItem(const Node& n) {
  if (plainItems(n)) return;
  Open& o = open_[top_];
  const size_t indent = 2 * static_cast<size_t>(o.depth + 1);
  char* p = room(2 + indent);
  *p++ = o.members++ ? ',' : '[';
  *p++ = '\n';
  std::memset(p, ' ', indent);
  p_ = p + indent;
  open(false);
}
void JsonTextSink::endItem(const Node& n) {
  if (!plainItems(n)) close();
}
void JsonTextSink::endList(const Node&, int32_t) { close(); }

JsonSource::JsonSource(const json::Value& element, bool utf8, bool strict) : utf8_(utf8), strict_(strict) {
  if (!element.isObject()) throw json::Error(json::Error::Reason::NotObject, {});
  frames_.push_back({&element, std::vector<bool>(element.object().size())});
}

const json::Value* JsonSource::member(const Node& n) {
  Frame& f = frames_.back();
  if (!n.name) return f.value;  // a plain item is its own value
  if (!f.value || !f.value->isObject()) return nullptr;
  const auto& o = f.value->object();
  const std::string_view name(n.name);
  for (size_t k = 0; k < o.size(); ++k) {
    const size_t i = (f.next + k) % o.size();
    if (o[i].first == name) {
      f.taken[i] = true;
      f.next = i + 1;
      return &o[i].second;
    }
  }
  if (strict_) throw json::Error(json::Error::Reason::Missing, n.name);
  return nullptr;
}

std::string_view JsonSource::text(const Node& n) {
  const json::Value* v = member(n);
  if (!v || !v->isString()) {
    if (strict_) throw json::Error(json::Error::Reason::NotString, n.name ? n.name : "");
    return {};
  }
  if (!utf8_) return v->str();
  auto bytes = utf8ToCp1251(v->str());
  if (!bytes)
    throw json::Error(json::Error::Reason::OutsideCp1251, n.name ? n.name : "");
  buf_ = std::move(*bytes);
  return buf_;
}

int32_t JsonSource::integer(const Node& n) {
  const json::Value* v = member(n);
  if (!v || !v->isInt() || v->integer() < INT32_MIN || v->integer() > INT32_MAX) {
    if (strict_)
      throw json::Error(json::Error::Reason::NotInteger, n.name ? n.name : "");
    return 0;
  }
  return static_cast<int32_t>(v->integer());
}

const json::Value* JsonSource::listMember(const char* name) {
  const Frame& f = frames_.back();
  if (!f.value || !f.value->isObject()) return nullptr;
  const json::Value* v = f.value->find(name);
  return v && v->isArray() ? v : nullptr;
}

int32_t JsonSource::count(const Node& n) {
  const json::Value* v = listMember(n.name);
  return v ? static_cast<int32_t>(v->array().size()) : 0;
}

int32_t JsonSource::listSize(const Node& n) {
  const json::Value* v = member(n);
  if (v && !v->isArray()) {
    if (strict_) throw json::Error(json::Error::Reason::NotArray, n.name);
    v = nullptr;
  }
  lists_.push_back(v);
  if (n.kind == Node::Kind::Array) {
    if (strict_ && v->array().size() != static_cast<size_t>(n.size))
      throw json::Error(json::Error::Reason::WrongSize, n.name, n.size);
    return n.size;
  }
  if (!v) return 0;
  // A dump's list is far below 2^31 items; anything larger cannot have come from a file.
  if (v->array().size() > static_cast<size_t>(INT32_MAX)) throw json::Error(json::Error::Reason::TooLong, n.name);
  return static_cast<int32_t>(v->array().size());
}

void JsonSource::enterItem(const Node& list, int32_t index) {
  const json::Value* values = lists_.back();
  const json::Value* item = values && static_cast<size_t>(index) < values->array().size()
                                ? &values->array()[static_cast<size_t>(index)]
                                : nullptr;
  if (strict_ && item && !plainItems(list) && !item->isObject())
    throw json::Error(json::Error::Reason::ItemsNotObjects, list.name);
  frames_.push_back({item, std::vector<bool>(item && item->isObject() ? item->object().size() : 0)});
}

void JsonSource::leaveItem() {
  if (strict_) checkTaken(frames_.back());
  frames_.pop_back();
}

void JsonSource::checkTaken(const Frame& f) const {
  if (!f.value || !f.value->isObject()) return;
  const auto& o = f.value->object();
  for (size_t i = 0; i < o.size(); ++i)
    if (!f.taken[i]) throw json::Error(json::Error::Reason::UnknownField, o[i].first);
}

void JsonSource::checkAllTaken() const { checkTaken(frames_.front()); }

}  // namespace quillon
