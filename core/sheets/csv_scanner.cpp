#include "core/sheets/csv.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/sheets/csv_detail.h"

namespace quillon {
namespace {


// The bytes of 0xC0 and above: in UTF-8, the first bytes of characters of two bytes and more.
size_t leadBytes(std::string_view bytes) {
  size_t n = 0, i = 0;
#ifdef QUILLON_CSV_SSE2
  // As signed bytes, 0xC0 to 0xFF are -64 to -1; each found adds one to its lane's sum.
  const __m128i low = _mm_set1_epi8(-65), zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  __m128i sums = zero;
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, zero));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(lead, one), zero));
  }
  alignas(16) uint64_t halves[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(halves), sums);
  n = static_cast<size_t>(halves[0] + halves[1]);
#endif
  for (; i < bytes.size(); ++i) n += static_cast<unsigned char>(bytes[i]) >= 0xC0;
  return n;
}

constexpr uint64_t below(unsigned i) { return i >= 64 ? ~uint64_t{0} : (uint64_t{1} << i) - 1; }

// The bytes' characters of two bytes and more that are whole UTF-8 sequences, and the bytes that break
// the encoding, tallied a piece at a time (a sequence may span two). None broken: the text is UTF-8. More
// whole than broken: it is UTF-8 but for some bytes; text in Windows-1251 makes such a sequence only by
// chance (a capital letter before "»"), and breaks it at nearly every letter.
class Utf8Tally {
 public:
  void feed(std::string_view piece) {
    size_t from = 0;
    if (!carry_.empty()) {
      // The sequence begun in the last piece, completed from this one's first bytes.
      const size_t head = std::min<size_t>(piece.size(), 3);
      const std::string joined = carry_ + std::string(piece.substr(0, head));
      const size_t stop = run(joined, 0, false);
      if (stop < carry_.size()) {  // still short: the piece was shorter than the sequence
        carry_ = joined.substr(stop);
        return;
      }
      from = stop - carry_.size();
      carry_.clear();
    }
    if (quick(piece.substr(from))) return;
    carry_.assign(piece.substr(run(piece, from, false)));
  }
  void finish() {
    run(carry_, 0, true);
    carry_.clear();
  }
  size_t whole = 0, broken = 0;

 private:
  // A piece that is UTF-8 up to a sequence its end cuts short, checked at once: its characters of two
  // bytes and more are its lead bytes. False for any other, which is looked at byte by byte.
  bool quick(std::string_view piece) {
    size_t cut = piece.size();
    for (size_t back = 1; back <= std::min<size_t>(3, piece.size()); ++back) {
      const unsigned char b = static_cast<unsigned char>(piece[piece.size() - back]);
      if (b < 0x80) break;
      if (b >= 0xC0) {
        const size_t len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (len > back) cut = piece.size() - back;
        break;
      }
    }
    if (!simdjson::validate_utf8(piece.data(), cut)) return false;
    whole += leadBytes(piece.substr(0, cut));
    carry_.assign(piece.substr(cut));
    return true;
  }
  // From `i` on; where the text may go on, stops before a sequence it cuts short and returns where.
  size_t run(std::string_view bytes, size_t i, bool last) {
    while (i < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b < 0x80) {
        ++i;
        continue;
      }
      const size_t len = b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
      if (len && i + len > bytes.size() && !last) return i;
      if (len && i + len <= bytes.size() && simdjson::validate_utf8(bytes.data() + i, len)) {
        ++whole;
        i += len;
      } else {
        ++broken;
        ++i;
      }
    }
    return i;
  }
  std::string carry_;
};

// The first pass over a CSV text: its start (a byte-order mark), its separator as detectSeparator finds
// it, its rows as the reader cuts them, and its encoding as readCsv judges it.
class Scanner {
 public:
  void feed(std::string_view piece) {
    if (!started_) {
      const size_t k = std::min(piece.size(), 3 - head_.size());
      head_.append(piece.substr(0, k));
      piece.remove_prefix(k);
      if (head_.size() < 3) return;
      start();
    }
    body(piece);
  }

  CsvScan finish() {
    if (!started_) start();
    lineEnd();
    CsvScan out;
    out.utf16 = utf16_;
    out.bom = bom_;
    out.info.separator = separator_;
    if (!bom_) {
      tally_.finish();
      if (tally_.broken) {
        out.mixed = tally_.whole > tally_.broken;
        if (!out.mixed) out.info.encoding = CsvEncoding::Windows1251;
      }
    }
    out.elementRows = rows_ ? rows_ - 1 : 0;
    return out;
  }

 private:
  void start() {
    started_ = true;
    const std::string_view head = head_;
    utf16_ = head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
    bom_ = head == "\xEF\xBB\xBF";
    body(bom_ ? std::string_view() : head);
  }

  void body(std::string_view piece) {
    if (!bom_) tally_.feed(piece);
    cut(piece);
  }

  void cut(std::string_view piece) {
    if (known_) {
      // 64 bytes at a time: a line end within quotes is a character of its cell, and a line whose
      // characters are all the separator holds no cells.
      alignas(16) char block[64];
      for (size_t at = 0; at < piece.size(); at += 64) {
        const size_t n = std::min<size_t>(64, piece.size() - at);
        const char* p = piece.data() + at;
        if (n < 64) {
          std::memcpy(block, p, n);
          std::memset(block + n, 0, 64 - n);
          p = block;
        }
        const LineMasks m = lineMasks(p, separator_);
        const uint64_t valid = below(static_cast<unsigned>(n));
        const uint64_t inside = prefixXor(m.quotes & valid) ^ (quoted_ ? ~uint64_t{0} : 0);
        uint64_t ends = m.ends & ~inside & valid;
        const uint64_t chars = valid & ~ends, cells = chars & ~m.separators;
        unsigned from = 0;
        for (; ends; ends &= ends - 1) {
          const unsigned i = static_cast<unsigned>(std::countr_zero(ends));
          const uint64_t line = below(i) & ~below(from);
          filled_ = filled_ || (chars & line);
          cells_ = cells_ || (cells & line);
          lineEnd();
          from = i + 1;
        }
        filled_ = filled_ || (chars & ~below(from));
        cells_ = cells_ || (cells & ~below(from));
        quoted_ = inside >> 63;
      }
      return;
    }
    for (size_t i = 0; i < piece.size(); ++i) {
      const char c = piece[i];
      if (c == '"') quoted_ = !quoted_;
      if (!quoted_ && (c == '\n' || c == '\r')) {
        lineEnd();
        cut(piece.substr(i + 1));
        return;
      }
      filled_ = true;
      notComma_ = notComma_ || c != ',';
      notSemicolon_ = notSemicolon_ || c != ';';
      notTab_ = notTab_ || c != '\t';
      if (quoted_) continue;
      comma_ += c == ',';
      semicolon_ += c == ';';
      tab_ += c == '\t';
    }
  }

  // As the reader cuts rows: a line end outside quotes ends one (CRLF, LF or CR), a line with nothing on
  // it is none, and the first row is the header. A row of empty cells counts only between others.
  void lineEnd() {
    if (!known_) {
      // The header line has ended: its separator is the one detectSeparator gives.
      known_ = true;
      separator_ = comma_ >= semicolon_ && comma_ >= tab_ ? ',' : semicolon_ >= tab_ ? ';' : '\t';
      cells_ = separator_ == ',' ? notComma_ : separator_ == ';' ? notSemicolon_ : notTab_;
    }
    if (cells_) {
      rows_ += 1 + (rows_ ? pending_ : 0);
      pending_ = 0;
    } else if (filled_) {
      ++pending_;
    }
    filled_ = cells_ = false;
  }

  std::string head_;
  bool started_ = false, utf16_ = false, bom_ = false;
  Utf8Tally tally_;
  bool known_ = false;  // the separator: once the first line has ended
  char separator_ = ',';
  size_t comma_ = 0, semicolon_ = 0, tab_ = 0;
  bool notComma_ = false, notSemicolon_ = false, notTab_ = false;
  bool quoted_ = false, filled_ = false, cells_ = false;
  size_t rows_ = 0, pending_ = 0;
};

}  // namespace

CsvScan scanCsv(const TextPieces& text) {
  Scanner scanner;
  text([&](std::string_view piece) { scanner.feed(piece); });
  return scanner.finish();
}

}  // namespace quillon
