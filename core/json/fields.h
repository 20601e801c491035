#pragma once
// Reading the members of a dump back, with a clear error for each way a member can be wrong.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/json/json.h"

namespace quillon::json {

// A string member, as Windows-1251 bytes.
std::string cp1251Field(const Value& obj, const char* key);
int32_t int32Field(const Value& obj, const char* key);
// Refuses members other than `keys`, so that a misspelt name is not silently dropped.
void onlyKeys(const Value& obj, std::initializer_list<std::string_view> keys);

}  // namespace quillon::json
