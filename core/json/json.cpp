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
  for (unsigned char c : s) {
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
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void writeValue(std::string& out, const Value& value, int depth) {
  const std::string pad(2 * (depth + 1), ' ');
  const std::string closePad(2 * depth, ' ');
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
            out += pad;
            writeValue(out, x[i], depth + 1);
            out += i + 1 < x.size() ? ",\n" : "\n";
          }
          out += closePad + "]";
        } else {
          if (x.empty()) {
            out += "{}";
            return;
          }
          out += "{\n";
          for (size_t i = 0; i < x.size(); ++i) {
            out += pad;
            writeStringImpl(out, x[i].first);
            out += ": ";
            writeValue(out, x[i].second, depth + 1);
            out += i + 1 < x.size() ? ",\n" : "\n";
          }
          out += closePad + "}";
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
