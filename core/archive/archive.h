#pragma once
// The two value encodings of every file: 32-bit little-endian integers and length-prefixed strings.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillon {

class ArchiveError : public std::runtime_error {
 public:
  enum class Kind { EndOfFile, Generic };
  explicit ArchiveError(Kind kind);
  Kind kind() const { return kind_; }
  // The platform's wording, with %1 replaced by the file's name.
  std::string message(const std::string& fileName) const;

 private:
  Kind kind_;
};

// Reads values in sequence from a byte buffer it does not own. Every length is checked against the
// bytes that remain before anything is allocated.
class ArchiveReader {
 public:
  explicit ArchiveReader(std::string_view bytes) : data_(bytes) {}
  int32_t readInt() {
    // Inline for the walks that read millions of small values; the rest go the long way.
    if (remaining() < 4) return readIntSlow();
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += 4;
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  std::string readString();
  // The same text without a copy where the file holds it as it is: a view into the buffer, or into
  // `scratch` when it had to be converted from 16-bit characters.
  std::string_view readText(std::string& scratch) {
    if (remaining() == 0) return readTextSlow(scratch);
    const auto n = static_cast<unsigned char>(data_[pos_]);
    if (n == 0xFF || n >= remaining()) return readTextSlow(scratch);
    const std::string_view text(data_.data() + pos_ + 1, n);
    pos_ += 1 + n;
    return text;
  }
  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }

 private:
  int32_t readIntSlow();
  std::string_view readTextSlow(std::string& scratch);
  uint64_t readUnsigned(int width);
  std::string_view take(uint64_t count);

  std::string_view data_;
  size_t pos_ = 0;
};

class ArchiveWriter {
 public:
  void writeInt(int32_t value);
  void writeString(std::string_view text);
  const std::string& bytes() const { return out_; }
  std::string take() { return std::move(out_); }
  void reserve(size_t n) { out_.reserve(n); }
  void clear() { out_.clear(); }

 private:
  std::string out_;
};

}  // namespace quillon
