#include "json/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "archive/codec.h"


namespace quillon::json {

const Value* Value::find(std::string_view key) const {
  if (!isObject()) return nullptr;
  for (const auto& [k, val] : object())
    if (k == key) return &val;
  return nullptr;
}

namespace {

void writeStringImpl(std::string& out, const std::string& s) {
  out += '"';
  size_t plain = 0;  // start of the run of bytes that need no escape
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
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

void append(std::string& out, const Value& value, int depth) { writeValue(out, value, depth); }

void appendString(std::string& out, const std::string& s) { writeStringImpl(out, s); }

void appendCp1251String(std::string& out, std::string_view cp1251) {
  struct Utf8 {
    char bytes[4];
    uint8_t size;
  };
  // The codec's own answer for every upper byte, taken once.
  static const std::array<Utf8, 128> upper = [] {
    std::array<Utf8, 128> t{};
    for (int b = 0; b < 128; ++b) {
      const char c = static_cast<char>(0x80 + b);
      const std::string u = cp1251ToUtf8(std::string_view(&c, 1));
      t[b].size = static_cast<uint8_t>(std::min<size_t>(u.size(), 4));
      std::memcpy(t[b].bytes, u.data(), t[b].size);
    }
    return t;
  }();
  if (cp1251.empty()) {
    out.append("\"\"", 2);
    return;
  }
  out += '"';
  size_t plain = 0;  // start of the run of bytes that go out as they are
  for (size_t i = 0; i < cp1251.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp1251[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
    out.append(cp1251, plain, i - plain);
    plain = i + 1;
    if (c >= 0x80) {
      out.append(upper[c - 0x80].bytes, upper[c - 0x80].size);
      continue;
    }
    const std::string one(1, static_cast<char>(c));
    std::string escaped;
    writeStringImpl(escaped, one);
    out.append(escaped, 1, escaped.size() - 2);
  }
  out.append(cp1251, plain, cp1251.size() - plain);
  out += '"';
}

FlatObjectText::FlatObjectText(std::span<const char* const> keys, int depth) {
  const std::string pad(2 * static_cast<size_t>(depth + 1), ' ');
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string lead = (i ? ",\n" : "{\n") + pad;
    writeStringImpl(lead, keys[i]);
    lead += ": ";
    emptyMembers_.push_back(lead + "\"\"");
    leads_.push_back(std::move(lead));
  }
  close_ = "\n" + std::string(2 * static_cast<size_t>(depth), ' ') + "}";
}

void FlatObjectText::integer(std::string& out, int64_t value) {
  out += leads_[next_++];
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace quillon::json
