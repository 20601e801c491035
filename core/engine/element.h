#pragma once
// One element record: its values in file order, in a single block of exactly the size they need (a
// header, the value ends, the bytes), so that a database of hundreds of thousands of elements costs
// little more memory than its file. Build one with ElementBuilder; Element's own appends are for the
// occasional hand-made record.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class Element {
 public:
  Element() = default;
  Element(const Element& other);
  Element(Element&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  Element& operator=(const Element& other);
  Element& operator=(Element&& other) noexcept;
  ~Element() { delete[] block_; }

  size_t size() const { return block_ ? header() & kCountMask : 0; }
  size_t payloadBytes() const { return size() ? end(size() - 1) : 0; }
  std::string_view text(size_t i) const {
    const uint32_t begin = i == 0 ? 0 : end(i - 1);
    return std::string_view(payload() + begin, end(i) - begin);
  }
  // Integers are kept as their 4 file bytes.
  int32_t integer(size_t i) const;

  void append(std::string_view value);
  void appendInteger(int32_t value);
  void setText(size_t i, std::string_view value);
  void setInteger(size_t i, int32_t value);

  bool operator==(const Element& other) const;

  // An element of `count` values whose ends in `bytes` are `ends`.
  static Element fromParts(std::string_view bytes, const uint32_t* ends, size_t count);

 private:
  static constexpr uint32_t kWide = 0x80000000u;  // ends take 4 bytes each, else 2
  static constexpr uint32_t kCountMask = ~kWide;
  uint32_t header() const {
    uint32_t h;
    std::memcpy(&h, block_, 4);
    return h;
  }
  bool wide() const { return header() & kWide; }
  uint32_t end(size_t i) const {
    if (wide()) {
      uint32_t e;
      std::memcpy(&e, block_ + 4 + 4 * i, 4);
      return e;
    }
    uint16_t e;
    std::memcpy(&e, block_ + 4 + 2 * i, 2);
    return e;
  }
  const char* payload() const { return block_ + 4 + size() * (wide() ? 4 : 2); }
  size_t blockBytes() const { return block_ ? 4 + size() * (wide() ? 4 : 2) + payloadBytes() : 0; }

  char* block_ = nullptr;
};

// Collects the values of one element and hands it over at its exact size; keeps its buffers for the next.
class ElementBuilder {
 public:
  size_t size() const { return ends_.size(); }
  void append(std::string_view value) {
    data_.append(value);
    ends_.push_back(static_cast<uint32_t>(data_.size()));
  }
  void appendInteger(int32_t value);
  void setInteger(size_t i, int32_t value);  // a value appended as an integer
  Element take();
  void clear() {
    data_.clear();
    ends_.clear();
  }

 private:
  std::string data_;
  std::vector<uint32_t> ends_;
};

}  // namespace quillon
