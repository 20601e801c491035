#include "review/match.h"

#include <algorithm>
#include <optional>
#include <string>

namespace quillon {

KeyMatcher::KeyMatcher(size_t b, KeyOf keyB) : keyB_(std::move(keyB)), order_(b), taken_(b) {
  for (size_t j = 0; j < b; ++j) order_[j] = static_cast<uint32_t>(j);
  std::stable_sort(order_.begin(), order_.end(), [&](uint32_t x, uint32_t y) { return keyB_(x) < keyB_(y); });
}

int32_t KeyMatcher::next(std::string_view key) {
  const auto first = std::lower_bound(order_.begin(), order_.end(), key,
                                      [&](uint32_t j, std::string_view k) { return keyB_(j) < k; });
  if (first == order_.end() || keyB_(*first) != key) return -1;
  const size_t run = static_cast<size_t>(first - order_.begin());
  const size_t at = run + taken_[run];
  if (at >= order_.size() || keyB_(order_[at]) != key) return -1;
  ++taken_[run];
  return static_cast<int32_t>(order_[at]);
}

std::vector<int32_t> matchKeys(size_t a, const KeyOf& keyA, size_t b, const KeyOf& keyB) {
  KeyMatcher matcher(b, keyB);
  std::vector<int32_t> match(a, -1);
  for (size_t i = 0; i < a; ++i) match[i] = matcher.next(keyA(i));
  return match;
}

Namesakes::Namesakes(size_t b, KeyOf keyB) : keyB_(std::move(keyB)), order_(b) {
  for (size_t j = 0; j < b; ++j) order_[j] = static_cast<uint32_t>(j);
  std::stable_sort(order_.begin(), order_.end(), [&](uint32_t x, uint32_t y) { return keyB_(x) < keyB_(y); });
}

int32_t Namesakes::runOf(std::string_view key) const {
  const auto first = std::lower_bound(order_.begin(), order_.end(), key,
                                      [&](uint32_t j, std::string_view k) { return keyB_(j) < k; });
  return first != order_.end() && keyB_(*first) == key ? static_cast<int32_t>(first - order_.begin()) : -1;
}

std::span<const uint32_t> Namesakes::run(int32_t start) const {
  if (start < 0) return {};
  const std::string_view key = keyB_(order_[start]);
  size_t end = static_cast<size_t>(start) + 1;
  while (end < order_.size() && keyB_(order_[end]) == key) ++end;
  return std::span<const uint32_t>(order_).subspan(static_cast<size_t>(start), end - static_cast<size_t>(start));
}

namespace {

// Past these, namesakes are not compared each with each (a file of thousands of one name would take
// hours): pairs are checked for equality up to the first bound, scored by their shared fields up to the second.
constexpr size_t kComparedPairs = size_t(1) << 16, kScoredPairs = 1024;

// A record's fields, each written out once for comparing.
std::vector<std::pair<std::string, std::string>> writtenFields(const json::Value& v) {
  std::vector<std::pair<std::string, std::string>> out;
  if (v.isObject())
    for (const auto& [k, item] : v.object()) out.emplace_back(k, json::write(item));
  return out;
}

size_t sharedFields(const std::vector<std::pair<std::string, std::string>>& a,
                    const std::vector<std::pair<std::string, std::string>>& b) {
  size_t n = 0;
  for (const auto& field : a) n += std::find(b.begin(), b.end(), field) != b.end();
  return n;
}

}  // namespace

Namesakes::Pairs Namesakes::pair(size_t a, const KeyOf& keyA, const Same& same, const FieldsOf& fieldsA,
                                 const FieldsOf& fieldsB) const {
  std::vector<int32_t> runs(a);
  for (size_t i = 0; i < a; ++i) runs[i] = runOf(keyA(i));
  return pair(std::move(runs), same, fieldsA, fieldsB);
}

Namesakes::Pairs Namesakes::pair(std::vector<int32_t> runs, const Same& same, const FieldsOf& fieldsA,
                                 const FieldsOf& fieldsB) const {
  const size_t a = runs.size();
  // How many of `a`'s records fall in each run, to 2: a record alone in its run with a run of one is
  // paired at once, and only namesakes are gathered.
  std::vector<uint8_t> count(order_.size());
  for (const int32_t start : runs)
    if (start >= 0 && count[start] < 2) ++count[start];
  Pairs p{std::move(runs), std::vector<bool>(a)};
  std::vector<std::pair<uint32_t, uint32_t>> gathered;  // run, `a`'s record
  for (size_t i = 0; i < a; ++i) {
    const int32_t start = p.match[i];
    if (start < 0) continue;
    if (count[start] == 1 && run(start).size() == 1) {
      p.match[i] = static_cast<int32_t>(order_[start]);
    } else {
      gathered.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(i));
      p.match[i] = -1;
    }
  }
  std::vector<uint8_t>().swap(count);
  std::sort(gathered.begin(), gathered.end());
  std::vector<uint32_t> as, bs;
  for (size_t x = 0; x < gathered.size();) {
    const uint32_t start = gathered[x].first;
    as.clear();
    for (; x < gathered.size() && gathered[x].first == start; ++x) as.push_back(gathered[x].second);
    const auto named = run(static_cast<int32_t>(start));
    bs.assign(named.begin(), named.end());
    const auto inOrder = [&](const std::vector<uint32_t>& left, const std::vector<uint32_t>& right) {
      for (size_t y = 0; y < left.size(); ++y) {
        p.match[left[y]] = y < right.size() ? static_cast<int32_t>(right[y]) : -1;
        p.unsure[left[y]] = y >= right.size() || !same(left[y], right[y]);
      }
    };
    if (as.size() * bs.size() > kComparedPairs) {
      inOrder(as, bs);
      continue;
    }
    std::vector<uint32_t> leftA, leftB;
    std::vector<bool> taken(bs.size());
    for (const uint32_t i : as) {
      size_t y = 0;
      while (y < bs.size() && (taken[y] || !same(i, bs[y]))) ++y;
      if (y < bs.size()) {
        taken[y] = true;
        p.match[i] = static_cast<int32_t>(bs[y]);
      } else {
        leftA.push_back(i);
      }
    }
    for (size_t y = 0; y < bs.size(); ++y)
      if (!taken[y]) leftB.push_back(bs[y]);
    if (leftA.empty() || leftB.empty()) continue;
    if (leftA.size() * leftB.size() <= kScoredPairs) {
      std::vector<std::vector<std::pair<std::string, std::string>>> fa, fb;
      for (const uint32_t i : leftA) fa.push_back(writtenFields(fieldsA(i)));
      for (const uint32_t j : leftB) fb.push_back(writtenFields(fieldsB(j)));
      std::vector<size_t> score(leftA.size() * leftB.size());
      for (size_t u = 0; u < leftA.size(); ++u)
        for (size_t v = 0; v < leftB.size(); ++v) score[u * leftB.size() + v] = sharedFields(fa[u], fb[v]);
      std::vector<bool> pairedA(leftA.size()), pairedB(leftB.size());
      // The one that shares strictly the most with `u` among those not paired, if there is one.
      const auto best = [&](size_t u, bool ofA) -> std::optional<size_t> {
        const size_t n = ofA ? leftB.size() : leftA.size();
        std::optional<size_t> top;
        bool tie = false;
        for (size_t v = 0; v < n; ++v) {
          if (ofA ? pairedB[v] : pairedA[v]) continue;
          const size_t s = ofA ? score[u * leftB.size() + v] : score[v * leftB.size() + u];
          const size_t t = !top ? 0 : ofA ? score[u * leftB.size() + *top] : score[*top * leftB.size() + u];
          if (!top || s > t) {
            top = v;
            tie = false;
          } else if (s == t) {
            tie = true;
          }
        }
        return tie ? std::nullopt : top;
      };
      for (bool more = true; more;) {
        more = false;
        for (size_t u = 0; u < leftA.size(); ++u) {
          if (pairedA[u]) continue;
          const auto v = best(u, true);
          if (!v || best(*v, false) != u) continue;
          pairedA[u] = pairedB[*v] = more = true;
          p.match[leftA[u]] = static_cast<int32_t>(leftB[*v]);
        }
      }
      std::vector<uint32_t> restA, restB;
      for (size_t u = 0; u < leftA.size(); ++u)
        if (!pairedA[u]) restA.push_back(leftA[u]);
      for (size_t v = 0; v < leftB.size(); ++v)
        if (!pairedB[v]) restB.push_back(leftB[v]);
      leftA = std::move(restA);
      leftB = std::move(restB);
      if (leftA.empty() || leftB.empty()) continue;
    }
    if (leftA.size() == 1 && leftB.size() == 1) {
      p.match[leftA[0]] = static_cast<int32_t>(leftB[0]);
      continue;
    }
    for (size_t y = 0; y < leftA.size(); ++y) {
      p.match[leftA[y]] = y < leftB.size() ? static_cast<int32_t>(leftB[y]) : -1;
      p.unsure[leftA[y]] = true;
    }
  }
  return p;
}

}  // namespace quillon
