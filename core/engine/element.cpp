#include "engine/element.h"

namespace quillon {

int32_t Element::integer(size_t i) const {
  const auto raw = text(i);
  uint32_t v = 0;
  for (size_t k = 0; k < 4 && k < raw.size(); ++k) v |= static_cast<uint32_t>(static_cast<unsigned char>(raw[k])) << (8 * k);
  return static_cast<int32_t>(v);
}

static std::string intBytes(int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  std::string b(4, '\0');
  for (int k = 0; k < 4; ++k) b[k] = static_cast<char>((u >> (8 * k)) & 0xFF);
  return b;
}

void Element::appendInteger(int32_t value) { append(intBytes(value)); }

void Element::setInteger(size_t i, int32_t value) { setText(i, intBytes(value)); }

void Element::setText(size_t i, std::string_view value) {
  const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
  const uint32_t end = ends_[i];
  if (value.size() == end - begin) {
    data_.replace(begin, value.size(), value);
    return;
  }
  const auto delta = static_cast<int64_t>(value.size()) - static_cast<int64_t>(end - begin);
  data_.replace(begin, end - begin, value);
  for (size_t k = i; k < ends_.size(); ++k) ends_[k] = static_cast<uint32_t>(ends_[k] + delta);
}

}  // namespace quillon
