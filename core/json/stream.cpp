#include "core/json/stream.h"

#include <simdjson.h>

#include "core/archive/codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLON_SCAN_BLOCKS 1
#endif

namespace quillon::json {
namespace {

namespace od = simdjson::ondemand;

constexpr int kMaxDepth = 64;

constexpr std::array<bool, 256> stops(std::string_view bytes) {
  std::array<bool, 256> t{};
  for (char c : bytes) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr auto kStringStops = stops("\"\\");
constexpr auto kStructureStops = stops("\"{}[]");
constexpr size_t kChunk = 1 << 20;
constexpr size_t kShortText = 1 << 16;

// The high bit of each byte of `v` that is zero; the lowest one set is exact (those above may not be).
constexpr uint64_t zeroBytes(uint64_t v) {
  constexpr uint64_t ones = 0x0101010101010101u;
  return (v - ones) & ~v & (ones << 7);
}
constexpr uint64_t eachByte(unsigned char c) { return 0x0101010101010101u * c; }

// The first byte in [p, end) that `stops` holds (the string's or the structure's), or end. Eight bytes
// are looked at together where the machine's order allows: runs of plain bytes are mostly short keys
// and indents.
const char* skipPlain(const char* p, const char* end, bool inString) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      uint64_t x;
      std::memcpy(&x, p, 8);
      uint64_t hit = zeroBytes(x ^ eachByte('"'));
      if (inString) {
        hit |= zeroBytes(x ^ eachByte('\\'));
      } else {
        // '[' and ']' differ from '{' and '}' in the 0x20 bit only, and no other byte becomes either.
        const uint64_t folded = x | eachByte(0x20);
        hit |= zeroBytes(folded ^ eachByte('{')) | zeroBytes(folded ^ eachByte('}'));
      }
      if (hit) return p + std::countr_zero(hit) / 8;
    }
  }
  const bool* table = inString ? kStringStops.data() : kStructureStops.data();
  while (p < end && !table[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// Bit i set where the i-th of 64 bytes is a quote, a backslash, an opening or a closing bracket.
struct BlockMasks {
  uint64_t quotes = 0, backslashes = 0, opens = 0, closes = 0;
};

#ifdef QUILLON_SCAN_BLOCKS
constexpr bool kScanBlocks = true;
BlockMasks blockMasks(const char* p) {
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'), fold = _mm_set1_epi8(0x20);
  BlockMasks m;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i folded = _mm_or_si128(v, fold);  // '[' and ']' become '{' and '}', as in skipPlain
    const auto bits = [i](__m128i equal) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(equal))) << (16 * i);
    };
    m.quotes |= bits(_mm_cmpeq_epi8(v, quote));
    m.backslashes |= bits(_mm_cmpeq_epi8(v, backslash));
    m.opens |= bits(_mm_cmpeq_epi8(folded, open));
    m.closes |= bits(_mm_cmpeq_epi8(folded, close));
  }
  return m;
}
#else
constexpr bool kScanBlocks = false;
BlockMasks blockMasks(const char*) { return {}; }
#endif

// Bit i is the parity of the bits up to i: within a block without escapes, set from an opening quote
// up to its closing one, that one excluded.
constexpr uint64_t prefixXor(uint64_t x) {
  for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}


[[noreturn]] void fail(const std::string& what, uint64_t offset) {
  throw Error("JSON: " + what + " at offset " + std::to_string(offset));
}

// simdjson names no position inside a value: the message points at the value's start.
[[noreturn]] void failIn(const std::string& what, uint64_t offset) {
  throw Error("JSON: " + what + " in the value at offset " + std::to_string(offset));
}

std::string reason(simdjson::error_code e) {
  switch (e) {
    case simdjson::UTF8_ERROR: return "invalid UTF-8";
    case simdjson::STRING_ERROR: return "bad string (a lone surrogate or a bad escape)";
    case simdjson::UNESCAPED_CHARS: return "control character in a string";
    case simdjson::UNCLOSED_STRING: return "unterminated string";
    case simdjson::NUMBER_ERROR: return "bad number";
    case simdjson::NUMBER_OUT_OF_RANGE: return "number out of range";
    case simdjson::DEPTH_ERROR: return "nesting too deep";
    case simdjson::TAPE_ERROR: return "bad structure (a missing or extra comma, colon, bracket or key)";
    case simdjson::INCORRECT_TYPE:
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR: return "unexpected character";
    default: return simdjson::error_message(e);
  }
}

// Turns one value, parsed from a padded copy of its text, into a Value. `offset` is where the text
// starts in the document, for messages.
class Converter {
 public:
  explicit Converter(uint64_t offset) : offset_(offset) {}

  template <class T>
  T get(simdjson::simdjson_result<T> r) const {
    T v;
    if (const auto e = std::move(r).get(v)) failIn(reason(e), offset_);
    return v;
  }

  Value value(od::value v, int depth) {
    if (depth > kMaxDepth) failIn("nesting too deep", offset_);
    switch (get(v.type())) {
      case od::json_type::object: {
        Object o;
        o.reserve(24);  // an element's fields, mostly, without regrowing
        for (auto field : get(v.get_object())) {
          auto f = get(std::move(field));
          std::string key(get(f.unescaped_key()));
          o.emplace_back(std::move(key), value(f.value(), depth + 1));
        }
        refuseDuplicates(o);
        return Value(std::move(o));
      }
      case od::json_type::array: {
        Array a;
        for (auto item : get(v.get_array())) a.push_back(value(get(std::move(item)), depth + 1));
        return Value(std::move(a));
      }
      case od::json_type::string: return Value(std::string(get(v.get_string())));
      case od::json_type::number: return number(v);
      case od::json_type::boolean: return Value(get(v.get_bool()));
      case od::json_type::null:
        if (!get(v.is_null())) failIn("unexpected character", offset_);
        return Value();
    }
    failIn("unexpected character", offset_);
  }

  // A document that is one value; scalars at the root are read through the document itself.
  Value document(od::document& doc, int depth) {
    const auto type = get(doc.type());
    Value v;
    if (type == od::json_type::object || type == od::json_type::array) {
      v = value(get(doc.get_value()), depth);
    } else if (type == od::json_type::string) {
      v = Value(std::string(get(doc.get_string())));
    } else if (type == od::json_type::number) {
      v = number(doc);
    } else if (type == od::json_type::boolean) {
      v = Value(get(doc.get_bool()));
    } else if (!get(doc.is_null())) {
      failIn("unexpected character", offset_);
    }
    return v;
  }

 private:
  template <class V>
  Value number(V& v) {
    if (get(v.get_number_type()) == od::number_type::floating_point_number) failIn("numbers must be integers", offset_);
    int64_t i;
    if (v.get_int64().get(i)) failIn("number out of range", offset_);
    return Value(i);
  }

  void refuseDuplicates(const Object& o) {
    if (o.size() < 2) return;
    // Sorted by a hash first: keys are compared byte by byte only when their hashes meet.
    keys_.clear();
    for (const auto& [k, _] : o) keys_.emplace_back(std::hash<std::string_view>{}(k), k);
    std::sort(keys_.begin(), keys_.end());
    const auto twice = std::adjacent_find(keys_.begin(), keys_.end());
    if (twice != keys_.end()) failIn("key \"" + printable(twice->second) + "\" appears twice", offset_);
  }

  uint64_t offset_;
  std::vector<std::pair<size_t, std::string_view>> keys_;
};

}  // namespace

// One parser, reused for every value of a document.
class ValueParser {
 public:
  // Values nest no deeper than the scanner lets them, so the parser's depth arrays need not be its default
  // thousand levels; a failure here leaves the parser to allocate on its first document as usual.
  ValueParser() {
    [[maybe_unused]] const simdjson::error_code e = parser_.allocate(4096, kMaxDepth + 2);
  }
  od::parser& raw() { return parser_; }
  // `text` lies in a Scanner's window, which keeps simdjson's padding readable after it.
  Value parse(std::string_view text, uint64_t offset, int depth) {
    od::document doc;
    if (const auto e = parser_.iterate(text.data(), text.size(), text.size() + simdjson::SIMDJSON_PADDING).get(doc))
      failIn(reason(e), offset);
    Converter c(offset);
    try {
      return c.document(doc, depth);
    } catch (const simdjson::simdjson_error& e) {
      failIn(reason(e.error()), offset);
    }
  }

 private:
  od::parser parser_;
};

namespace {

// The document's text as a window over the source: bytes before the current value are dropped as the
// walk moves on, so only the value being read is held.
class Scanner {
 public:
  explicit Scanner(TextSource& source, size_t firstChunk = 4096) : source_(source), chunk_(firstChunk) {}

  uint64_t offset() const { return base_ + pos_; }
  int peek() {
    if (pos_ == len_ && !more()) return -1;
    return static_cast<unsigned char>(buf_[pos_]);
  }
  void skipSpace() {
    for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek()) ++pos_;
  }
  void expect(char c, const char* what) {
    skipSpace();
    if (peek() != c) fail(what, offset());
    ++pos_;
  }
  bool eat(char c) {
    skipSpace();
    if (peek() != c) return false;
    ++pos_;
    return true;
  }

  // The text of the value that starts here; the walk moves past it. Only the bytes that can end a value
  // are looked at one by one; simdjson checks the rest when the value is parsed.
  std::string_view value(int depth) {
    skipSpace();
    const int first = peek();
    if (first < 0) fail("unexpected end", offset());
    size_t n = 0;  // bytes of the value taken so far, from pos_
    if (first == '{' || first == '[' || first == '"') {
      int nesting = 0;
      bool inString = false, escaped = false, done = false;
      while (!done) {
        if (pos_ + n == len_ && !more()) fail(inString ? "unterminated string" : "unexpected end", offset());
        const char* p = buf_.data() + pos_ + n;
        const char* const end = buf_.data() + len_;
        const char* blocksFrom = p;  // 64-byte blocks are not tried before this
        while (p < end) {
          // Inside an object or array, 64 bytes at a time while there are no escapes to follow: only the
          // brackets outside strings are looked at one by one.
          if (kScanBlocks && nesting > 0 && !escaped && p >= blocksFrom && end - p >= 64) {
            const BlockMasks m = blockMasks(p);
            if (m.backslashes) {
              blocksFrom = p + 64;
            } else {
              const uint64_t inside = prefixXor(m.quotes) ^ (inString ? ~uint64_t{0} : 0);
              uint64_t brackets = (m.opens | m.closes) & ~inside;
              for (; brackets && !done; brackets &= brackets - 1) {
                const int at = std::countr_zero(brackets);
                if (m.opens >> at & 1) {
                  if (depth + ++nesting > kMaxDepth + 1) fail("nesting too deep", offset());
                } else if (--nesting == 0) {
                  p += at + 1;
                  done = true;
                }
              }
              if (done) break;
              inString = inside >> 63;
              p += 64;
              continue;
            }
          }
          if (escaped) {
            escaped = false;
            ++p;
            continue;
          }
          p = skipPlain(p, end, inString);
          if (p == end) break;
          const auto c = static_cast<unsigned char>(*p++);
          if (inString) {
            if (c == '\\') escaped = true;
            else if ((inString = false, nesting == 0)) {
              done = true;
              break;
            }
          } else if (c == '"') {
            inString = true;
          } else if (c == '{' || c == '[') {
            if (depth + ++nesting > kMaxDepth + 1) fail("nesting too deep", offset());
          } else if ((c == '}' || c == ']') && --nesting == 0) {
            done = true;
            break;
          }
        }
        n = static_cast<size_t>(p - (buf_.data() + pos_));
      }
    } else {
      for (;;) {
        if (pos_ + n == len_ && !more()) break;
        const int c = static_cast<unsigned char>(buf_[pos_ + n]);
        if (std::strchr(" \t\r\n,:]}[{\"", c) && c != 0) break;
        ++n;
      }
      if (n == 0) fail("unexpected character", offset());
    }
    const std::string_view text(buf_.data() + pos_, n);
    pos_ += n;
    return text;
  }

 private:
  // Drops what was read and appends the next chunk; false at the end of the source.
  bool more() {
    if (pos_ > 0) {
      std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
      len_ -= pos_;
      base_ += pos_;
      pos_ = 0;
    }
    // Reads start small and double, so that a short document costs no megabyte window.
    if (buf_.size() < len_ + chunk_ + simdjson::SIMDJSON_PADDING) buf_.resize(len_ + chunk_ + simdjson::SIMDJSON_PADDING);
    const size_t got = source_.read(buf_.data() + len_, chunk_);
    len_ += got;
    // A short read is the end: the next call only confirms it, and needs no larger window.
    if (got == chunk_) chunk_ = std::min(chunk_ * 2, kChunk);
    return got > 0;
  }

  TextSource& source_;
  // The window's bytes are [0, len_); simdjson's padding always follows them, so values parse in place.
  std::string buf_;
  size_t chunk_ = 4096;
  size_t len_ = 0;
  size_t pos_ = 0;
  uint64_t base_ = 0;
};

// Walks the document's top-level object once; `wantMembers` parses the members, `onItem` (when set)
// parses the list's items, and the rest is stepped over.
Outline walk(TextSource& source, std::span<const std::string_view> listKeys, bool wantMembers,
             const ItemTextSink* onItem, const ListStart* onList = nullptr) {
  source.rewind();
  Scanner s(source);
  // The parser is kept from document to document (an import walks its document three times, and a new
  // parser's buffers cost a short document more than its reading), unless a value made them large.
  thread_local ValueParser kept;
  struct Trim {
    ~Trim() {
      if (kept.raw().capacity() > kShortText) kept = ValueParser();
    }
  } trim;
  ValueParser& parser = kept;
  Outline out;
  std::unordered_set<std::string> keys;  // a document of many members costs no scan of them all per key
  s.skipSpace();
  if (s.peek() != '{') fail("the document must be an object", s.offset());
  s.expect('{', "expected '{'");
  if (!s.eat('}')) {
    do {
      s.skipSpace();
      if (s.peek() != '"') fail("expected a key", s.offset());
      const uint64_t keyAt = s.offset();
      const Value keyValue = parser.parse(s.value(1), keyAt, 1);
      std::string key = keyValue.str();
      if (!keys.insert(key).second) fail("key \"" + printable(key) + "\" appears twice", keyAt);
      s.expect(':', "expected ':'");
      if (!out.hasList && std::find(listKeys.begin(), listKeys.end(), key) != listKeys.end()) {
        out.listKey = key;
        s.skipSpace();
        if (s.peek() != '[') fail("\"" + printable(key) + "\" must be an array", s.offset());
        s.expect('[', "expected '['");
        out.hasList = true;
        ItemTextSink started;
        if (onList && *onList && !onItem) {
          started = (*onList)(out.members, key);
          if (started) onItem = &started;
        }
        if (!s.eat(']')) {
          do {
            s.skipSpace();
            const uint64_t at = s.offset();
            const std::string_view text = s.value(2);
            if (onItem) (*onItem)(Item(parser, text, at), out.listSize);
            ++out.listSize;
          } while (s.eat(','));
          s.expect(']', "expected ',' or ']'");
        }
        if (onItem == &started) onItem = nullptr;
      } else {
        s.skipSpace();
        const uint64_t at = s.offset();
        const std::string_view text = s.value(1);
        if (wantMembers) out.members.emplace_back(std::move(key), parser.parse(text, at, 1));
      }
    } while (s.eat(','));
    s.expect('}', "expected ',' or '}'");
  }
  s.skipSpace();
  if (s.peek() >= 0) fail("unexpected text after the document", s.offset());
  return out;
}

}  // namespace

size_t StringSource::read(char* buffer, size_t capacity) {
  const size_t n = std::min(capacity, text_.size() - pos_);
  std::memcpy(buffer, text_.data() + pos_, n);
  pos_ += n;
  return n;
}

Outline readOutline(TextSource& source, std::span<const std::string_view> listKeys, const ListStart& onList) {
  return walk(source, listKeys, true, nullptr, &onList);
}

void readItemTexts(TextSource& source, std::span<const std::string_view> listKeys, const ItemTextSink& onItem) {
  walk(source, listKeys, false, &onItem);
}

void readItems(TextSource& source, std::span<const std::string_view> listKeys, const ItemSink& onItem) {
  readItemTexts(source, listKeys, [&](const Item& item, size_t i) { onItem(item.value(), i); });
}

Value Item::value() const { return parser_.parse(text_, offset_, 2); }

bool Item::flat(std::span<const std::string_view> keys, std::span<FlatMember> members) const {
  // The same calls as Converter's, so that whatever it would refuse fails here too, and is left to it.
  if (keys.size() > 64) return false;
  od::document doc;
  if (parser_.raw().iterate(text_.data(), text_.size(), text_.size() + simdjson::SIMDJSON_PADDING).get(doc))
    return false;
  od::object object;
  if (doc.get_object().get(object)) return false;
  uint64_t seen = 0;
  size_t next = 0;  // where the key is looked for first: members mostly come in the order of `keys`
  for (auto field : object) {
    od::field f;
    if (std::move(field).get(f)) return false;
    // A key written with an escape matches none, and is left to Converter.
    const od::raw_json_string key = f.key();
    size_t i = next, tried = 0;
    for (; tried < keys.size() && !key.unsafe_is_equal(keys[i]); ++tried) i = i + 1 == keys.size() ? 0 : i + 1;
    if (tried == keys.size() || (seen >> i & 1)) return false;
    next = i + 1 == keys.size() ? 0 : i + 1;
    seen |= uint64_t{1} << i;
    od::value v = f.value();
    od::json_type type;
    if (v.type().get(type)) return false;
    FlatMember& m = members[i];
    if (type == od::json_type::string) {
      m.isInt = false;
      // Printable ASCII up to the closing quote is its own text in UTF-8 and Windows-1251 at once: taken
      // where it lies, with no copy.
      const std::string_view token = v.raw_json_token();
      const char* const from = token.data() + 1;
      const char* q = from;
      while (static_cast<unsigned char>(*q - 0x20) < 0x60 && *q != '"' && *q != '\\') ++q;
      m.ascii = *q == '"';
      if (m.ascii) {
        od::raw_json_string raw;
        if (v.get_raw_json_string().get(raw)) return false;
        m.text = std::string_view(from, static_cast<size_t>(q - from));
      } else if (v.get_string().get(m.text)) {
        return false;
      }
    } else if (type == od::json_type::number) {
      od::number_type n;
      if (v.get_number_type().get(n) || n == od::number_type::floating_point_number) return false;
      m.isInt = true;
      if (v.get_int64().get(m.integer)) return false;
    } else {
      return false;
    }
  }
  return seen == (keys.size() == 64 ? ~uint64_t{0} : (uint64_t{1} << keys.size()) - 1);
}

Value parse(std::string_view text) {
  StringSource source(text);
  // A text in memory is read in one piece, so that the many short ones (CSV cells) cost no 4 KiB window.
  Scanner s(source, std::clamp<size_t>(text.size(), 1, kChunk));
  s.skipSpace();
  // A short text's parser is kept between calls, so that its buffers are allocated once, not per cell;
  // a long one's goes with its buffers.
  thread_local ValueParser shortTexts;
  std::optional<ValueParser> own;
  ValueParser& parser = text.size() <= kShortText ? shortTexts : own.emplace();
  // Parsed before looking further: the scanner's window moves on.
  Value v = parser.parse(s.value(0), 0, 0);
  s.skipSpace();
  if (s.peek() >= 0) fail("unexpected text after the document", s.offset());
  return v;
}

}  // namespace quillon::json
