/*
 * Decodes and encodes the longer forms of length-prefixed strings and reports a buffer that ends
 * too soon. The reader's inline calls take a value that is short and wholly present, and hand the
 * others to the slow readers here, which get their bytes through take and its bounds check.
 * skipFields makes the same split over a flat record. Reader and writer must agree on the length
 * markers, since respelled_ counts the texts the writer would spell differently.
 */
#include "core/archive/archive.h"

#include <bit>
#include <cstring>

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

void ArchiveReader::skipFields(std::span<const uint8_t> integers) {
  const auto* data = reinterpret_cast<const unsigned char*>(data_.data());
  const size_t size = data_.size();
  size_t pos = pos_;
  std::string scratch;
  for (size_t i = 0; i < integers.size(); ++i) {
    const uint8_t integer = integers[i];
    if (std::endian::native == std::endian::little && !integer && size - pos >= 8) {
      // A run of empty texts, common in these files, is a run of zero bytes: stepped over at once rather
      // than one length after another.
      uint64_t word;
      std::memcpy(&word, data + pos, 8);
      if ((word & 0xFF) == 0) {
        // Zero bits below the first set one, over 8, give the zero bytes next in the file: 00 00
        // 00 05 gives 3. The run also stops at an integer field, whose zeros are not empty texts.
        const size_t zeros = word ? static_cast<size_t>(std::countr_zero(word)) / 8 : 8;
        size_t run = 1;
        while (run < zeros && i + run < integers.size() && !integers[i + run]) ++run;
        pos += run;
        i += run - 1;
        continue;
      }
    }
    if (integer) {
      if (size - pos >= 4) {
        pos += 4;
        continue;
      }
    } else if (pos < size) {
      const size_t n = data[pos];
      if (n != 0xFF && n < size - pos) {
        pos += 1 + n;
        continue;
      }
    }
    // The slow readers work on pos_, so the local place is stored before the call and fetched
    // after it. An integer that gets here has under four bytes left and throws.
    pos_ = pos;
    if (integer)
      readIntSlow();
    else
      readTextSlow(scratch);
    pos = pos_;
  }
  pos_ = pos;
}

std::string ArchiveReader::readString() {
  std::string scratch;
  const std::string_view text = readText(scratch);
  return text.data() == scratch.data() ? std::move(scratch) : std::string(text);
}

std::string_view ArchiveReader::readTextSlow(std::string& scratch) {
  bool wide = false;
  // The width ArchiveWriter gives this length: 1, 2 or 4 bytes after the markers.
  int width = 1;
  uint64_t length = readUnsigned(1);
  if (length == 0xFF) {
    width = 2;
    length = readUnsigned(2);
    // The length starts afresh after this marker, now counting 16-bit characters: FF FE FF 03
    // announces three of them, six bytes.
    if (length == 0xFFFE) {
      wide = true;
      length = readUnsigned(1);
      if (length == 0xFF) length = readUnsigned(2);
    }
    if (length == 0xFFFF) {
      width = 4;
      length = readUnsigned(4);
      if (length == 0xFFFFFFFF) {
        width = 8;
        length = readUnsigned(8);
        if (length > 2147483647u) throw ArchiveError(ArchiveError::Kind::Generic);
      }
    }
  }
  if (wide) {
    // Halving what remains, rather than doubling length, keeps a huge length from overflowing past
    // the check.
    if (length > remaining() / 2) throw ArchiveError(ArchiveError::Kind::EndOfFile);
    scratch = utf16leToCp1251(take(length * 2));
    ++respelled_;
    return scratch;
  }
  const std::string_view text = take(length);
  // A length of 5 spelled FF 05 00 has width 2 where the writer uses 1, so it counts as respelled.
  const int written = length < 255 ? 1 : length < 0xFFFE ? 2 : 4;
  if (width != written) ++respelled_;
  return text;
}

void ArchiveWriter::writeLongString(std::string_view text) {
  const uint64_t n = text.size();
  auto put = [this](uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(0xFF, 1);
  // 0xFFFE and 0xFFFF are markers to the reader, so lengths from 0xFFFE up need four bytes. A
  // length of 300 becomes FF 2C 01.
  if (n < 0xFFFE) {
    put(n, 2);
  } else {
    put(0xFFFF, 2);
    put(n, 4);
  }
  out_.append(text);
}

}  // namespace quillon
