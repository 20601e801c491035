#pragma once
// A record layout is a small grammar, and one walker over it does every job: read and write the
// archive, JSON out and in, fill a dialog model and store it back, convert from the previous layout.
// Each job is a Source (where values come from) and a Sink (where they go).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/element.h"
#include "core/json/json.h"

namespace quillon {

class ArchiveReader;
class ArchiveWriter;

struct Node {
  enum class Kind : uint8_t {
    Text,    // an ArchiveString
    Int,     // an ArchiveInt, kept as read
    Choose,  // the block of the first case that the earlier field `name` selects; none for no case
    List,    // a counted list of items, its count right before it or at an earlier Count node
    Count,   // the count of the list `name`, standing apart from it; never held, derived on write
    Array,   // exactly `size` items, no count
  };
  enum class Test : uint8_t { Code, NonZero };
  struct Case {
    std::vector<std::string> codes;
    std::vector<Node> block;
  };

  Kind kind = Kind::Text;
  uint16_t nameSize = 0;       // strlen(name) up to UINT16_MAX, for the writers that run per value
  const char* name = nullptr;  // field, list or array name; for Choose the field tested
  Test test = Test::Code;
  std::vector<Case> cases;  // Choose
  std::vector<Node> item;   // List, Array; a single unnamed Text or Int makes a list of plain values
  int32_t size = 0;         // Array
  bool countApart = false;  // List
  bool inPrevious = true;   // false: the previous layout lacks it
  bool key = false;         // set by finish(): a Choose tests this field
};
using Layout = std::vector<Node>;

namespace layout {
Node text(const char* name);
Node integer(const char* name);
// Text fields, one per name, in order.
std::vector<Node> texts(std::initializer_list<const char*> names);
// Fields the previous layout lacks; conversion gives them "" or 0.
Node added(Node n);
Node choose(const char* field, std::vector<Node::Case> cases);
Node whenSet(const char* flag, Layout block);  // an integer field that is non-zero
Node whenCode(const char* field, std::vector<std::string> codes, Layout block);
Node list(const char* name, Layout item);
Node countOf(const char* list);  // put before the list, which is then declared with listApart
Node listApart(const char* name, Layout item);
Node array(const char* name, int32_t size, Node item);
// The layout without the fields marked added.
Layout previousOf(const Layout& current);
// Marks the fields that a Choose tests; call once on a finished layout.
void finish(Layout& layout);
// How deep lists nest in `layout`: 0 for none.
int nesting(const Layout& layout);
inline constexpr int kMaxNesting = 4;
// A list or array whose item is one unnamed value: JSON holds its items as plain values, not objects.
inline bool plainItems(const Node& list) { return list.item.size() == 1 && !list.item[0].name; }
}  // namespace layout

class Source {
 public:
  virtual ~Source() = default;
  // The views stay valid until the next call.
  virtual std::string_view text(const Node& n) = 0;
  virtual int32_t integer(const Node& n) = 0;
  virtual int32_t count(const Node& n) = 0;     // a Count node
  virtual int32_t listSize(const Node& n) = 0;  // a List or Array: the items promised
  virtual void enterItem(const Node& list, int32_t index) = 0;
  virtual void leaveItem() = 0;
  virtual void leaveList() {}
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void text(const Node& n, std::string_view v) = 0;
  virtual void integer(const Node& n, int32_t v) = 0;
  virtual void count(const Node&, int32_t) {}
  virtual void beginList(const Node&, int32_t /*promised*/) {}
  virtual void beginItem(const Node&) {}
  virtual void endItem(const Node&) {}
  virtual void endList(const Node&, int32_t /*actual*/) {}
};

// The one walker. Items of a list are taken one by one until the count is reached or the source
// fails; nothing is reserved from a count.
void walk(const Layout& layout, Source& src, Sink& sink);

// The counts a record keeps apart from their lists, each taken when its list comes: a few at a time, held
// without an allocation per record.
class PendingCounts {
 public:
  void push(const char* name, int32_t count) {
    if (size_ < kInline && more_.empty())
      inline_[size_++] = {name, count};
    else
      more_.emplace_back(name, count);
  }
  int32_t take(const char* name);  // the latest of that name, 0 for none

 private:
  static constexpr size_t kInline = 8;
  std::pair<const char*, int32_t> inline_[kInline];
  size_t size_ = 0;
  std::vector<std::pair<const char*, int32_t>> more_;  // pushed after the inline ones
};

// Sources and sinks of the jobs.
class ArchiveSource final : public Source {
 public:
  explicit ArchiveSource(ArchiveReader& in) : in_(in) {}
  std::string_view text(const Node&) override;
  int32_t integer(const Node&) override;
  int32_t count(const Node& n) override;
  int32_t listSize(const Node& n) override;
  void enterItem(const Node&, int32_t) override {}
  void leaveItem() override {}

 private:
  ArchiveReader& in_;
  std::string buf_;
  PendingCounts pending_;
};

class ArchiveSink final : public Sink {
 public:
  explicit ArchiveSink(ArchiveWriter& out) : out_(out) {}
  void text(const Node&, std::string_view v) override;
  void integer(const Node&, int32_t v) override;
  void count(const Node&, int32_t v) override;
  void beginList(const Node& n, int32_t promised) override;

 private:
  ArchiveWriter& out_;
};

// An element's values in order. In memory a list keeps its size where the file keeps the count.
class ElementSource final : public Source {
 public:
  explicit ElementSource(const Element& e) : e_(e) {}
  std::string_view text(const Node&) override { return e_.text(pos_++); }
  int32_t integer(const Node&) override { return e_.integer(pos_++); }
  int32_t count(const Node& n) override;
  int32_t listSize(const Node& n) override;
  void enterItem(const Node&, int32_t) override {}
  void leaveItem() override {}
  size_t position() const { return pos_; }

 private:
  const Element& e_;
  size_t pos_ = 0;
  PendingCounts pending_;
};

// The JSON text of one element, written as the walk goes: the same text as the value tree of JsonSink(true)
// written by json::append at `depth`, without building the tree. It is gathered in a buffer of its own and
// appended to `out` when that fills and by finish().
class JsonTextSink final : public Sink {
 public:
  JsonTextSink(std::string& out, int depth);
  void text(const Node& n, std::string_view v) override;
  void integer(const Node& n, int32_t v) override;
  void beginList(const Node& n, int32_t) override;
  void beginItem(const Node& n) override;
  void endItem(const Node& n) override;
  void endList(const Node& n, int32_t) override;
  void finish();

 private:
  struct Open {
    bool array;
    size_t members;
    int depth;
  };
  void member(const Node& n);  // the separator, the indent and, in an object, the key
  void open(bool array);
  void close();
  char* room(size_t n);  // where n bytes go; null when they cannot fit the buffer (a long text or name)
  void flush();
  std::string& out_;
  // The element's object, then each open list and item object; layouts nest lists no deeper than
  // layout::kMaxNesting (the declarations are checked for it).
  std::array<Open, 2 * layout::kMaxNesting + 1> open_;
  size_t top_ = 0;
  char* p_ = buf_;
  char buf_[4096];
};

// Builds an element; a list's size is set from the items actually taken, whatever was promised.
class ElementSink final : public Sink {
 public:
  ElementSink();
  ~ElementSink() override;
  ElementSink(const ElementSink&) = delete;
  ElementSink& operator=(const ElementSink&) = delete;
  void text(const Node&, std::string_view v) override { e_.append(v); }
  void integer(const Node&, int32_t v) override { e_.appendInteger(v); }
  void count(const Node& n, int32_t) override;
  void beginList(const Node& n, int32_t) override;
  void endList(const Node& n, int32_t actual) override;
  Element take() { return e_.take(); }

 private:
  ElementBuilder& e_;  // the thread's scratch builder while no other sink holds it, so loads reuse it
  bool ownsScratch_;
  ElementBuilder own_;
  std::vector<std::pair<const char*, size_t>> slots_;  // list name -> slot of its size
};

// Takes nothing: a walk that only checks its source.
class NullSink final : public Sink {
 public:
  void text(const Node&, std::string_view) override {}
  void integer(const Node&, int32_t) override {}
};

// Takes nothing but notes a negative count, which ArchiveSink writes as 0: a walk that tells whether a
// record written back is the bytes it was read from.
class NegativeCountSink final : public Sink {
 public:
  void text(const Node&, std::string_view) override {}
  void integer(const Node&, int32_t) override {}
  void count(const Node&, int32_t v) override { negative_ = negative_ || v < 0; }
  void beginList(const Node& n, int32_t promised) override {
    if (n.kind == Node::Kind::List && !n.countApart) negative_ = negative_ || promised < 0;
  }
  bool negative() const { return negative_; }

 private:
  bool negative_ = false;
};

// walk() with each call bound when compiled, for the walks that run over every record of a file.
void walk(const Layout& layout, ArchiveSource& src, JsonTextSink& sink);
void walk(const Layout& layout, ArchiveSource& src, ArchiveSink& sink);
void walk(const Layout& layout, ArchiveSource& src, NullSink& sink);
void walk(const Layout& layout, ElementSource& src, ArchiveSink& sink);
void walk(const Layout& layout, ArchiveSource& src, NegativeCountSink& sink);

// JSON objects keyed by field name. Texts are UTF-8 in a dump, or kept as Windows-1251 bytes for the
// value trees that convert and store go through.
class JsonSink final : public Sink {
 public:
  explicit JsonSink(bool utf8) : utf8_(utf8) {}
  void text(const Node& n, std::string_view v) override;
  void integer(const Node& n, int32_t v) override;
  void beginList(const Node& n, int32_t) override;
  void beginItem(const Node& n) override;
  void endItem(const Node& n) override;
  void endList(const Node& n, int32_t) override;
  json::Value take();

 private:
  void put(const Node& n, json::Value v);
  bool utf8_;
  std::vector<json::Value> stack_;  // the element object, then open arrays and item objects
};

class JsonSource final : public Source {
 public:
  // Strict: every field must be present with the right type, and every member must be a field the
  // layout writes for this element (json::Error otherwise). Lenient: missing fields are "" or 0.
  JsonSource(const json::Value& element, bool utf8, bool strict);
  std::string_view text(const Node& n) override;
  int32_t integer(const Node& n) override;
  int32_t count(const Node& n) override;
  int32_t listSize(const Node& n) override;
  void enterItem(const Node& list, int32_t index) override;
  void leaveItem() override;
  void leaveList() override { lists_.pop_back(); }
  // Strict mode: throws for a member no field took.
  void checkAllTaken() const;

 private:
  struct Frame {
    const json::Value* value;  // an object, or a plain value of a list of plain values
    std::vector<bool> taken;
    size_t next = 0;  // where the next member is looked for first: dumps keep the layout's order
  };
  const json::Value* member(const Node& n);
  const json::Value* listMember(const char* name);
  void checkTaken(const Frame& f) const;
  bool utf8_, strict_;
  std::vector<Frame> frames_;
  std::vector<const json::Value*> lists_;
  std::string buf_;
};

}  // namespace quillon
