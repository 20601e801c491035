/*
 * Builds the nodes a layout is declared with and answers questions about the finished tree: its
 * previous form, the fields its choices test and how deep its lists nest. The builders nest by
 * value, but a node keeps only the pointer to its name, so the names must outlive the layout, as
 * string literals do. The functions on whole layouts recurse into the blocks of cases and the
 * items of lists alike.
 */
#include "core/engine/layout.h"

#include <algorithm>
#include <cstring>

namespace quillon {

namespace layout {

static Node make(Node::Kind kind, const char* name) {
  Node n;
  n.kind = kind;
  n.name = name;
  // A longer name is capped, not wrapped: 70000 bytes give 65535, and a null name gives 0.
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
  // The one case needs no codes, since the test is for a non-zero value.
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
  // The tested field may stand outside the block that holds its Choose, so all names are gathered
  // before marking starts.
  collectKeys(l, keys);
  markKeys(l, keys);
}

int nesting(const Layout& l) {
  int deepest = 0;
  for (const Node& n : l) {
    for (const auto& c : n.cases) deepest = std::max(deepest, nesting(c.block));
    // Only lists and arrays add a level, cases do not: a list inside a whenSet block inside
    // another list gives 2.
    if (n.kind == Node::Kind::List || n.kind == Node::Kind::Array) deepest = std::max(deepest, 1 + nesting(n.item));
  }
  return deepest;
}

}  // namespace layout

}  // namespace quillon
