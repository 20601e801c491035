#pragma once
// The walker as a template, for a unit whose own source and sink want a walk bound when compiled (the
// walks that run over every record of a file).
#include <cstring>
#include <string>
#include <vector>

#include "core/engine/layout.h"

namespace quillon::layout_walker {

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

const Layout* chosen(const Node& n, const Seen& seen);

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

// The thread's entries, reused from record to record while no other walk holds them.
class SpareSeen {
 public:
  SpareSeen();
  ~SpareSeen();
  SpareSeen(const SpareSeen&) = delete;
  SpareSeen& operator=(const SpareSeen&) = delete;
  Seen& seen() { return *seen_; }

 private:
  Seen* seen_;
  Seen own_;
};

template <class Src, class Snk>
void walkFrom(const Layout& layout, Src& src, Snk& sink) {
  SpareSeen spare;
  walkIn(layout, src, sink, spare.seen());
}

}  // namespace quillon::layout_walker
