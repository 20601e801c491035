#include "core/review/match.h"

#include <algorithm>
#include <optional>
#include <string>

namespace quillon {

namespace {
constexpr uint32_t kEmpty = UINT32_MAX;
}  // namespace

KeyRuns::KeyRuns(size_t b, KeyOf keyB) : keyB_(std::move(keyB)), order_(b), starts_(b) {
  // A third of the slots left empty keeps the probes short.
  const size_t width = std::max<size_t>(16, b + b / 2);
  slots_.assign(width, kEmpty);
  const std::hash<std::string_view> hash;
  // Each record's run named by its first record, and the runs' sizes counted at their first records.
  std::vector<uint32_t> first(b), sizes(b);
  for (size_t j = 0; j < b; ++j) {
    const std::string_view key = keyB_(j);
    for (size_t s = hash(key) % width;; s = s + 1 == width ? 0 : s + 1) {
      if (slots_[s] == kEmpty) {
        slots_[s] = first[j] = static_cast<uint32_t>(j);
        break;
      }
      if (keyB_(slots_[s]) == key) {
        first[j] = slots_[s];
        break;
      }
    }
    ++sizes[first[j]];
  }
  // The runs in the order of their first records: each first record's size becomes its run's start,
  // which its slot then holds.
  for (size_t j = 0, at = 0; j < b; ++j)
    if (first[j] == j) {
      const uint32_t n = sizes[j];
      sizes[j] = static_cast<uint32_t>(at);
      starts_[at] = true;
      at += n;
    }
  for (uint32_t& slot : slots_)
    if (slot != kEmpty) slot = sizes[slot];
  for (size_t j = 0; j < b; ++j) order_[sizes[first[j]]++] = static_cast<uint32_t>(j);
}

int32_t KeyRuns::find(std::string_view key) const {
  // The run after the last one found first: where that one was a single record, its neighbour's.
  if (next_ < order_.size() && starts_[next_] && keyB_(order_[next_]) == key) return static_cast<int32_t>(next_++);
  const size_t width = slots_.size();
  for (size_t s = std::hash<std::string_view>()(key) % width; slots_[s] != kEmpty; s = s + 1 == width ? 0 : s + 1)
    if (keyB_(order_[slots_[s]]) == key) {
      next_ = slots_[s] + 1;
      return static_cast<int32_t>(slots_[s]);
    }
  return -1;
}

std::span<const uint32_t> KeyRuns::run(int32_t start) const {
  if (start < 0) return {};
  size_t end = static_cast<size_t>(start) + 1;
  while (end < order_.size() && !starts_[end]) ++end;
  return std::span<const uint32_t>(order_).subspan(static_cast<size_t>(start), end - static_cast<size_t>(start));
}

KeyMatcher::KeyMatcher(size_t b, KeyOf keyB) : runs_(b, std::move(keyB)), taken_(b) {}

int32_t KeyMatcher::next(std::string_view key) {
  const int32_t run = runs_.find(key);
  if (run < 0) return -1;
  const size_t at = static_cast<size_t>(run) + taken_[run];
  if (at != static_cast<size_t>(run) && (at >= runs_.size() || runs_.starts(at))) return -1;
  ++taken_[run];
  return static_cast<int32_t>(runs_.at(at));
}

std::vector<int32_t> matchKeys(size_t a, const KeyOf& keyA, size_t b, const KeyOf& keyB) {
  KeyMatcher matcher(b, keyB);
  std::vector<int32_t> match(a, -1);
  for (size_t i = 0; i < a; ++i) match[i] = matcher.next(keyA(i));
  return match;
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

using Pairs = Namesakes::Pairs;

// Pairs the records of `as` left with those of `bs` left, each with the one it shares strictly the most
// fields with where that one shares strictly the most with it too, until none is; those paired leave the lists.
void pairMostAlike(std::vector<uint32_t>& as, std::vector<uint32_t>& bs, const Namesakes::FieldsOf& fieldsA,
                   const Namesakes::FieldsOf& fieldsB, Pairs& p) {
  std::vector<std::vector<std::pair<std::string, std::string>>> fa, fb;
  for (const uint32_t i : as) fa.push_back(writtenFields(fieldsA(i)));
  for (const uint32_t j : bs) fb.push_back(writtenFields(fieldsB(j)));
  const size_t width = bs.size();
  std::vector<size_t> score(as.size() * width);
  for (size_t u = 0; u < as.size(); ++u)
    for (size_t v = 0; v < width; ++v) score[u * width + v] = sharedFields(fa[u], fb[v]);
  std::vector<bool> pairedA(as.size()), pairedB(width);
  // The one of the other list not paired yet that shares strictly the most with `u` of this one, if any.
  const auto best = [&](size_t u, bool ofA) -> std::optional<size_t> {
    const size_t n = ofA ? width : as.size();
    const auto at = [&](size_t v) { return ofA ? score[u * width + v] : score[v * width + u]; };
    std::optional<size_t> top;
    bool tie = false;
    for (size_t v = 0; v < n; ++v) {
      if (ofA ? pairedB[v] : pairedA[v]) continue;
      if (!top || at(v) > at(*top)) {
        top = v;
        tie = false;
      } else if (at(v) == at(*top)) {
        tie = true;
      }
    }
    return tie ? std::nullopt : top;
  };
  for (bool more = true; more;) {
    more = false;
    for (size_t u = 0; u < as.size(); ++u) {
      if (pairedA[u]) continue;
      const auto v = best(u, true);
      if (!v || best(*v, false) != u) continue;
      pairedA[u] = pairedB[*v] = more = true;
      p.match[as[u]] = static_cast<int32_t>(bs[*v]);
    }
  }
  std::vector<uint32_t> restA, restB;
  for (size_t u = 0; u < as.size(); ++u)
    if (!pairedA[u]) restA.push_back(as[u]);
  for (size_t v = 0; v < width; ++v)
    if (!pairedB[v]) restB.push_back(bs[v]);
  as = std::move(restA);
  bs = std::move(restB);
}

// One run of namesakes: `as` of the first list, `bs` of the second, each in its order.
void pairRun(const std::vector<uint32_t>& as, const std::vector<uint32_t>& bs, const Namesakes::Same& same,
             const Namesakes::FieldsOf& fieldsA, const Namesakes::FieldsOf& fieldsB, Pairs& p) {
  if (as.size() * bs.size() > kComparedPairs) {
    for (size_t y = 0; y < as.size(); ++y) {
      p.match[as[y]] = y < bs.size() ? static_cast<int32_t>(bs[y]) : -1;
      p.unsure[as[y]] = y >= bs.size() || !same(as[y], bs[y]);
    }
    return;
  }
  // Equal records first, in order.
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
  if (!leftA.empty() && !leftB.empty() && leftA.size() * leftB.size() <= kScoredPairs)
    pairMostAlike(leftA, leftB, fieldsA, fieldsB, p);
  if (leftA.empty() || leftB.empty()) return;
  if (leftA.size() == 1 && leftB.size() == 1) {  // one record changed
    p.match[leftA[0]] = static_cast<int32_t>(leftB[0]);
    return;
  }
  // Content cannot tell: in order, and unsure.
  for (size_t y = 0; y < leftA.size(); ++y) {
    p.match[leftA[y]] = y < leftB.size() ? static_cast<int32_t>(leftB[y]) : -1;
    p.unsure[leftA[y]] = true;
  }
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
  std::vector<uint8_t> count(runs_.size());
  for (const int32_t start : runs)
    if (start >= 0 && count[start] < 2) ++count[start];
  Pairs p{std::move(runs), std::vector<bool>(a)};
  std::vector<std::pair<uint32_t, uint32_t>> gathered;  // run, `a`'s record
  for (size_t i = 0; i < a; ++i) {
    const int32_t start = p.match[i];
    if (start < 0) continue;
    if (count[start] == 1 && runs_.single(start)) {
      p.match[i] = static_cast<int32_t>(runs_.at(static_cast<size_t>(start)));
    } else {
      gathered.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(i));
      p.match[i] = -1;
    }
  }
  std::vector<uint8_t>().swap(count);
  std::sort(gathered.begin(), gathered.end());
  std::vector<uint32_t> as;
  for (size_t x = 0; x < gathered.size();) {
    const uint32_t start = gathered[x].first;
    as.clear();
    for (; x < gathered.size() && gathered[x].first == start; ++x) as.push_back(gathered[x].second);
    const auto named = run(static_cast<int32_t>(start));
    pairRun(as, std::vector<uint32_t>(named.begin(), named.end()), same, fieldsA, fieldsB, p);
  }
  return p;
}

}  // namespace quillon
