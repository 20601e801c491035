#include "core/archive/archive.h"

#include "core/archive/codec.h"

namespace quillon {

ArchiveError::ArchiveError(Kind kind)
    : std::runtime_error(kind == Kind::EndOfFile ? "Attempted to access %1 past its end."
                                                 : "An unknown error occurred while accessing %1."),
      kind_(kind) {}

std::string ArchiveError::message(const std::string& fileName) const {
  std::string text = what();
  const auto at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, fileName.empty() ? "an unnamed file" : fileName);
  return text;
}

std::string_view ArchiveReader::take(uint64_t count) {
  if (count > remaining()) throw ArchiveError(ArchiveError::Kind::EndOfFile);
  const auto part = data_.substr(pos_, count);
  pos_ += count;
  return part;
}

uint64_t ArchiveReader::readUnsigned(int width) {
  const auto raw = take(width);
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(raw[i]);
  return v;
}

int32_t ArchiveReader::readIntSlow() { return static_cast<int32_t>(static_cast<uint32_t>(readUnsigned(4))); }

std::string ArchiveReader::readString() {
  std::string scratch;
  const std::string_view text = readText(scratch);
  return text.data() == scratch.data() ? std::move(scratch) : std::string(text);
}

std::string_view ArchiveReader::readTextSlow(std::string& scratch) {
  bool wide = false;
  uint64_t length = readUnsigned(1);
  if (length == 0xFF) {
    length = readUnsigned(2);
    if (length == 0xFFFE) {
      wide = true;
      length = readUnsigned(1);
      if (length == 0xFF) length = readUnsigned(2);
    }
    if (length == 0xFFFF) {
      length = readUnsigned(4);
      if (length == 0xFFFFFFFF) {
        length = readUnsigned(8);
        if (length > 2147483647u) throw ArchiveError(ArchiveError::Kind::Generic);
      }
    }
  }
  if (wide) {
    if (length > remaining() / 2) throw ArchiveError(ArchiveError::Kind::EndOfFile);
    scratch = utf16leToCp1251(take(length * 2));
    return scratch;
  }
  return take(length);
}

void ArchiveWriter::writeInt(int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out_ += static_cast<char>((u >> (8 * i)) & 0xFF);
}

void ArchiveWriter::writeString(std::string_view text) {
  const uint64_t n = text.size();
  auto put = [this](uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  if (n < 255) {
    put(n, 1);
  } else if (n < 0xFFFE) {
    put(0xFF, 1);
    put(n, 2);
  } else {
    put(0xFF, 1);
    put(0xFFFF, 2);
    put(n, 4);
  }
  out_.append(text);
}

}  // namespace quillon
