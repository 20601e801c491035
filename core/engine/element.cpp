/*
 * Lays out, copies and edits the single block of an element: four header bytes with the count and
 * width flag, then the ends, then the bytes of the values run together. Edits gather bytes and
 * ends anew and take over the block fromParts makes; ElementBuilder gathers them over many appends
 * first.
 */
#include "core/engine/element.h"

namespace quillon {
namespace {

void putInt(char* at, int32_t value) {
  // Low byte first on any machine: 258 becomes 02 01 00 00.
  const auto u = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) at[k] = static_cast<char>((u >> (8 * k)) & 0xFF);
}

}  // namespace

Element::Element(const Element& other) {
  if (const size_t n = other.blockBytes()) {
    block_ = new char[n];
    std::memcpy(block_, other.block_, n);
  }
}

Element& Element::operator=(const Element& other) {
  // The copy is made before the old block is freed, so a failed allocation leaves this element as
  // it was.
  if (this != &other) *this = Element(other);
  return *this;
}

Element& Element::operator=(Element&& other) noexcept {
  if (this != &other) {
    delete[] block_;
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

bool Element::operator==(const Element& other) const {
  const size_t n = size();
  if (n != other.size() || payloadBytes() != other.payloadBytes()) return false;
  // Equal bytes may be split differently: "ab", "c" and "a", "bc" differ only in their ends.
  for (size_t i = 0; i < n; ++i)
    if (end(i) != other.end(i)) return false;
  return std::memcmp(payload(), other.payload(), payloadBytes()) == 0;
}

Element Element::fromParts(std::string_view bytes, const uint32_t* ends, size_t count) {
  Element e;
  if (count == 0) return e;
  // The last end must equal the byte count, so that alone decides the width. Three values of 10
  // bytes in all take 4 + 6 + 10 = 20.
  const bool wide = bytes.size() > 0xFFFF;
  const size_t endBytes = count * (wide ? 4 : 2);
  e.block_ = new char[4 + endBytes + bytes.size()];
  const uint32_t header = static_cast<uint32_t>(count) | (wide ? kWide : 0);
  std::memcpy(e.block_, &header, 4);
  char* at = e.block_ + 4;
  if (wide) {
    std::memcpy(at, ends, endBytes);
  } else {
    for (size_t i = 0; i < count; ++i) {
      const auto v = static_cast<uint16_t>(ends[i]);
      std::memcpy(at + 2 * i, &v, 2);
    }
  }
  if (!bytes.empty()) std::memcpy(at + endBytes, bytes.data(), bytes.size());
  return e;
}

int32_t Element::integer(size_t i) const {
  const auto raw = text(i);
  uint32_t v = 0;
  // A value shorter than four bytes reads as if zeros followed; bytes past the fourth are ignored.
  for (size_t k = 0; k < 4 && k < raw.size(); ++k) v |= static_cast<uint32_t>(static_cast<unsigned char>(raw[k])) << (8 * k);
  return static_cast<int32_t>(v);
}

// Edits rebuild the block: they come one dialog at a time, and exact blocks keep a database small.
void Element::setText(size_t i, std::string_view value) {
  const size_t n = size();
  std::vector<uint32_t> ends(n);
  std::string bytes;
  bytes.reserve(payloadBytes() + value.size());
  for (size_t k = 0; k < n; ++k) {
    // The views point into the old block, so the bytes are gathered in full before it is replaced.
    bytes.append(k == i ? value : text(k));
    ends[k] = static_cast<uint32_t>(bytes.size());
  }
  *this = fromParts(bytes, ends.data(), n);
}

void Element::append(std::string_view value) {
  const size_t n = size();
  std::vector<uint32_t> ends(n + 1);
  for (size_t k = 0; k < n; ++k) ends[k] = end(k);
  std::string bytes(n ? std::string_view(payload(), payloadBytes()) : std::string_view());
  bytes.append(value);
  ends[n] = static_cast<uint32_t>(bytes.size());
  *this = fromParts(bytes, ends.data(), n + 1);
}

void Element::appendInteger(int32_t value) {
  char b[4];
  putInt(b, value);
  append(std::string_view(b, 4));
}

void Element::setInteger(size_t i, int32_t value) {
  char b[4];
  putInt(b, value);
  setText(i, std::string_view(b, 4));
}

void ElementBuilder::appendInteger(int32_t value) {
  char b[4];
  putInt(b, value);
  append(std::string_view(b, 4));
}

void ElementBuilder::setInteger(size_t i, int32_t value) {
  const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
  // Overwrites four bytes in place and moves no end.
  putInt(data_.data() + begin, value);
}

Element ElementBuilder::take() {
  Element e = Element::fromParts(data_, ends_.data(), ends_.size());
  data_.clear();
  ends_.clear();
  // A rare huge record should not keep its room for the rest of the program.
  if (data_.capacity() > (1u << 20)) data_.shrink_to_fit();
  if (ends_.capacity() > (1u << 16)) ends_.shrink_to_fit();
  return e;
}

}  // namespace quillon
