#pragma once
// The two value encodings of every file: 32-bit little-endian integers and length-prefixed strings.
#include <cstdint>
#include <span>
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
  // Steps over values as readInt (where `integers` holds true) and readText would, in that order: a flat
  // record, its place kept in a register rather than in the reader from value to value.
  void skipFields(std::span<const uint8_t> integers);
  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  // The texts read so far whose length the file spells in a longer form than ArchiveWriter does, or whose
  // characters are 16-bit: while it stays the same, the bytes read are what writing the values back gives.
  size_t respelled() const { return respelled_; }

 private:
  int32_t readIntSlow();
  std::string_view readTextSlow(std::string& scratch);
  uint64_t readUnsigned(int width);
  std::string_view take(uint64_t count);

  std::string_view data_;
  size_t pos_ = 0;
  size_t respelled_ = 0;
};

class ArchiveWriter {
 public:
  void writeInt(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    const char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
    out_.append(b, 4);
  }
  void writeString(std::string_view text) {
    // Inline for the short texts of every record; a longer length goes the long way.
    if (text.size() >= 255) return writeLongString(text);
    out_.push_back(static_cast<char>(text.size()));
    out_.append(text.data(), text.size());
  }
  void append(std::string_view raw) { out_.append(raw); }  // bytes already encoded
  const std::string& bytes() const { return out_; }
  std::string take() { return std::move(out_); }
  void reserve(size_t n) { out_.reserve(n); }
  void clear() { out_.clear(); }

 private:
  void writeLongString(std::string_view text);
  std::string out_;
};

}  // namespace quillon
