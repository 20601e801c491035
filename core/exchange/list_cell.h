#pragma once
// A list cell's JSON read straight from its text, for the shapes an export writes: an array of strings
// and integers, or of objects whose members are strings and integers. Anything else (an escape, a
// nested list, a missing or unknown member, a fault of the text) throws Unusual, and the cell is read
// again through the JSON path, which says what is wrong. No value is built: the walk takes the members
// from the text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/layout.h"

namespace quillon {

class ListCellSource final : public Source {
 public:
  struct Unusual {};

  // The list `n`'s items from `cell` (UTF-8); returns their number. Throws Unusual.
  int32_t open(const Node& n, std::string_view cell);

  std::string_view text(const Node& n) override;
  int32_t integer(const Node& n) override;
  int32_t count(const Node& n) override;
  int32_t listSize(const Node&) override { throw Unusual{}; }  // lists within items take the JSON path
  void enterItem(const Node& list, int32_t index) override;
  void leaveItem() override;

 private:
  struct Value {
    bool isInt = false;
    std::string_view text;  // without its quotes; holds no escape
    int64_t integer = 0;
  };
  struct Member {
    std::string_view key;
    Value value;
  };
  struct Item {
    bool object = false;
    Value plain;
    uint32_t first = 0, size = 0;  // an object's members_
  };
  const Value& member(const Node& n);
  void parse(std::string_view cell);
  Value scalar(const char*& p, const char* end);

  std::vector<Item> items_;
  std::vector<Member> members_;
  const Item* item_ = nullptr;
  uint64_t taken_ = 0;
  uint32_t next_ = 0;  // where the next member is looked for first: exports keep the layout's order
  std::string buf_;
};

}  // namespace quillon
