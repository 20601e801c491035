#include "core/json/fields.h"

#include "core/archive/codec.h"

namespace quillon::json {

std::string cp1251Field(const Value& obj, const char* key) {
  const Value* v = obj.find(key);
  if (!v || !v->isString()) throw Error(std::string("\"") + key + "\" must be a string");
  auto b = utf8ToCp1251(v->str());
  if (!b) throw Error(std::string("\"") + key + "\" holds a character outside Windows-1251");
  return *b;
}

int32_t int32Field(const Value& obj, const char* key) {
  const Value* v = obj.find(key);
  if (!v || !v->isInt() || v->integer() < INT32_MIN || v->integer() > INT32_MAX)
    throw Error(std::string("\"") + key + "\" must be a 32-bit integer");
  return static_cast<int32_t>(v->integer());
}

void onlyKeys(const Value& obj, std::initializer_list<std::string_view> keys) {
  if (!obj.isObject()) throw Error("must be an object");
  for (const auto& [key, _] : obj.object()) {
    bool known = false;
    for (auto k : keys) known = known || key == k;
    if (!known) throw Error("unknown key \"" + key + "\"");
  }
}

}  // namespace quillon::json
