#pragma once
// One element record: its values in file order, packed into a single buffer so that a database of
// hundreds of thousands of elements costs little more memory than its file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class Element {
 public:
  Element() = default;

  size_t size() const { return ends_.size(); }
  size_t payloadBytes() const { return data_.size(); }
  std::string_view text(size_t i) const {
    const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(data_).substr(begin, ends_[i] - begin);
  }
  // Integers are kept as their 4 file bytes.
  int32_t integer(size_t i) const;

  void append(std::string_view value) {
    data_.append(value);
    ends_.push_back(static_cast<uint32_t>(data_.size()));
  }
  void appendInteger(int32_t value);
  void setText(size_t i, std::string_view value);
  void setInteger(size_t i, int32_t value);

  bool operator==(const Element& other) const = default;

 private:
  std::string data_;
  std::vector<uint32_t> ends_;
};

}  // namespace quillon
