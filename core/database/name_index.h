#pragma once
// The type names a kind's collection holds, as a count per name's 64-bit hash: whether a name may be held
// is a lookup, not a walk of a million elements. A hit is only "may": the caller confirms it in the list
// (two names of one hash are as rare as a namesake is common enough to be worth one walk).
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillon {

class NameIndex {
 public:
  void add(std::string_view name);
  void remove(std::string_view name);
  // False: no element holds it; true: one may.
  bool mayHold(std::string_view name) const;
  void clear();
  // The names of `count` elements, `nameOf(i)` each, and nothing else.
  template <class NameOf>
  void rebuild(size_t count, NameOf nameOf) {
    clear();
    grow(count);
    for (size_t i = 0; i < count; ++i) add(nameOf(i));
  }

 private:
  static uint64_t hashOf(std::string_view name);
  size_t slotOf(uint64_t hash) const;
  void grow(size_t atLeast);
  void put(uint64_t hash, uint32_t count);

  std::vector<uint64_t> hashes_;  // 0: an empty slot (a hash of 0 is taken as 1)
  std::vector<uint32_t> counts_;
  size_t used_ = 0;
};

}  // namespace quillon
