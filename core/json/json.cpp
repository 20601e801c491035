/*
 * Turns Value trees and Windows-1251 texts into JSON text, and words the messages of Error. A tree
 * goes through writeValue, which recurses and sends strings and keys to writeStringImpl.
 * Windows-1251 strings go through kPieces instead, a table filled at load with the help of that
 * same writer, so both routes escape alike. FlatObjectText prepares the fixed text around the
 * members once; its calls then copy that text in key order, with next_ as the shared position.
 */
#include "core/json/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "core/archive/codec.h"


namespace quillon::json {

// Scans in stored order, so the first of two equal keys wins. The pointer leads into this Value
// and lasts only while its object is unchanged.
const Value* Value::find(std::string_view key) const {
  if (!isObject()) return nullptr;
  for (const auto& [k, val] : object())
    if (k == key) return &val;
  return nullptr;
}

std::string inEnglish(Error::Reason reason, std::string_view field, int32_t count) {
  using R = Error::Reason;
  const std::string quoted = "\"" + std::string(field.empty() ? "item" : field) + "\"";
  switch (reason) {
    case R::Other: break;  // its words are its own
    case R::NotObject: return "must be an object";
    case R::UnknownField: return "unknown field " + quoted;
    case R::UnknownKey: return "unknown key " + quoted;
    case R::Missing: return quoted + " is missing";
    case R::NotString: return quoted + " must be a string";
    case R::NotInteger: return quoted + " must be a 32-bit integer";
    case R::NotArray: return quoted + " must be an array";
    case R::WrongSize: return quoted + " must hold " + std::to_string(count) + " values";
    case R::OutsideCp1251: return quoted + " holds a character outside Windows-1251";
    case R::TooLong: return quoted + " is too long";
    case R::TooMany: return "too many " + std::string(field);
    case R::ItemsNotObjects: return "the items of " + quoted + " must be objects";
  }
  return {};
}

// The base class is initialised before data_, so the message is built from data before the move
// empties it.
Error::Error(Data data)
    : std::runtime_error((data.place.empty() ? std::string() : data.place + ": ") +
                         (data.reason == Reason::Other ? data.text : inEnglish(data.reason, data.field, data.count))),
      data_(std::make_shared<const Data>(std::move(data))) {}

static_assert(std::is_nothrow_copy_constructible_v<Error>);

// Places grow outwards: a fault at "entry 3" passed through within("list") is at "list: entry 3".
// The message is rebuilt, and this Error stays as it was.
Error Error::within(const std::string& place) const {
  Data d = *data_;
  d.place = d.place.empty() ? place : place + ": " + d.place;
  return Error(std::move(d));
}

namespace {

void writeStringImpl(std::string& out, const std::string& s) {
  out += '"';
  size_t plain = 0;  // start of the run of bytes that need no escape
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, because a negative char would pass for a control character below 0x20; bytes from
    // 0x80 up must stay in the plain run to keep UTF-8 sequences whole.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the plain run before the escape. For a"b the quote at i = 1 flushes a, plain becomes
    // 2, and b goes out after the loop.
    out.append(s, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        }
    }
  }
  out.append(s, plain, s.size() - plain);
  out += '"';
}

void writeValue(std::string& out, const Value& value, int depth) {
  // Members sit one level deeper than the closing bracket: at depth 1 they get 4 spaces and the
  // bracket 2. The opening bracket gets none, as it follows a key or an indent already written.
  const size_t pad = 2 * static_cast<size_t>(depth + 1);
  const size_t closePad = 2 * static_cast<size_t>(depth);
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += std::to_string(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          writeStringImpl(out, x);
        } else if constexpr (std::is_same_v<T, Array>) {
          if (x.empty()) {
            out += "[]";
            return;
          }
          out += "[\n";
          for (size_t i = 0; i < x.size(); ++i) {
            out.append(pad, ' ');
            writeValue(out, x[i], depth + 1);
            out += i + 1 < x.size() ? ",\n" : "\n";
          }
          out.append(closePad, ' ');
          out += ']';
        } else {
          if (x.empty()) {
            out += "{}";
            return;
          }
          out += "{\n";
          for (size_t i = 0; i < x.size(); ++i) {
            out.append(pad, ' ');
            writeStringImpl(out, x[i].first);
            out += ": ";
            writeValue(out, x[i].second, depth + 1);
            out += i + 1 < x.size() ? ",\n" : "\n";
          }
          out.append(closePad, ' ');
          out += '}';
        }
      },
      value.v);
}

}  // namespace

std::string write(const Value& value) {
  std::string out;
  writeValue(out, value, 0);
  out += '\n';
  return out;
}

// Adds no indent before the value and no newline after it; both are left to the caller.
void append(std::string& out, const Value& value, int depth) { writeValue(out, value, depth); }

void appendString(std::string& out, const std::string& s) { writeStringImpl(out, s); }

namespace {
// What each Windows-1251 byte becomes inside a JSON string: itself, an escape, or its UTF-8 (the codec's own
// answer), taken once from the general writers so that the text is theirs byte for byte.
struct Piece {
  char bytes[6];
  uint8_t size;
  bool same;  // the byte itself
};
static_assert(sizeof(Piece::bytes) + 2 == maxCp1251StringSize(1));
std::array<Piece, 256> makePieces() {
  std::array<Piece, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    std::string s;
    if (b < 0x80) {
      writeStringImpl(s, std::string(1, c));
      // Strips the quotes the writer added: a tab comes back as four bytes, of which the middle
      // two are kept.
      s = s.substr(1, s.size() - 2);
    } else {
      s = cp1251ToUtf8(std::string_view(&c, 1));
    }
    t[b].size = static_cast<uint8_t>(std::min<size_t>(s.size(), sizeof t[b].bytes));
    std::memcpy(t[b].bytes, s.data(), t[b].size);
    t[b].same = s.size() == 1 && s[0] == c;
  }
  return t;
}
// At load, not on first use: the writers below are the inner loop of a dump. The codec's tables are
// constants, ready before this.
const std::array<Piece, 256> kPieces = makePieces();
}  // namespace

char* writeCp1251String(char* p, std::string_view cp1251) {
  const std::array<Piece, 256>& t = kPieces;
  *p++ = '"';
  for (const char c : cp1251) {
    // The whole piece is copied, its size kept: the room asked for covers the longest.
    const Piece& piece = t[static_cast<unsigned char>(c)];
    std::memcpy(p, piece.bytes, sizeof piece.bytes);
    // Advances by the real size only, so the next piece or the closing quote overwrites the
    // surplus bytes.
    p += piece.size;
  }
  *p++ = '"';
  return p;
}

void appendCp1251String(std::string& out, std::string_view cp1251) {
  const std::array<Piece, 256>& t = kPieces;
  const auto* in = reinterpret_cast<const unsigned char*>(cp1251.data());
  const size_t n = cp1251.size();
  size_t length = 0, same = 0;
  // Measures first, so that the string grows by what is needed and not by six bytes per input
  // byte. For a"b, length is 4 and same is 2.
  for (size_t i = 0; i < n; ++i) {
    length += t[in[i]].size;
    same += t[in[i]].same;
  }
  const size_t start = out.size();
  // No byte changes, so the text is appended as it is; an empty one lands here too, as "".
  if (same == n) {
    out += '"';
    out.append(cp1251);
    out += '"';
    return;
  }
  // Room for the last piece to be copied whole before the size is cut back.
  out.resize(start + length + 2 + sizeof(Piece::bytes));
  // Cuts off the spare bytes: for a"b the string grew by 4 + 2 + 6 = 12 and keeps 6.
  out.resize(static_cast<size_t>(writeCp1251String(out.data() + start, cp1251) - out.data()));
}

// The block holds the text's first 64 bytes at most, zero-filled after a shorter one, so put() can
// copy it whole.
FlatObjectText::Part FlatObjectText::part(std::string text) {
  Part p{std::move(text), {}};
  std::memcpy(p.block, p.text.data(), std::min(p.text.size(), kBlock));
  return p;
}

FlatObjectText::FlatObjectText(std::span<const char* const> keys, int depth) {
  const std::string pad(2 * static_cast<size_t>(depth + 1), ' ');
  for (size_t i = 0; i < keys.size(); ++i) {
    // The first lead carries the opening brace, later ones the comma: at depth 0 the keys a and b
    // give {, newline, two spaces, "a": and then a comma, newline, two spaces, "b": in turn.
    std::string lead = (i ? ",\n" : "{\n") + pad;
    writeStringImpl(lead, keys[i]);
    lead += ": ";
    // Built before the next line moves lead away.
    emptyMembers_.push_back(part(lead + "\"\""));
    leads_.push_back(part(std::move(lead)));
  }
  close_ = part("\n" + std::string(2 * static_cast<size_t>(depth), ' ') + "}");
  empty_ = part("{}");
  for (const auto* all : {&leads_, &emptyMembers_})
    for (const Part& p : *all) lead_ = std::max(lead_, p.text.size());
  // lead_ starts at kBlock, so room() covers a whole-block copy even when the parts are short;
  // empty_ is two bytes and cannot raise it.
  lead_ = std::max(lead_, close_.text.size());
}

// next_ indexes leads_ unchecked, so begin() must precede each object and members must not
// outnumber the keys. The longest int64_t text, -9223372036854775808, takes 20 characters, so
// kDigits leaves to_chars enough room.
char* FlatObjectText::integer(char* p, int64_t value) {
  p = put(p, leads_[next_++]);
  return std::to_chars(p, p + kDigits, value).ptr;
}

}  // namespace quillon::json
