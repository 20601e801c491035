#pragma once
// How records of two lists are paired, for diff, merge and an update from a table alike: by their type
// name, and among namesakes by their order.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quillon {

using KeyOf = std::function<std::string_view(size_t)>;

// Pairs the records of a list read in order, one `next` each, with `b`'s: a list need not be held whole.
class KeyMatcher {
 public:
  KeyMatcher(size_t b, KeyOf keyB);
  // The place of the match of the next record among `b`'s; -1 where `b` has none left.
  int32_t next(std::string_view key);

 private:
  KeyOf keyB_;
  // `b`'s records sorted by name, namesakes in their order; `taken_` counts, at the first of each run of
  // namesakes, how many of them are matched already. Two small arrays instead of a hash map: memory stays
  // near the files'.
  std::vector<uint32_t> order_, taken_;
};

// For each of `a`'s records, the place of its match among `b`'s; -1 where `b` has none left.
std::vector<int32_t> matchKeys(size_t a, const KeyOf& keyA, size_t b, const KeyOf& keyB);

}  // namespace quillon
