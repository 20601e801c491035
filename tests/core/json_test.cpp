#include <gtest/gtest.h>

#include "app/formats.h"
#include "json/json.h"

using namespace quillon;

TEST(Json, AKeyTwiceInOneObjectIsRefusedByName) {
  std::string many = "{";
  for (int i = 0; i < 20; ++i) many += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  many += "\"k3\": 0}";
  const struct {
    std::string doc, key;
  } refused[] = {
      {R"({"format": "dan", "format": "cod"})", "format"},
      {R"({"elements": [], "x": 1, "elements": []})", "elements"},
      {R"({"elements": [{"typeName": "A", "typeName": "B"}]})", "typeName"},
      {R"({"a": 1, "\u0061": 2})", "a"},  // the same key, spelt differently
      {many, "k3"},                       // past the size where a set takes over
  };
  for (const auto& c : refused) {
    try {
      json::parse(c.doc);
      ADD_FAILURE() << "accepted " << c.doc;
    } catch (const json::Error& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + c.key + "\" appears twice"), std::string::npos) << e.what();
    }
  }
  // The same key in different objects is no duplicate.
  EXPECT_NO_THROW(json::parse(R"({"a": {"a": 1}, "b": [{"a": 1}, {"a": 2}]})"));
}

TEST(Printable, ControlCharactersAndBrokenUtf8AreEscaped) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"TSR28 МБ \xC2\xA0", "TSR28 МБ \xC2\xA0"},       // text, Cyrillic and a no-break space pass
      {"a\x1b[31mb", "a\\u001b[31mb"},                  // an escape sequence
      {"1\n2\t3\r\x7f", "1\\n2\\t3\\r\\u007f"},
      {"\xC2\x9B" "2J", "\\u009b2J"},                   // C1 CSI, as Windows-1251 0x98 maps to U+0098
      {"\x9b\xE2\x82", "\\x9b\\xe2\\x82"},              // not UTF-8: a lone byte and a cut sequence
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
}
