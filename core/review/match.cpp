#include "review/match.h"

#include <algorithm>

namespace quillon {

std::vector<int32_t> matchKeys(size_t a, const KeyOf& keyA, size_t b, const KeyOf& keyB) {
  // `b`'s records sorted by name, namesakes in their order; `taken` counts, at the first of each run of
  // namesakes, how many of them are matched already. Two small arrays instead of a hash map: memory stays
  // near the files'.
  std::vector<uint32_t> order(b);
  for (size_t j = 0; j < b; ++j) order[j] = static_cast<uint32_t>(j);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return keyB(x) < keyB(y); });
  std::vector<uint32_t> taken(b);
  std::vector<int32_t> match(a, -1);
  for (size_t i = 0; i < a; ++i) {
    const std::string_view key = keyA(i);
    const auto first = std::lower_bound(order.begin(), order.end(), key,
                                        [&](uint32_t j, std::string_view k) { return keyB(j) < k; });
    if (first == order.end() || keyB(*first) != key) continue;
    const size_t run = static_cast<size_t>(first - order.begin());
    const size_t at = run + taken[run];
    if (at >= order.size() || keyB(order[at]) != key) continue;
    ++taken[run];
    match[i] = static_cast<int32_t>(order[at]);
  }
  return match;
}

}  // namespace quillon
