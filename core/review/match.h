#pragma once
// How records of two lists are paired, for diff and merge alike: by their type name, and among namesakes
// by their order.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quillon {

using KeyOf = std::function<std::string_view(size_t)>;
// For each of `a`'s records, the place of its match among `b`'s; -1 where `b` has none left.
std::vector<int32_t> matchKeys(size_t a, const KeyOf& keyA, size_t b, const KeyOf& keyB);

}  // namespace quillon
