#include "json/json.h"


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

}  // namespace quillon::json
