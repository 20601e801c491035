/*
 * Checks JSON import by comparing bytes and refusals between a route that reads the text directly
 * and one that goes through a parsed value tree. The first test sends whole cod and pl documents
 * with one entry or item each through importFile, and compares the result with a file saved from
 * the same values or with part of an error message. The second derives its elements from the
 * layout of each kind, spoils them in turn, and gives each to DirectImporter and to importRecord
 * with separate writers. What is expected of an element is recorded as it is built, and checked
 * once both routes have run.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/archive/archive.h"
#include "core/engine/layout_import.h"
#include "core/formats/code_file.h"
#include "core/formats/formats.h"
#include "core/formats/price_file.h"
#include "core/kinds/kinds.h"
#include "fixtures.h"

namespace quillon {
namespace {

using test::saveCodeFile;
using test::savePriceFile;

// An entry as the dump writes it, with texts that need escapes and conversion.
constexpr const char* kEntry =
    R"({"typeName": "KS", "band1": "Кр", "band2": "a\"\\\n", "band3": "", "reserved1": "", "reserved2": "",)"
    R"( "reserved3": "", "appearance": -7, "group": "G"})";
constexpr const char* kItem = R"({"elementName": "KT315", "price": "10", "standard": "R", "category": 1})";

// Replaces the first match only, so the fragment must be chosen to hit the right place: "1}" in
// kItem skips the 1 of "10" and reaches the category. A fragment that is not found fails the test,
// and the text comes back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The item is pasted in as raw text, so it may be something other than an object, such as "[]". As
// the sole member of its list, it is the one messages call entry 0 or item 0.
std::string document(FileFormat format, const std::string& item) {
  return format == FileFormat::Cod
             ? R"({"format": "cod", "versionTag": "TSR23", "familySignature": "F", "entries": [)" + item + "]}"
             : R"({"format": "pl", "versionTag": "1.0", "specification": "S", "items": [)" + item + "]}";
}

// The common entry or item is read straight from the parser; any other goes through the value tree, which
// reads it alike or refuses it with the tree's own message.
TEST(Import, EntriesAndItemsAreReadStraightOrThroughTheTreeAlike) {
  // The bytes CA F0 are "Кр" in CP1251, so a match also proves that the UTF-8 text of kEntry was
  // converted.
  const std::string cod = saveCodeFile("TSR23", "F", {{"KS", "\xCA\xF0", "a\"\\\n", "", "", "", "", -7, "G"}});
  const std::string pl = savePriceFile("1.0", "S", {{"KT315", "10", "R", 1}});
  const std::string reordered =
      R"({"group": "G", "appearance": -7, "reserved3": "", "reserved2": "", "reserved1": "", "band3": "",)"
      R"( "band2": "a\"\\\n", "band1": "Кр", "typeName": "KS"})";
  struct Case {
    FileFormat format;
    std::string item;
    std::string error;  // empty: it imports as the file
  };
  // The out-of-range numbers lie one step past the 32-bit limits: 2147483648 above and -2147483649
  // below. 1.0 and -0.0 are refused for how they are written, though their values are whole.
  const Case cases[] = {
      {FileFormat::Cod, kEntry, ""},
      {FileFormat::Cod, reordered, ""},
      {FileFormat::Cod, replaced(kEntry, "\"typeName\"", "\"typ\\u0065Name\""), ""},
      {FileFormat::Cod, replaced(kEntry, "\"KS\"", "\"K\\u0053\""), ""},
      {FileFormat::Cod, replaced(kEntry, "-7", "1.5"), "numbers must be integers"},
      {FileFormat::Cod, replaced(kEntry, "-7", "-0.0"), "numbers must be integers"},
      {FileFormat::Cod, replaced(kEntry, "-7", "2147483648"), "entry 0: \"appearance\" must be a 32-bit integer"},
      {FileFormat::Cod, replaced(kEntry, "-7", "\"7\""), "entry 0: \"appearance\" must be a 32-bit integer"},
      {FileFormat::Cod, replaced(kEntry, "\"KS\"", "5"), "entry 0: \"typeName\" must be a string"},
      {FileFormat::Cod, replaced(kEntry, "\"KS\"", "null"), "entry 0: \"typeName\" must be a string"},
      {FileFormat::Cod, replaced(kEntry, "\"KS\"", "\"\\u4e00\""), "entry 0: \"typeName\" holds a character outside"},
      {FileFormat::Cod, replaced(kEntry, ", \"group\": \"G\"", ""), "entry 0: \"group\" is missing"},
      {FileFormat::Cod, replaced(kEntry, "\"G\"}", "\"G\", \"zz\": 1}"), "entry 0: unknown field \"zz\""},
      {FileFormat::Cod, replaced(kEntry, "\"G\"}", "\"G\", \"band1\": \"x\"}"), "key \"band1\" appears twice"},
      {FileFormat::Cod, replaced(kEntry, "\"G\"}", "\"G\", \"typ\\u0065Name\": \"x\"}"),
       "key \"typeName\" appears twice"},
      {FileFormat::Cod, "[]", "entry 0: must be an object"},
      {FileFormat::Pl, kItem, ""},
      {FileFormat::Pl, replaced(kItem, "1}", "1.0}"), "numbers must be integers"},
      {FileFormat::Pl, replaced(kItem, "1}", "-2147483649}"), "item 0: \"category\" must be a 32-bit integer"},
      {FileFormat::Pl, replaced(kItem, "\"10\"", "10"), "item 0: \"price\" must be a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const std::string doc = document(c.format, c.item);
    if (c.error.empty()) {
      EXPECT_EQ(importFile(doc, c.format), c.format == FileFormat::Cod ? cod : pl);
    } else {
      try {
        importFile(doc, c.format);
        // Reached only when importFile returns without throwing. An exception other than
        // json::Error passes the catch below and fails the test.
        ADD_FAILURE() << "imported";
      } catch (const json::Error& e) {
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
    }
  }
}

// Each kind's element (each choice of its blocks, its lists holding an item), and each of it spoiled one
// way: what the straight path writes, the tree writes alike; what the tree refuses, it leaves alone.
TEST(Import, ElementsAreWrittenStraightAsTheTreeWritesThem) {
  // Taken: the direct route must accept the element. Left: both routes must refuse it. Either: the
  // direct route may do as it likes, but what it accepts must match the tree.
  enum class Expect { Taken, Left, Either };
  for (const KindHandler& kind : elementKinds()) {
    SCOPED_TRACE(kind.kind().signature);
    const RecordCodec& codec = kind.records();
    // The empty seed gives the element in which no value was set.
    std::vector<json::Object> seeds{json::Object{}};
    json::Object withItems;
    for (const Node& n : codec.layout()) {
      if (n.kind == Node::Kind::List && n.name)
        withItems.emplace_back(n.name, json::Array{layout::plainItems(n) ? json::Value("a") : json::Value(json::Object{})});
      if (n.kind != Node::Kind::Choose) continue;
      // One seed for each case selects its block: the tested field is 1 for a NonZero test,
      // otherwise the first code of the case.
      for (const Node::Case& c : n.cases)
        seeds.push_back({{n.name, n.test == Node::Test::NonZero ? json::Value(1) : json::Value(c.codes.at(0))}});
    }
    seeds.push_back(withItems);
    std::vector<json::Object> wholes;
    // Going through a record and back turns a seed of a few values into the full member list that
    // the cases below start from.
    for (const json::Object& seed : seeds) wholes.push_back(codec.toJson(codec.fromValues(seed)).object());
    std::vector<std::pair<json::Object, Expect>> cases;
    for (const json::Object& whole : wholes) {
      cases.emplace_back(whole, Expect::Taken);
      // A field of a block not chosen is a member no field takes.
      for (const json::Object& other : wholes)
        for (const auto& member : other)
          if (!json::Value(whole).find(member.first)) {
            // The break below stops at the first foreign member, so each other whole adds at most
            // one such case.
            json::Object o = whole;
            o.push_back(member);
            cases.emplace_back(o, Expect::Left);
            break;
          }
      // Member order must not matter, even fully reversed.
      cases.emplace_back(json::Object(whole.rbegin(), whole.rend()), Expect::Taken);
      json::Object more = whole;
      more.emplace_back("zz", 1);
      cases.emplace_back(more, Expect::Left);
      for (size_t i = 0; i < whole.size(); ++i) {
        json::Object o = whole;
        o.erase(o.begin() + static_cast<std::ptrdiff_t>(i));
        cases.emplace_back(o, Expect::Either);  // a block's tested field gone drops the block too
        o = whole;
        o.push_back(whole[i]);
        cases.emplace_back(o, Expect::Left);
        o = whole;
        const json::Value& v = whole[i].second;
        // Gives the member a wrong type: a string becomes 7, an integer "7". A list becomes an
        // empty list, which may still be valid, hence Either for arrays.
        o[i].second = v.isString() ? json::Value(7) : v.isInt() ? json::Value("7") : json::Value(json::Array{});
        cases.emplace_back(o, v.isArray() ? Expect::Either : Expect::Left);
        if (!v.isArray() || v.array().empty() || !v.array()[0].isObject()) continue;
        const json::Object item = v.array()[0].object();
        // Runs one step past the last member: an item with three members gives three cases with
        // one missing and a fourth with an unknown "zz".
        for (size_t k = 0; k <= item.size(); ++k) {
          json::Object spoiled = item;
          if (k < item.size()) spoiled.erase(spoiled.begin() + static_cast<std::ptrdiff_t>(k));
          else spoiled.emplace_back("zz", "");
          o = whole;
          o[i].second = json::Array{json::Value(spoiled)};
          cases.emplace_back(o, Expect::Left);
        }
      }
    }
    // One importer serves all cases of the kind, so state left over from a refused element would
    // show in the next.
    DirectImporter straight(codec.layout());
    for (const auto& [element, expect] : cases) {
      const std::string text = json::write(json::Value(element));
      SCOPED_TRACE(text);
      // The view passed on ends with the element itself; the 64 spaces lie behind it in the same
      // buffer.
      const std::string padded = text + std::string(64, ' ');
      ArchiveWriter direct;
      const bool taken = straight(std::string_view(padded).substr(0, text.size()), direct);
      // Stays empty when the tree refuses the element.
      std::optional<std::string> tree;
      try {
        ArchiveWriter w;
        codec.importRecord(json::parse(text), w);
        tree = w.bytes();
      } catch (const json::Error&) {
      }
      if (taken) {
        // An empty optional never equals a string, so this also fails when the direct route
        // accepts what the tree refuses.
        EXPECT_EQ(tree, direct.bytes());
      } else {
        // A refusal may come after several fields were read, yet must leave nothing in the writer.
        EXPECT_TRUE(direct.bytes().empty());
      }
      if (expect != Expect::Either) {
        EXPECT_EQ(taken, expect == Expect::Taken);
      }
      if (expect == Expect::Left) {
        EXPECT_FALSE(tree);  // left alone, the tree refuses it
      }
    }
  }
}

}  // namespace
}  // namespace quillon
