/*
 * Pairs equal keys through a sorted index of one side's positions, handing out namesakes in their
 * original order and each position at most once.
 */
#include "review/match.h"

#include <algorithm>

namespace quillon {

KeyMatcher::KeyMatcher(size_t b, KeyOf keyB) : keyB_(std::move(keyB)), order_(b), taken_(b) {
  for (size_t j = 0; j < b; ++j) order_[j] = static_cast<uint32_t>(j);
  // Stability keeps equal keys in ascending position, which take relies on.
  std::stable_sort(order_.begin(), order_.end(), [&](uint32_t x, uint32_t y) { return keyB_(x) < keyB_(y); });
}

int32_t KeyMatcher::take(std::string_view key) {
  const auto first = std::lower_bound(order_.begin(), order_.end(), key,
                                      [&](uint32_t j, std::string_view k) { return keyB_(j) < k; });
  if (first == order_.end() || keyB_(*first) != key) return -1;
  // The count of taken entries sits at the run's first slot: a run starting at 4 with two taken
  // continues at 6.
  const size_t run = static_cast<size_t>(first - order_.begin());
  const size_t at = run + taken_[run];
  if (at >= order_.size() || keyB_(order_[at]) != key) return -1;
  ++taken_[run];
  return static_cast<int32_t>(order_[at]);
}

std::vector<int32_t> matchKeys(size_t a, const KeyOf& keyA, size_t b, const KeyOf& keyB) {
  KeyMatcher m(b, keyB);
  std::vector<int32_t> match(a, -1);
  for (size_t i = 0; i < a; ++i) match[i] = m.take(keyA(i));
  return match;
}

}  // namespace quillon
