#pragma once
// JSON read with simdjson, never as a whole-document tree: a document whose top level is an object is
// walked piece by piece from a source, its members become small Values and one list is handed over
// item by item, so memory stays within the largest item whatever the document's size.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/json/json.h"

namespace quillon::json {

// Where a document's text comes from.
class TextSource {
 public:
  virtual ~TextSource() = default;
  // Up to `capacity` bytes into `buffer`; 0 at the end. Throws Error when the text cannot be read.
  virtual size_t read(char* buffer, size_t capacity) = 0;
  // Back to the first byte, for a second pass.
  virtual void rewind() = 0;
};

class StringSource final : public TextSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  size_t read(char* buffer, size_t capacity) override;
  void rewind() override { pos_ = 0; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The list is the first member whose key is one of the list keys; a second one is an ordinary member.
struct Outline {
  Object members;  // every top-level member but the list, in document order
  bool hasList = false;
  std::string listKey;
  size_t listSize = 0;
  // What the caller of readOutline made of the items as they passed, so that it may need no second
  // pass; its type is that caller's business. Null when it made nothing.
  std::shared_ptr<const void> madeOfItems;
};

class Item;
using ItemTextSink = std::function<void(const Item& item, size_t index)>;
// Called when the list begins, with the members before it; what it returns (when set) sees each item.
using ListStart = std::function<ItemTextSink(const Object& membersBefore, std::string_view listKey)>;

// First pass: the members, parsed and checked; the list's items are only counted (and shown to what
// `onList` returns). Throws Error on any fault of the document outside the items (the second pass checks
// those); the items' sink must not throw.
Outline readOutline(TextSource& source, std::span<const std::string_view> listKeys, const ListStart& onList = {});
inline Outline readOutline(TextSource& source, std::string_view listKey) { return readOutline(source, {&listKey, 1}); }

class ValueParser;

// One member of a flat item: a string (UTF-8, valid until the next item is read) or an integer.
struct FlatMember {
  bool isInt = false;
  bool ascii = false;  // a text of printable ASCII only, the same bytes in Windows-1251
  std::string_view text;
  int64_t integer = 0;
};

// One item of the list as its text, for readers that take the common item straight from the parser.
class Item {
 public:
  Item(ValueParser& parser, std::string_view text, uint64_t offset) : parser_(parser), text_(text), offset_(offset) {}
  // The item whole; throws Error on a fault of its text.
  Value value() const;
  // Its text, followed by simdjson's padding (SIMDJSON_PADDING readable bytes), valid until the next item.
  std::string_view text() const { return text_; }
  // An object whose keys are each of `keys` (at most 64, none needing an escape) once and no other, every
  // value a string or an integer: its members into `members`, by their key's place in `keys`. False for any
  // other item, whose faults value() then tells.
  bool flat(std::span<const std::string_view> keys, std::span<FlatMember> members) const;

 private:
  ValueParser& parser_;
  std::string_view text_;
  uint64_t offset_;
};

// Second pass: each item of the list, in order, with its index. Members are stepped over.
void readItemTexts(TextSource& source, std::span<const std::string_view> listKeys, const ItemTextSink& onItem);

using ItemSink = std::function<void(Value&& item, size_t index)>;
void readItems(TextSource& source, std::span<const std::string_view> listKeys, const ItemSink& onItem);
inline void readItems(TextSource& source, std::string_view listKey, const ItemSink& onItem) {
  readItems(source, {&listKey, 1}, onItem);
}

}  // namespace quillon::json
