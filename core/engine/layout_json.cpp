// JSON value trees out of the walker and into it: an element's JSON, a dump's record read back, and the
// Windows-1251 trees that conversion and the dialogs' store go through.
#include "core/engine/layout.h"

#include <string>

#include "core/archive/codec.h"
#include "core/json/json.h"

namespace quillon {

using layout::plainItems;

// Adds a finished value to the innermost open container: by name in an object, without a name in a
// list's array. A plain item opens no container of its own, so its value lands in the array
// directly.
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
// The root object goes in first, so that it stays at the bottom of the stack, where take() looks
// for the result.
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
// The list leaves the stack before put(), which would otherwise see the list itself on top instead
// of its owner.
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

// Keeps a pointer to the element, which must outlive the source. A root that is not an object
// throws even when not strict.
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
  // The search starts just past the last member found and wraps round, so members in the layout's
  // order match at the first comparison. With three members and `next` at 3, it starts at 3 % 3 =
  // 0. An empty object never enters the loop, so the modulo never sees a zero size.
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

// In UTF-8 mode the view points into buf_ and lasts until the next converted text; otherwise it
// points into the tree. Without strict, a missing or mistyped text reads as empty, but one that
// does not fit Windows-1251 still throws.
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

// Unlike member(), this marks nothing as taken and does not throw for a missing list, so count()
// can look ahead while the list's own node still has to take it.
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
  // An Array keeps its declared size. Without strict, two values for a size of four leave items 2
  // and 3 null, and their fields read as 0 or empty text.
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

// Covers the root's members only, as leaveItem() checks each item's. Call it after the walk:
// earlier, members not yet read would be reported as unknown.
void JsonSource::checkAllTaken() const { checkTaken(frames_.front()); }

}  // namespace quillon
