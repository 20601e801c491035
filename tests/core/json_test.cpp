/*
 * Feeds literal JSON to the whole-document parser and to the streaming reader, then compares the
 * values, the rewritten text or the wording of the error. The streaming tests make two passes over
 * one source: readOutline collects the members beside the named list and counts the list, then
 * readItems delivers its elements one by one. A fault can surface in either pass, and one table
 * records which. The last test leaves JSON aside and checks the escaping done by printable.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/archive/codec.h"
#include "core/json/json.h"
#include "core/json/stream.h"

using namespace quillon;

namespace {

// Hands the text over a few bytes at a time, so that every value straddles the reader's window.
class TrickleSource : public json::TextSource {
 public:
  explicit TrickleSource(std::string text) : text_(std::move(text)) {}
  size_t read(char* buffer, size_t capacity) override {
    // pos_ never passes the end, so the subtraction cannot wrap and reading past the text returns
    // 0. With enough room, 7 bytes come out as 3, 3, 1 and then 0.
    const size_t n = std::min({capacity, size_t{3}, text_.size() - pos_});
    text_.copy(buffer, n, pos_);
    pos_ += n;
    return n;
  }
  void rewind() override { pos_ = 0; }

 private:
  std::string text_;
  size_t pos_ = 0;
};

// Returns the message of the refusal, or "accepted", which contains none of the expected reasons,
// so a document let through fails the search as well.
std::string parseError(const std::string& text) {
  try {
    json::parse(text);
  } catch (const json::Error& e) {
    return e.what();
  }
  return "accepted";
}

}  // namespace

TEST(Json, RefusesWhatIsNotPlainIntegerJson) {
  // The brackets balance, so depth is the only fault in this text.
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  const struct {
    std::string text, reason;
  } cases[] = {
      {"", "unexpected end"},
      {"{\"a\":1} x", "unexpected text after the document"},
      {"{\"a\":1,\"a\":2}", "key \"a\" appears twice"},
      {"{\"k\":{\"x\\u0007\":1,\"x\\u0007\":1}}", "key \"x\\u0007\" appears twice"},
      {"[1.5]", "numbers must be integers"},
      {"[1e3]", "numbers must be integers"},
      {"[99999999999999999999]", "number out of range"},
      {"[\"\\ud800\"]", "lone surrogate"},
      {"[\"\\udc00x\"]", "lone surrogate"},
      {"[\"\xff\"]", "invalid UTF-8"},
      {"[\"a\x01\"]", "control character"},
      {"[\"abc", "unterminated string"},
      {"[1 2]", "bad structure"},
      {"{\"a\":1,}", "bad structure"},
      {"[tru]", "unexpected character"},
      {deep, "nesting too deep"},
  };
  for (const auto& c : cases) EXPECT_NE(parseError(c.text).find(c.reason), std::string::npos) << c.text << " -> " << parseError(c.text);
}

TEST(Json, ParsesAndWritesBackTheSameDocument) {
  // Already in the writer's exact form: two-space indents, an empty object on one line, members in
  // their given order, a final newline. The number is the lowest signed 64-bit integer, whose
  // magnitude does not fit as a positive one.
  const std::string text = "{\n  \"s\": \"\xd0\x96\\n\\u0001\",\n  \"n\": -9223372036854775808,\n  \"a\": [\n    true,\n"
                           "    null,\n    {}\n  ]\n}\n";
  EXPECT_EQ(json::write(json::parse(text)), text);
  EXPECT_EQ(json::parse(" 12 ").integer(), 12);
}

TEST(Json, StreamsMembersAndItemsInAnyOrderAcrossTheWindow) {
  const std::string doc = R"({"elements": [{"a": "x"}, {"a": "y\u00e9"}, 7], "signature": "S", "code": 3})";
  for (const bool trickle : {false, true}) {
    TrickleSource slow(doc);
    json::StringSource fast(doc);
    json::TextSource& src = trickle ? static_cast<json::TextSource&>(slow) : fast;
    const json::Outline o = json::readOutline(src, "elements");
    ASSERT_TRUE(o.hasList);
    EXPECT_EQ(o.listSize, 3u);
    ASSERT_EQ(o.members.size(), 2u);
    EXPECT_EQ(o.members[0].first, "signature");
    EXPECT_EQ(o.members[1].second.integer(), 3);
    std::vector<std::string> items;
    json::readItems(src, "elements", [&](json::Value&& v, size_t i) {
      EXPECT_EQ(i, items.size());
      items.push_back(json::write(v));
    });
    EXPECT_EQ(items, (std::vector<std::string>{"{\n  \"a\": \"x\"\n}\n", "{\n  \"a\": \"yé\"\n}\n", "7\n"}));
  }
}

TEST(Json, StreamedDocumentFaults) {
  const struct {
    std::string text, reason;
    bool inItems;  // found only when the items are read
  } cases[] = {
      {"[]", "must be an object", false},
      {"{\"e\": 5}", "\"e\" must be an array", false},
      {"{\"e\": [], \"e\": []}", "key \"e\" appears twice", false},
      {"{\"x\": 1} {}", "unexpected text after the document", false},
      {"{\"x\": 1, \"e\": [1,]}", "unexpected character", false},
      {"{\"x\": 1.5, \"e\": []}", "numbers must be integers", false},
      {"{\"e\": [{\"a\":1,\"a\":1}]}", "key \"a\" appears twice", true},
      {"{\"e\": [\"\\ud800\"]}", "lone surrogate", true},
      {"{\"e\": [{\"a\": [", "unexpected end", false},
  };
  for (const auto& c : cases) {
    std::string got = "accepted";
    try {
      json::StringSource src(c.text);
      json::readOutline(src, "e");
      json::readItems(src, "e", [](json::Value&&, size_t) {});
    } catch (const json::Error& e) {
      got = e.what();
    }
    EXPECT_NE(got.find(c.reason), std::string::npos) << c.text << " -> " << got;
    // A fresh source and the outline alone show that the fault above came from the second pass.
    if (c.inItems) {
      json::StringSource src(c.text);
      EXPECT_NO_THROW(json::readOutline(src, "e")) << c.text;
    }
  }
}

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
