/*
 * Reads a JSON list in two phases: open() parses the whole cell into flat tables of items and
 * members, and the walk then takes values from them by name. The order is open(), then for an item
 * enterItem(), the getters and leaveItem(), with item_, taken_ and next_ as the state between
 * them. The parsed texts are views into the cell, so its bytes must outlive the walk. A shape
 * outside the accepted subset leaves by throwing Unusual.
 */
#include "core/exchange/list_cell.h"

#include <cstring>

#include "core/archive/codec.h"

namespace quillon {
namespace {

using layout::plainItems;

const char* skipSpace(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  return p;
}

void expect(const char*& p, const char* end, char c) {
  p = skipSpace(p, end);
  if (p == end || *p != c) throw ListCellSource::Unusual{};
  ++p;
}

// A string without escapes or control characters, `p` on its opening quote.
std::string_view plainString(const char*& p, const char* end) {
  const char* from = ++p;
  while (p < end && *p != '"') {
    // Without the cast a UTF-8 byte above 0x7F would be negative where char is signed, and would
    // count as a control character.
    if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20) throw ListCellSource::Unusual{};
    ++p;
  }
  if (p == end) throw ListCellSource::Unusual{};
  return {from, static_cast<size_t>(p++ - from)};
}

}  // namespace

ListCellSource::Value ListCellSource::scalar(const char*& p, const char* end) {
  p = skipSpace(p, end);
  Value v;
  if (p < end && *p == '"') {
    v.text = plainString(p, end);
    return v;
  }
  // An integer as JSON writes one: no sign but "-", no leading zero, no fraction or exponent, and short
  // enough to need no range check here (the walk checks 32 bits).
  const bool negative = p < end && *p == '-';
  const char* digits = p + negative;
  const char* q = digits;
  while (q < end && *q >= '0' && *q <= '9') {
    // A 19th digit is refused, so the value stays below 10^18 and the multiplication cannot
    // overflow int64_t.
    if (q - digits == 18) throw Unusual{};
    v.integer = v.integer * 10 + (*q++ - '0');
  }
  const size_t n = static_cast<size_t>(q - digits);
  // Refuses a value with no digits (true, null and a nested list end here), 007 and -0.
  if (n == 0 || (n > 1 && *digits == '0') || (negative && v.integer == 0)) throw Unusual{};
  if (q < end && (*q == '.' || *q == 'e' || *q == 'E')) throw Unusual{};
  v.isInt = true;
  if (negative) v.integer = -v.integer;
  p = q;
  return v;
}

void ListCellSource::parse(std::string_view cell) {
  items_.clear();
  members_.clear();
  const char* p = cell.data();
  const char* end = p + cell.size();
  expect(p, end, '[');
  p = skipSpace(p, end);
  if (p < end && *p == ']') {
    ++p;
  } else {
    for (;;) {
      Item item;
      p = skipSpace(p, end);
      if (p < end && *p == '{') {
        ++p;
        item.object = true;
        // An index rather than a pointer, as members_ may reallocate while later members are
        // added.
        item.first = static_cast<uint32_t>(members_.size());
        p = skipSpace(p, end);
        if (p < end && *p == '}') {
          ++p;
        } else {
          for (;;) {
            p = skipSpace(p, end);
            if (p == end || *p != '"') throw Unusual{};
            Member m;
            m.key = plainString(p, end);
            expect(p, end, ':');
            m.value = scalar(p, end);
            members_.push_back(m);
            p = skipSpace(p, end);
            if (p < end && *p == ',') {
              // Going round demands another key, so {"a":1,} is refused.
              ++p;
              continue;
            }
            expect(p, end, '}');
            break;
          }
        }
        item.size = static_cast<uint32_t>(members_.size() - item.first);
        // taken_ has one bit for a member, hence 64 at most.
        if (item.size > 64) throw Unusual{};
      } else {
        item.plain = scalar(p, end);
      }
      items_.push_back(item);
      p = skipSpace(p, end);
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      expect(p, end, ']');
      break;
    }
  }
  if (skipSpace(p, end) != end) throw Unusual{};
}

int32_t ListCellSource::open(const Node& n, std::string_view cell) {
  item_ = nullptr;
  // An empty cell is an empty list; for an Array it goes on to parse(), which refuses it for want
  // of a bracket.
  if (cell.empty() && n.kind == Node::Kind::List) {
    items_.clear();
    return 0;
  }
  parse(cell);
  if (n.kind == Node::Kind::Array && items_.size() != static_cast<size_t>(n.size)) throw Unusual{};
  if (items_.size() > static_cast<size_t>(INT32_MAX)) throw Unusual{};
  return static_cast<int32_t>(items_.size());
}

void ListCellSource::enterItem(const Node& list, int32_t index) {
  item_ = &items_[static_cast<size_t>(index)];
  if (item_->object == plainItems(list)) throw Unusual{};
  taken_ = 0;
  next_ = 0;
}

void ListCellSource::leaveItem() {
  // Three members need the mask 0b111. A shift by 64 is undefined, so a full item compares with
  // all ones. In {"a":1,"a":2} one read of "a" sets bit 0, and bit 1 stays clear.
  if (item_->object && taken_ != (item_->size == 64 ? ~uint64_t{0} : (uint64_t{1} << item_->size) - 1))
    throw Unusual{};  // an unknown member, or one given twice
  item_ = nullptr;
}

const ListCellSource::Value& ListCellSource::member(const Node& n) {
  if (!item_) throw Unusual{};
  if (!n.name) return item_->plain;
  const std::string_view name(n.name);
  for (uint32_t k = 0; k < item_->size; ++k) {
    // Starts at next_ and wraps, so members in layout order match at the first probe; next_ may
    // equal the size after the last one.
    const uint32_t i = (next_ + k) % item_->size;
    const Member& m = members_[item_->first + i];
    if (m.key == name) {
      taken_ |= uint64_t{1} << i;
      next_ = i + 1;
      return m.value;
    }
  }
  throw Unusual{};
}

std::string_view ListCellSource::text(const Node& n) {
  const Value& v = member(n);
  if (v.isInt) throw Unusual{};
  buf_.clear();
  if (!appendUtf8AsCp1251(buf_, v.text)) throw Unusual{};
  // The view points into buf_ and holds until the next call of text().
  return buf_;
}

int32_t ListCellSource::integer(const Node& n) {
  const Value& v = member(n);
  if (!v.isInt || v.integer < INT32_MIN || v.integer > INT32_MAX) throw Unusual{};
  return static_cast<int32_t>(v.integer);
}

// A list within an item is never read here (listSize sends the cell to the JSON path), so neither is its
// count: a member of that name stays untaken, as the JSON path leaves it.
int32_t ListCellSource::count(const Node&) { return 0; }

}  // namespace quillon
