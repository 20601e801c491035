/*
 * Converts text between Windows-1251, UTF-8 and UTF-16, folds its case and escapes it for display.
 * kHigh gives the characters of bytes 0x80 to 0xFF, and the lookup tables for both directions are
 * computed from it at compile time, so they cannot disagree. The UTF-8 conversions copy the
 * leading ASCII run whole and look up the rest. Strict and lossy conversion to the code page share
 * one routine, which differs only in what it does with a character it cannot map. refusedText goes
 * over a refused text again to find the reason.
 */
#include "core/archive/codec.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quillon {
namespace {

// The position is the byte: entry k belongs to byte 0x80 + k, so entry 64, U+0410, is byte 0xC0.
// Moving an entry changes both directions at once.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// The reverse of kHigh, for a lookup: every character of the upper half lies in U+0080..U+07FF or
// U+2000..U+21FF. 0 marks a character the code page lacks.
struct FromUnicode {
  std::array<unsigned char, 0x800> low{};
  std::array<unsigned char, 0x200> punctuation{};
};

constexpr FromUnicode makeFromUnicode() {
  FromUnicode t;
  for (size_t k = 0; k < kHigh.size(); ++k) {
    const char32_t cp = kHigh[k];
    const auto b = static_cast<unsigned char>(0x80 + k);
    if (cp < 0x800) t.low[cp] = b;
    else t.punctuation[cp - 0x2000] = b;  // a character outside both ranges fails to compile here
  }
  return t;
}

constexpr FromUnicode kFromUnicode = makeFromUnicode();

// Each byte's UTF-8 form, packed in memory order so that one 4-byte copy writes it; `size` bytes count.
struct Utf8Form {
  uint32_t packed;
  uint32_t size;
};

constexpr std::array<Utf8Form, 256> makeToUtf8() {
  std::array<Utf8Form, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    const char32_t cp = b < 0x80 ? b : kHigh[b - 0x80];
    unsigned char u[3] = {};
    uint32_t n;
    if (cp < 0x80) {
      u[0] = static_cast<unsigned char>(cp);
      n = 1;
    } else if (cp < 0x800) {
      u[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      u[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      n = 2;
    } else {
      u[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      u[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      u[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      n = 3;
    }
    // Byte 0xC0 is U+0410, in UTF-8 D0 90. On a little-endian machine that packs to 0x90D0, which
    // a memory copy lays down as D0 90 followed by two zeros.
    const uint32_t packed = std::endian::native == std::endian::little
                                ? u[0] | (u[1] << 8) | (u[2] << 16)
                                : (u[0] << 24) | (u[1] << 16) | (u[2] << 8);
    t[b] = {packed, n};
  }
  return t;
}

constexpr std::array<Utf8Form, 256> kToUtf8 = makeToUtf8();

// The length of the ASCII run at the start, eight bytes at a time.
size_t asciiPrefix(const char* s, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    // A top bit set in one of the eight bytes ends the word loop. The byte loop below then finds
    // the exact place, and also covers a tail shorter than eight bytes.
    if (w & 0x8080808080808080u) break;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Decodes one code point; nothing on a malformed sequence.
std::optional<char32_t> nextUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra;
  char32_t cp;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  // The last continuation byte sits at i + extra and must lie inside the text. i moves only on
  // success, so after a failure the caller has to step forward itself.
  if (i + extra >= s.size()) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // The smallest value for each length rules out overlong forms: C0 80 decodes to 0, below 0x80,
  // and is refused. Surrogates are not characters in UTF-8.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += extra + 1;
  return cp;
}

}  // namespace

std::optional<unsigned char> unicodeToCp1251(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  unsigned char b = 0;
  // From U+0800 to U+1FFF the unsigned subtraction below wraps to a huge number and fails the size
  // test, so neither table is read out of range.
  if (cp < 0x800) b = kFromUnicode.low[cp];
  else if (cp - 0x2000 < kFromUnicode.punctuation.size()) b = kFromUnicode.punctuation[cp - 0x2000];
  // No upper-half character has byte 0, so 0 can mark a gap. U+0000 itself has already returned
  // above.
  if (b == 0) return std::nullopt;
  return b;
}

void appendCp1251AsUtf8(std::string& out, std::string_view bytes) {
  const size_t ascii = asciiPrefix(bytes.data(), bytes.size());
  out.append(bytes.data(), ascii);
  bytes.remove_prefix(ascii);
  if (bytes.empty()) return;
  const size_t at = out.size();
  out.resize(at + 3 * bytes.size() + 1);  // one spare byte for the last 4-byte copy
  char* p = out.data() + at;
  for (const char c : bytes) {
    const Utf8Form& u = kToUtf8[static_cast<unsigned char>(c)];
    // Four bytes are written each time but p advances only by the real length, so the next copy
    // overwrites the surplus and the final resize drops the last of it.
    std::memcpy(p, &u.packed, 4);
    p += u.size;
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

std::string cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  appendCp1251AsUtf8(out, bytes);
  return out;
}

namespace {

// UTF-8 to the code page into `out`; a character the page lacks, or a malformed sequence, becomes '?' when
// `lossy`, else ends the conversion with false and `out` as it was.
bool appendUtf8AsCp1251(std::string& out, std::string_view utf8, bool lossy) {
  const size_t at = out.size();
  const size_t ascii = asciiPrefix(utf8.data(), utf8.size());
  out.append(utf8.data(), ascii);
  if (ascii == utf8.size()) return true;
  out.resize(at + utf8.size());  // never more bytes than the UTF-8 had
  char* p = out.data() + at + ascii;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  // Also takes back the ASCII run already appended, so a caller building one buffer finds it
  // unchanged after a refusal.
  auto refuse = [&] {
    out.resize(at);
    return false;
  };
  for (size_t i = ascii; i < n;) {
    const unsigned char b0 = s[i];
    if (b0 < 0x80) {
      *p++ = static_cast<char>(b0);
      ++i;
      continue;
    }
    unsigned char b = 0;
    // Lead bytes C0 and C1 could only begin overlong forms, so they are left to nextUtf8, which
    // refuses them. D0 90 gives index 0x410 and so byte 0xC0.
    if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      // Two bytes: every Cyrillic letter, and most of the page.
      b = kFromUnicode.low[((b0 & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu)];
      i += 2;
    } else if (const auto cp = nextUtf8(utf8, i)) {
      // 0 can stand for a missing character here because ASCII, NUL included, was handled above.
      b = unicodeToCp1251(*cp).value_or(0);
    } else {
      if (!lossy) return refuse();
      // One byte is skipped, not a whole sequence, so a cut-off E2 82 at the end becomes two
      // question marks, while a valid character right after a bad byte is still read.
      ++i;
    }
    if (b == 0 && !lossy) return refuse();
    *p++ = b ? static_cast<char>(b) : '?';
  }
  out.resize(static_cast<size_t>(p - out.data()));
  return true;
}

}  // namespace

bool appendUtf8AsCp1251(std::string& out, std::string_view utf8) { return appendUtf8AsCp1251(out, utf8, false); }

std::optional<std::string> utf8ToCp1251(std::string_view utf8) {
  std::string out;
  if (!appendUtf8AsCp1251(out, utf8, false)) return std::nullopt;
  return out;
}

std::optional<std::string> incomingText(std::string_view utf8) {
  std::string out;
  if (!appendIncomingText(out, utf8)) return std::nullopt;
  return out;
}

bool appendIncomingText(std::string& out, std::string_view utf8) { return appendUtf8AsCp1251(out, utf8); }

std::string refusedText(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte alone, without validation. This pass looks for a
    // character to name and leaves malformed bytes to the closing message.
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (!unicodeToCp1251(cp)) {
      char code[16];
      // At most 21 bits are gathered, six hex digits, so the text fits the buffer. U+20BD, for
      // instance, is printed as U+20BD, and smaller values are padded to four digits.
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      return "символ «" + std::string(s.substr(i, len)) + "» (" + code +
             ") не входит в кодировку Windows-1251, в которой хранятся тексты";
    }
    i += len;
  }
  // Each decoded character had a byte, so for a text that was refused the cause must be its
  // encoding.
  return "в тексте неверная последовательность байтов UTF-8";
}

std::string utf8ToCp1251Lossy(std::string_view utf8) {
  std::string out;
  appendUtf8AsCp1251(out, utf8, true);
  return out;
}

std::string utf16leToCp1251(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  // An odd last byte is ignored. The low byte comes first: 10 04 is U+0410 and becomes 0xC0.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    // A surrogate half has no place in an 8-bit code page, alone or paired.
    const auto b = (unit >= 0xD800 && unit <= 0xDFFF) ? std::nullopt : unicodeToCp1251(unit);
    // The optional is tested, not its value, so a NUL character stays a zero byte and does not
    // turn into '?'.
    out += b ? static_cast<char>(*b) : '?';
  }
  return out;
}

unsigned char cp1251Upper(unsigned char b) {
  if (b >= 'a' && b <= 'z') return b - 0x20;
  // From 0xE0 up the small letters stand 0x20 above their capitals, as in ASCII. The pairs between
  // 0x80 and 0xBF have no common distance (0x90 to 0x80, 0x83 to 0x81), hence the switch.
  if (b >= 0xE0) return b - 0x20;
  switch (b) {
    case 0x90: return 0x80;
    case 0x83: return 0x81;
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9D: return 0x8D;
    case 0x9E: return 0x8E;
    case 0x9F: return 0x8F;
    case 0xA2: return 0xA1;
    case 0xBC: return 0xA3;
    case 0xB4: return 0xA5;
    case 0xB8: return 0xA8;
    case 0xBA: return 0xAA;
    case 0xBF: return 0xAF;
    case 0xB3: return 0xB2;
    case 0xBE: return 0xBD;
    default: return b;
  }
}

std::string cp1251Upper(std::string_view bytes) {
  std::string out(bytes);
  for (auto& c : out) c = static_cast<char>(cp1251Upper(static_cast<unsigned char>(c)));
  return out;
}

namespace {
void appendPrintable(std::string& out, std::string_view s, bool quoting) {
  static const char* hex = "0123456789abcdef";
  auto escape = [&](char kind, unsigned v, int digits) {
    out += '\\';
    out += kind;
    for (int d = digits - 1; d >= 0; --d) out += hex[(v >> (4 * d)) & 15];
  };
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c == '\t') out += "\\t";
      else if (c < 0x20 || c == 0x7F) escape('u', c, 4);
      else if (quoting && (c == '"' || c == '\\')) (out += '\\') += static_cast<char>(c);
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed sequence passes, but for the C1 controls (U+0080 to U+009F).
    const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? (c <= 0xEF ? 3 : 0) : c >= 0xC2 ? 2 : 0;
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      // Only the offending byte is escaped and the scan resumes at the next one: D0 41 comes out
      // as \xd0A.
      escape('x', c, 2);
      ++i;
      continue;
    }
    if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) escape('u', static_cast<unsigned char>(s[i + 1]), 4);
    else out.append(s.substr(i, n));
    i += n;
  }
}
}  // namespace

std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Without quoting a backslash stays single, so a line end and a literal backslash followed by n
  // look alike in the result. Use quotedPrintable where they must differ.
  appendPrintable(out, s, false);
  return out;
}

std::string quotedPrintable(std::string_view utf8) {
  std::string out = "\"";
  appendPrintable(out, utf8, true);
  return out += '"';
}

// Tries each start in turn and folds only `text`, so a small letter in `upper` can never match. An
// empty `upper` is found in any text, even an empty one.
bool containsFolded(std::string_view text, std::string_view upper) {
  if (upper.size() > text.size()) return false;
  for (size_t at = 0; at + upper.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < upper.size() && cp1251Upper(static_cast<unsigned char>(text[at + i])) ==
                                   static_cast<unsigned char>(upper[i]))
      ++i;
    if (i == upper.size()) return true;
  }
  return false;
}

}  // namespace quillon
