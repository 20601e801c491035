/*
 * Hands out members of a parsed object as checked values: each helper returns only when type and
 * range fit, and otherwise throws Error carrying a reason.
 */
#include "core/json/fields.h"

#include "core/archive/codec.h"

namespace quillon::json {

std::string cp1251Field(const Value& obj, const char* key) {
  const Value* v = obj.find(key);
  if (!v || !v->isString()) throw Error(Error::Reason::NotString, key);
  auto b = utf8ToCp1251(v->str());
  if (!b) throw Error(Error::Reason::OutsideCp1251, key);
  return *b;
}

int32_t int32Field(const Value& obj, const char* key) {
  const Value* v = obj.find(key);
  // The range is tested on the 64-bit value, so 2147483648 is refused here and the cast below
  // cannot change a number.
  if (!v || !v->isInt() || v->integer() < INT32_MIN || v->integer() > INT32_MAX)
    throw Error(Error::Reason::NotInteger, key);
  return static_cast<int32_t>(v->integer());
}

void onlyKeys(const Value& obj, std::initializer_list<std::string_view> keys) {
  if (!obj.isObject()) throw Error(Error::Reason::NotObject, {});
  for (const auto& [key, _] : obj.object()) {
    bool known = false;
    for (auto k : keys) known = known || key == k;
    if (!known) throw Error(Error::Reason::UnknownKey, key);
  }
}

}  // namespace quillon::json
