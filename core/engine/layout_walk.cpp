// The walker, and the sources and sinks of the walks bound when compiled (archive in, archive or JSON
// text out): kept in one unit so that those walks, which run over every record of a file, inline them.
#include "core/engine/layout.h"
#include "core/engine/layout_walker.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "core/archive/archive.h"
#include "core/json/json.h"

namespace quillon {

using layout::plainItems;
using layout_walker::Seen;
using layout_walker::walkFrom;

namespace {
// A walk begun inside another takes its own.
thread_local Seen spareSeen;
thread_local bool spareSeenTaken = false;
}  // namespace

// Picks a block by the latest key value seen under the node's name. NonZero takes the first case
// when the integer or the text is set; otherwise the first case that lists the text among its
// codes wins. Null means that no block applies: the key was not seen, is zero or empty, or matches
// no code.
const Layout* layout_walker::chosen(const Node& n, const Seen& seen) {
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

// The outer walk on a thread borrows the shared entries; one begun inside it finds the flag set
// and uses own_, so it cannot clear entries the outer walk still needs.
layout_walker::SpareSeen::SpareSeen() : seen_(spareSeenTaken ? &own_ : &spareSeen) {
  if (seen_ == &spareSeen) {
    spareSeenTaken = true;
    spareSeen.entries.clear();
  }
}
layout_walker::SpareSeen::~SpareSeen() {
  if (seen_ == &spareSeen) spareSeenTaken = false;
}

// Searches more_ and then inline_, each from its end, and removes what it finds, so that a count
// serves one list only. A name with no pending count gives 0, an empty list.
int32_t PendingCounts::take(const char* name) {
  for (auto it = more_.rbegin(); it != more_.rend(); ++it)
    if (std::strcmp(it->first, name) == 0) {
      const int32_t v = it->second;
      // A reverse iterator's base lies one past its element, so the base of the next one is the
      // element itself.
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
void walk(const Layout& layout, ElementSource& src, ArchiveSink& sink) { walkFrom(layout, src, sink); }
void walk(const Layout& layout, ArchiveSource& src, NegativeCountSink& sink) { walkFrom(layout, src, sink); }

std::string_view ArchiveSource::text(const Node&) {
  return in_.readText(buf_);
}
int32_t ArchiveSource::integer(const Node&) { return in_.readInt(); }
int32_t ArchiveSource::count(const Node& n) {
  const int32_t c = in_.readInt();
  pending_.push(n.name, c);
  return c;
}
// An Array has no stored count, and a count apart was already read by count(): reading an integer
// for either would swallow data that follows. Any other list has its count right before its items.
int32_t ArchiveSource::listSize(const Node& n) {
  if (n.kind == Node::Kind::Array) return n.size;
  return n.countApart ? pending_.take(n.name) : in_.readInt();
}

void ArchiveSink::text(const Node&, std::string_view v) { out_.writeString(v); }
void ArchiveSink::integer(const Node&, int32_t v) { out_.writeInt(v); }
// A negative count promises no items: the list written holds none, as an element read from it does.
void ArchiveSink::count(const Node&, int32_t v) { out_.writeInt(std::max(v, 0)); }
// Writes a count just where ArchiveSource::listSize() reads one in place; a count apart has
// already gone out through count().
void ArchiveSink::beginList(const Node& n, int32_t promised) {
  if (n.kind == Node::Kind::List && !n.countApart) out_.writeInt(std::max(promised, 0));
}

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

// Both initialisers read scratchTaken before the body sets it. A second sink alive on the same
// thread builds in own_, leaving the first one's fields alone.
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

// Appends 0 as a placeholder and notes its index; the promised count is ignored in favour of the
// items that really come. With three fields so far the index is 3, and a list that ends with two
// items makes endList() set field 3 to 2.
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
  // The latest slot of this name belongs to the innermost list. Erasing it lets an outer list of
  // the same name find its own slot.
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it)
    if (std::strcmp(it->first, n.name) == 0) {
      e_.setInteger(it->second, actual);
      slots_.erase(std::next(it).base());
      return;
    }
}

JsonTextSink::JsonTextSink(std::string& out, int depth) : out_(out) {
  if (depth < 0 || depth > 64) throw std::logic_error("a JSON text nested beyond any dump's depth");
  open_[0] = {false, 0, depth};
}
// Returns p_ with n free bytes after it; the caller advances p_ past what it writes. Null means n
// exceeds the whole buffer, which has then been flushed, so the caller can append to out_ directly
// and keep the order.
char* JsonTextSink::room(size_t n) {
  if (static_cast<size_t>(std::end(buf_) - p_) >= n) return p_;
  flush();
  return n <= sizeof buf_ ? p_ : nullptr;
}
void JsonTextSink::flush() {
  out_.append(buf_, static_cast<size_t>(p_ - buf_));
  p_ = buf_;
}
// Closes the root object and hands over the buffered bytes; until then out_ may lack the end of
// the text.
void JsonTextSink::finish() {
  close();
  flush();
}
void JsonTextSink::member(const Node& n) {
  Open& o = open_[top_];
  // The opening bracket waits for the first member, which lets close() write an empty container as
  // {} or [] on one line.
  const char lead = o.members++ ? ',' : (o.array ? '[' : '{');
  const size_t indent = 2 * static_cast<size_t>(o.depth + 1);
  // Field names are identifiers of the declarations: nothing in them needs escaping.
  const size_t name = o.array ? 0 : n.nameSize < UINT16_MAX ? n.nameSize : std::strlen(n.name);
  // The six bytes are the lead, the newline, two quotes, the colon and the space.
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
// Reserves the most the written string can take, so writeCp1251String() needs no checks of the
// space left. A text too long for the buffer goes straight to out_, after the name that room() has
// just flushed.
void JsonTextSink::text(const Node& n, std::string_view v) {
  member(n);
  if (char* p = room(json::maxCp1251StringSize(v.size())))
    p_ = json::writeCp1251String(p, v);
  else
    json::appendCp1251String(out_, v);
}
void JsonTextSink::integer(const Node& n, int32_t v) {
  member(n);
  // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  char* p = room(12);
  p_ = std::to_chars(p, p + 12, v).ptr;
}
void JsonTextSink::beginList(const Node& n, int32_t) {
  member(n);
  open(true);
}
// A plain item gets its separator and indent from member(), when its value is written. An object
// item has no such call for itself, so they are written here, and it is counted in the list before
// its own level opens.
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

}  // namespace quillon
