#pragma once
// A small JSON value with an order-keeping object, enough for the file dumps.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillon::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;

struct Value {
  std::variant<std::nullptr_t, bool, int64_t, std::string, Array, Object> v;

  Value() : v(nullptr) {}
  Value(bool b) : v(b) {}
  Value(int64_t i) : v(i) {}
  Value(int32_t i) : v(static_cast<int64_t>(i)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Object o) : v(std::move(o)) {}
  // By hand: the library's variant copy, when copying the member throws (bad_alloc), leaves an index behind
  // and destroys a member it never built. Here the copy is made before the variant is touched.
  Value(const Value& other) : v(nullptr) {
    std::visit([this](const auto& x) { v = x; }, other.v);
  }
  Value(Value&&) noexcept = default;
  Value& operator=(const Value& other) {
    if (this != &other) *this = Value(other);
    return *this;
  }
  Value& operator=(Value&&) noexcept = default;

  bool isString() const { return std::holds_alternative<std::string>(v); }
  bool isInt() const { return std::holds_alternative<int64_t>(v); }
  bool isArray() const { return std::holds_alternative<Array>(v); }
  bool isObject() const { return std::holds_alternative<Object>(v); }
  const std::string& str() const { return std::get<std::string>(v); }
  int64_t integer() const { return std::get<int64_t>(v); }
  const Array& array() const { return std::get<Array>(v); }
  const Object& object() const { return std::get<Object>(v); }
  // Member of an object, or nullptr.
  const Value* find(std::string_view key) const;
};

// A fault of a document as data: why, the member it concerns and the record it was found in, so that
// each front end words it in its own language. what() is the English text, as the command line prints it.
class Error : public std::runtime_error {
 public:
  enum class Reason : uint8_t {
    Other,            // told in words only: a fault of the text itself, a file that cannot be read
    NotObject,        // must be an object
    UnknownField,     // field() is a member the layout does not write for this record
    UnknownKey,       // field() is a member outside the keys a header has
    Missing,          // field() is missing
    NotString,        // field() must be a string; an empty field() is an item of a list of plain values
    NotInteger,       // must be a 32-bit integer, likewise
    NotArray,         // field() must be an array
    WrongSize,        // the array field() must hold count() values
    OutsideCp1251,    // field() holds a character outside Windows-1251
    TooLong,          // the list field() is longer than a file can count
    TooMany,          // the document's list field() is longer than a file can count
    ItemsNotObjects,  // the items of the list field() must be objects
  };
  explicit Error(std::string text) : Error(Data{Reason::Other, {}, 0, {}, std::move(text)}) {}
  Error(Reason reason, std::string field, int32_t count = 0) : Error(Data{reason, std::move(field), count, {}, {}}) {}

  Reason reason() const { return data_->reason; }
  const std::string& field() const { return data_->field; }
  int32_t count() const { return data_->count; }
  // The record it was found in ("entry 3"); empty for a fault of the record or document read.
  const std::string& place() const { return data_->place; }
  // The same fault, found in `place`.
  Error within(const std::string& place) const;

 private:
  struct Data {
    Reason reason;
    std::string field;
    int32_t count;
    std::string place;
    std::string text;  // Other's words
  };
  explicit Error(Data data);
  std::shared_ptr<const Data> data_;  // shared: an exception's copy must not throw
};

// The English words of a fault, without its place.
std::string inEnglish(Error::Reason reason, std::string_view field, int32_t count);

// Strings are UTF-8. Output is indented by two spaces and ends with a newline.
std::string write(const Value& value);
// Appends `value` as it appears nested `depth` levels deep in write()'s output, for writers that stream.
void append(std::string& out, const Value& value, int depth);
void appendString(std::string& out, const std::string& s);
// appendString of the UTF-8 form of a Windows-1251 text, in one pass.
void appendCp1251String(std::string& out, std::string_view cp1251);
// The most bytes the JSON string of `n` Windows-1251 bytes takes, its quotes included.
constexpr size_t maxCp1251StringSize(size_t n) { return 6 * n + 2; }
// Writes the same text at `p`, which has room for maxCp1251StringSize bytes; returns its end.
char* writeCp1251String(char* p, std::string_view cp1251);
// The text append() gives an object of strings and integers `depth` levels deep, written member by member
// without building the object: begin, then text() or integer() for each of `keys` in order, then end. Each
// writes at `p`, which has room for it (room(), with the size of the text), and returns the end of it.
class FlatObjectText {
 public:
  FlatObjectText(std::span<const char* const> keys, int depth);
  size_t room(size_t textSize) const { return lead_ + std::max<size_t>(kDigits, maxCp1251StringSize(textSize)); }
  void begin() { next_ = 0; }
  char* text(char* p, std::string_view cp1251) {
    // Most texts of these files are empty: their member goes out in one piece.
    if (cp1251.empty()) return put(p, emptyMembers_[next_++]);
    return writeCp1251String(lead(p), cp1251);
  }
  // The member's separator, indent and key, for a text written after it by other means.
  char* lead(char* p) { return put(p, leads_[next_++]); }
  char* integer(char* p, int64_t value);
  char* end(char* p) const { return put(p, next_ ? close_ : empty_); }

 private:
  static constexpr size_t kDigits = 24;
  // Copied whole when it fits a block, which its room covers: a copy of a size known when compiled.
  static constexpr size_t kBlock = 64;
  struct Part {
    std::string text;
    char block[kBlock];
  };
  static Part part(std::string text);
  static char* put(char* p, const Part& part) {
    const size_t n = part.text.size();
    if (n <= kBlock)
      std::memcpy(p, part.block, kBlock);
    else
      std::memcpy(p, part.text.data(), n);
    return p + n;
  }
  std::vector<Part> leads_;  // before each member: the separator, the indent and the key
  std::vector<Part> emptyMembers_;  // each lead with an empty string
  Part close_, empty_;
  size_t lead_ = kBlock;  // the room of the longest part
  size_t next_ = 0;
};

// Throws Error naming the position of the fault. Numbers must be integers.
Value parse(std::string_view text);

}  // namespace quillon::json
