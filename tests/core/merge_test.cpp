// Three-way merge on small files of every type: the file written, the conflicts found, and how they settle.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/engine/records.h"
#include "core/kinds/kinds.h"
#include "core/formats/database_file.h"
#include "core/formats/formats.h"
#include "core/review/merge.h"
#include "fixtures.h"
#include "plain_records.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// What one merge run leaves to compare: the bytes of the written file, and one line of text for
// each conflict in the order the merge lists them.
struct Merged {
  std::string out, conflicts;
};

// An absent value prints as (none), which keeps it apart from an empty text. Integers print bare
// and texts go through quotedPrintable, so a header code reads as base 7 while a record's text
// reads as base "A". Any other JSON value is written as JSON.
std::string shownValue(const std::optional<json::Value>& v) {
  if (!v) return "(none)";
  if (v->isInt()) return std::to_string(v->integer());
  return v->isString() ? quotedPrintable(v->str()) : json::write(*v);
}

// A conflict on one line: the record and field, then the three values.
std::string shown(const MergeConflict& c) {
  // A header conflict is told by its record index equalling kHeader, and its name is then not
  // read. Record names are held in code page 1251 and are turned into UTF-8 to match the literals
  // of the cases.
  const std::string place = c.record == MergeConflict::kHeader ? "header" : quotedPrintable(cp1251ToUtf8(c.name));
  // Must come before the test of the empty field, or a namesakes conflict without a field would be
  // printed as a removal.
  if (c.namesakes) return place + ": namesakes";
  // An empty field means the conflict is about the whole record: one side changed it and the other
  // removed it. The side that still has a value is the one that changed it, so a set c.ours reads
  // as "changed in OURS".
  if (c.field.empty())
    return place + ": " + (c.ours ? "changed in OURS, removed in THEIRS" : "removed in OURS, changed in THEIRS");
  // Fields with a caption show it before the key, as in Аналог (analog); those without one, such
  // as diodeType, show the bare key.
  const std::string field = c.caption.empty() ? c.field : c.caption + " (" + c.field + ")";
  return place + " " + field + ": base " + shownValue(c.base) + ", ours " + shownValue(c.ours) + ", theirs " +
         shownValue(c.theirs);
}

// Runs the whole file-level merge and returns both results. Without prefer the conflicts stay
// unsettled, and the written file shows what the merge gives for them by default; with prefer each
// one is settled to that side before saving.
Merged merge(const std::string& base, const std::string& ours, const std::string& theirs, FileFormat format,
             std::optional<MergeSide> prefer = std::nullopt) {
  // BASE in pieces of a few bytes, so that its records are cut between reads.
  size_t at = 0;
  // Gives at most three bytes a call and returns how many it gave, so a BASE of 10 bytes arrives
  // as 3, 3, 3, 1 and then 0 for the end. The position is captured by reference because it has to
  // survive from one call to the next.
  const ByteSource pieces = [&](char* to, size_t n) {
    // The third bound is what is left of BASE; it reaches 0 at the end and keeps the copy inside
    // the string. The 3 is cast because std::min over a braced list needs all its values of one
    // type.
    n = std::min({n, size_t(3), base.size() - at});
    base.copy(to, n, at);
    at += n;
    return n;
  };
  auto m = mergeFiles(pieces, "base", ours, "ours", theirs, "theirs", format);
  Merged r;
  for (size_t i = 0; i < m->result.conflicts.size(); ++i) {
    // The text is taken before settling, so it describes the conflict as the merge found it,
    // whichever side is preferred.
    r.conflicts += shown(m->result.conflicts[i]) + "\n";
    if (prefer) settle(m->result, i, *prefer);
  }
  // The file may be handed over in several parts; appending them in the order they come rebuilds
  // it.
  m->save([&](std::string_view part) { r.out.append(part); });
  return r;
}

// A file of stab records. The last argument of stabFile is true for the tag TSR27 alone, the older
// layout that one case below mixes with TSR28.
std::string stab(std::vector<Record> records, int32_t code = 7, const std::string& tag = "TSR28") {
  return stabFile(tag, std::move(records), code, -1, tag == "TSR27");
}
// Works on a copy, so the shared records stay as they are. The index counts from the type name at
// 0; slot 1 is the analog, as the expected conflict texts show. It is not checked, so it must lie
// inside the record.
Record stabWith(const std::string& type, size_t at, const std::string& value) {
  Record r = stabFields(type);
  r[at] = value;
  return r;
}
Record stabWith(const std::string& type, size_t at, const std::string& value, size_t at2, const std::string& value2) {
  Record r = stabWith(type, at, value);
  r[at2] = value2;
  return r;
}
// 300 characters are more than the 255 that one byte can count, so these names need the longer
// form of the string length.
const std::string L300(300, 'L'), M300(300, 'M');
const Record A = stabFields("A"), B = stabFields("B"), C = stabFields("C"), D = stabFields("D");
// Namesakes told apart by their voltage; one edited in another field, one new.
const Record X5 = stabWith("X", 4, "5"), X12 = stabWith("X", 4, "12"), X5e = stabWith("X", 4, "5", 7, "200"),
             X7 = stabWith("X", 4, "7"), X9 = stabWith("X", 4, "9"), XNew = stabWith("X", 1, "N", 2, "NEW");

// A light-emitting diode (a kind whose names may repeat): five common texts, then its block's fifteen; an
// ordinary diode: the five, then its block's sixteen.
Record led(const std::string& type, const std::string& colour, const std::string& package = "LED5") {
  // Six leading texts, twelve blanks and two closing texts make 20, which is the five common ones
  // plus the block's fifteen. The colour is the first text of the block, so changing it edits the
  // block, while changing the package edits a common field.
  return cat({{type, "IZ", "E", package, "", colour}, record({}, 12), {"SV", "ms"}});
}
Record diode(const std::string& type, const std::string& package) {
  // 5 + 14 + 2 = 21 texts: the five common ones and the block's sixteen. The second text, OB here
  // and IZ in led, names the family and so decides which block follows.
  return cat({{type, "OB", "E", package, ""}, record({}, 14), {"NT", "NT"}});
}
std::string diodes(const std::vector<Record>& records) { return danFile("TSR27", "SPECIFIC_DAN_DIOD", records); }

// Varies the name and the first band alone; the other members are the same in every entry, so two
// entries can differ in no other field.
CodeEntry code(const std::string& type, const std::string& band1) { return {type, band1, "", "", "", "", "", 0, "G1"}; }

// Written by hand with the archive writer: the number first, then the size as a string. The order
// is the file's layout and must not change.
std::string versionFile(int32_t number, const std::string& size) {
  ArchiveWriter w;
  w.writeInt(number);
  w.writeString(size);
  return w.bytes();
}

}  // namespace

TEST(Merge, TakesEachSidesChangesAndFindsTheConflicts) {
  struct Case {
    const char* what;
    std::string base, ours, theirs;
    FileFormat format;
    std::string out, conflicts;  // OUT with every conflict as OURS
  };
  // Rows with less obvious results: where OURS moved C to the front and THEIRS added D after C, D
  // follows C to its new place, giving C, D, A, B. Where X5 and X12 became X7 and X9, neither
  // voltage matches any more, so nothing tells which record THEIRS edited and the pair is reported
  // as namesakes. Where THEIRS turned an LED into an ordinary diode while OURS set the package to
  // LED3, the result has the diode's block and LED3.
  const Case cases[] = {
      {"one side edits", stab({A, B}), stab({A, B}), stab({A, stabWith("B", 1, "X")}), FileFormat::Dan,
       stab({A, stabWith("B", 1, "X")}), ""},
      {"both edit different fields of one record", stab({A, B}), stab({stabWith("A", 1, "X"), B}),
       stab({stabWith("A", 15, "PR"), B}), FileFormat::Dan, stab({stabWith("A", 1, "X", 15, "PR"), B}), ""},
      {"both make the same change", stab({A, B}), stab({stabWith("A", 1, "X"), B}), stab({stabWith("A", 1, "X"), B}),
       FileFormat::Dan, stab({stabWith("A", 1, "X"), B}), ""},
      {"both change one field differently", stab({A, B}), stab({stabWith("A", 1, "X", 4, "5.1"), B}),
       stab({stabWith("A", 1, "Y", 2, "SOD"), B}), FileFormat::Dan, stab({[] {
         // stabWith sets two slots at most, and this result needs three: the analog X and the 5.1
         // from OURS, and the SOD that THEIRS alone changed. The conflict over the analog does not
         // hold back the other two fields.
         Record a = stabWith("A", 1, "X", 4, "5.1");
         a[2] = "SOD";
         return a;
       }(), B}),
       "\"A\" Аналог (analog): base \"A\", ours \"X\", theirs \"Y\"\n"},
      {"additions in one place: OURS's first", stab({A, B}), stab({A, C, B}), stab({A, D, B}), FileFormat::Dan,
       stab({A, C, D, B}), ""},
      {"additions at the start and the end", stab({A, B}), stab({C, A, B}), stab({D, A, B, stabFields("E")}),
       FileFormat::Dan, stab({C, D, A, B, stabFields("E")}), ""},
      {"the same record added on both sides: once", stab({A}), stab({A, C}), stab({A, C}), FileFormat::Dan,
       stab({A, C}), ""},
      {"a record added on both sides differently", stab({A}), stab({A, stabWith("C", 1, "X")}),
       stab({A, stabWith("C", 1, "Y")}), FileFormat::Dan, stab({A, stabWith("C", 1, "X")}),
       "\"C\" Аналог (analog): base (none), ours \"X\", theirs \"Y\"\n"},
      {"changed on one side, removed on the other", stab({A, B, C}), stab({A, stabWith("B", 1, "X"), stabWith("C", 1, "Y")}),
       stab({A}), FileFormat::Dan, stab({A, stabWith("B", 1, "X"), stabWith("C", 1, "Y")}),
       "\"B\": changed in OURS, removed in THEIRS\n\"C\": changed in OURS, removed in THEIRS\n"},
      {"removed on one side, changed on the other", stab({A, B}), stab({A}), stab({A, stabWith("B", 1, "X")}),
       FileFormat::Dan, stab({A}), "\"B\": removed in OURS, changed in THEIRS\n"},
      {"removed on one side, unchanged on the other", stab({A, B, C}), stab({A, C}), stab({A, B, stabWith("C", 1, "X")}),
       FileFormat::Dan, stab({A, stabWith("C", 1, "X")}), ""},
      {"removed on both sides", stab({A, B, C}), stab({A, C}), stab({A, C, D}), FileFormat::Dan, stab({A, C, D}), ""},
      {"moved by OURS, edited by THEIRS", stab({A, B, C}), stab({C, A, B}), stab({A, stabWith("B", 1, "X"), C, D}),
       FileFormat::Dan, stab({C, D, A, stabWith("B", 1, "X")}), ""},  // D follows C, as in THEIRS
      {"moved by THEIRS, edited by OURS", stab({A, B, C}), stab({A, stabWith("B", 1, "X"), C}), stab({C, A, B}),
       FileFormat::Dan, stab({C, A, stabWith("B", 1, "X")}), ""},
      {"type names too long for a one-byte length", stab({stabFields(L300), stabFields(M300)}),
       stab({stabFields(M300)}), stab({stabWith(L300, 1, "X"), stabFields(M300)}), FileFormat::Dan,
       stab({stabFields(M300)}), "\"" + L300 + "\": removed in OURS, changed in THEIRS\n"},
      {"namesakes pair in order", diodes({led("L", "R"), led("L", "G")}), diodes({led("L", "R"), led("L", "B")}),
       diodes({led("L", "R"), led("L", "G"), led("L", "Y")}), FileFormat::Dan,
       diodes({led("L", "R"), led("L", "B"), led("L", "Y")}), ""},
      {"a namesake added before the one THEIRS edits: the edit stays on its record", stab({X5}), stab({XNew, X5}),
       stab({X5e}), FileFormat::Dan, stab({XNew, X5e}), ""},
      {"namesakes swapped by OURS, one edited by THEIRS", stab({X5, X12}), stab({X12, X5}), stab({X5e, X12}),
       FileFormat::Dan, stab({X12, X5e}), ""},
      {"namesakes changed alike by OURS, one edited by THEIRS: which is which is a conflict", stab({X5, X12}),
       stab({X7, X9}), stab({X5e, X12}), FileFormat::Dan, stab({X7, X9}), "\"X\": namesakes\n"},
      {"namesakes both sides changed alike: a conflict for each", stab({X5, X12}), stab({X7, X9}),
       stab({stabWith("X", 4, "7", 1, "P"), stabWith("X", 4, "9", 1, "P")}), FileFormat::Dan, stab({X7, X9}),
       "\"X\": namesakes\n\"X\": namesakes\n"},
      {"a family changed: its block comes whole, the other side's common fields kept",
       diodes({led("L", "R")}), diodes({led("L", "R", "LED3")}), diodes({diode("L", "LED5")}), FileFormat::Dan,
       diodes({diode("L", "LED3")}), ""},
      {"both changed the family differently: the record is one conflict", diodes({diode("D", "")}),
       diodes({led("D", "R")}), diodes({record({"D", "XX", "E", "", ""}, 0)}), FileFormat::Dan,
       diodes({led("D", "R")}), "\"D\" diodeType: base \"OB\", ours \"IZ\", theirs \"XX\"\n"},
      {"header members", stab({A}, 7), stab({A}, 8), stab({A}, 7), FileFormat::Dan, stab({A}, 8), ""},
      {"header members changed differently", stab({A}, 7), stab({A}, 8), stab({A}, 9), FileFormat::Dan, stab({A}, 8),
       "header Код (databaseCode): base 7, ours 8, theirs 9\n"},
      {"an old layout is merged as converted", stab({stabWith("A", 3, ""), stabWith("B", 3, "")}, 7, "TSR27"),
       stab({stabWith("A", 3, ""), stabWith("B", 3, "s")}), stab({stabWith("A", 3, "", 1, "X"), stabWith("B", 3, "")}, 7, "TSR27"),
       FileFormat::Dan, stab({stabWith("A", 3, "", 1, "X"), stabWith("B", 3, "s")}), ""},
      {"colour codes", codFile("TSR23", "F", {code("A", "red"), code("B", "red")}),
       codFile("TSR23", "F", {code("A", "blue"), code("B", "red")}), codFile("TSR23", "G", {code("A", "red")}),
       FileFormat::Cod, codFile("TSR23", "G", {code("A", "blue")}), ""},
      {"colour codes in conflict", codFile("TSR23", "F", {code("A", "red")}), codFile("TSR23", "F", {code("A", "blue")}),
       codFile("TSR23", "F", {code("A", "green")}), FileFormat::Cod, codFile("TSR23", "F", {code("A", "blue")}),
       "\"A\" 1 Полоска (band1): base \"red\", ours \"blue\", theirs \"green\"\n"},
      {"price lists", priceFile("v", "s", {{"A", "1", "R", 0}, {"B", "2", "R", 1}}),
       priceFile("v", "s", {{"A", "1", "R", 3}, {"B", "2", "R", 1}}),
       priceFile("v", "s", {{"A", "1", "R", 0}, {"C", "5", "E", 0}, {"B", "2", "R", 1}}), FileFormat::Pl,
       priceFile("v", "s", {{"A", "1", "R", 3}, {"C", "5", "E", 0}, {"B", "2", "R", 1}}), ""},
      {"the version file", versionFile(5, "10"), versionFile(6, "10"), versionFile(5, "12"), FileFormat::InfoVer,
       versionFile(6, "12"), ""},
      {"the version file in conflict", versionFile(5, "10"), versionFile(6, "10"), versionFile(7, "10"),
       FileFormat::InfoVer, versionFile(6, "10"), "header Версия (versionNumber): base 5, ours 6, theirs 7\n"},
  };
  // No side is preferred here, so the files compared are those of unsettled merges.
  for (const Case& c : cases) {
    const Merged m = merge(c.base, c.ours, c.theirs, c.format);
    // Compares the whole text, so the number of conflicts and their order count too; an empty
    // expectation means that none may be found.
    EXPECT_EQ(m.conflicts, c.conflicts) << c.what;
    // Tested with == inside EXPECT_TRUE, so a failure prints the name of the case and not two
    // binary files.
    EXPECT_TRUE(m.out == c.out) << c.what;
  }
}

// Where one side changed nothing, the other is written byte for byte, moves and namesakes included.
TEST(Merge, GivesTheChangedSideWhereTheOtherChangedNothing) {
  // The changed files mix a new header value, moves, additions, removals and repeated names, such
  // as the price entry A listed twice.
  const struct {
    std::string base, changed;
    FileFormat format;
  } files[] = {
      {stab({A, B, C}, 7), stab({C, stabWith("A", 1, "X"), D, B}, 8), FileFormat::Dan},
      {diodes({led("L", "R"), led("L", "G"), diode("D", "")}), diodes({led("L", "G"), diode("D", "x"), led("L", "R")}),
       FileFormat::Dan},
      {codFile("TSR23", "F", {code("A", "red")}), codFile("TSR23", "G", {code("B", "red"), code("A", "x")}), FileFormat::Cod},
      {priceFile("v", "s", {{"A", "1", "R", 0}}), priceFile("w", "s", {{"A", "1", "R", 1}, {"A", "1", "R", 1}}),
       FileFormat::Pl},
      {versionFile(5, "10"), versionFile(6, "11"), FileFormat::InfoVer},
  };
  for (const auto& f : files) {
    // The four calls cover a change in OURS alone, in THEIRS alone, the same change in both, and
    // no change at all. In the last one the repeated names are already in BASE, so they must pair
    // with themselves without a conflict.
    EXPECT_TRUE(merge(f.base, f.changed, f.base, f.format).out == f.changed);
    EXPECT_TRUE(merge(f.base, f.base, f.changed, f.format).out == f.changed);
    EXPECT_TRUE(merge(f.base, f.changed, f.changed, f.format).out == f.changed);
    EXPECT_TRUE(merge(f.changed, f.changed, f.changed, f.format).out == f.changed);
  }
}

// Every kind's records go through the value tree: two people's edits of one record's fields both land.
TEST(Merge, MergesTheFieldsOfEveryKind) {
  for (const KindHandler& kind : elementKinds()) {
    const RecordCodec& codec = kind.records();
    // The values of a blank record serve as the template: they give the field keys in order, with
    // the type name's key first.
    const json::Object blank = codec.values(codec.blank()).object();
    std::vector<std::string> texts;  // the top-level texts after the type name
    // Starts at 1 to pass over the type name, since changing it would make another record. Numbers
    // and nested values are left out because the edits below put plain texts in.
    for (size_t i = 1; i < blank.size(); ++i)
      if (blank[i].second.isString()) texts.push_back(blank[i].first);
    // Both texts[0] and texts[1] are indexed below, so a kind with fewer than two must stop the
    // test here.
    ASSERT_GE(texts.size(), 2u) << kind.kind().name;
    // Builds an element from the blank one with the given fields replaced; keys not in the set
    // keep their blank values. The set is taken by value because the name is appended to it.
    const auto element = [&](const std::string& name, std::vector<std::pair<std::string, std::string>> set) {
      json::Object o = blank;
      set.emplace_back(blank[0].first, name);
      for (auto& [key, value] : o)
        for (const auto& [field, text] : set)
          if (key == field) value = text;
      return codec.fromValues(o);
    };
    // Both sides edit record A but in different fields, and THEIRS also adds C. The merged A must
    // carry x and y together, with B and C after it.
    const std::vector<Element> base{element("A", {}), element("B", {})},
        ours{element("A", {{texts[0], "x"}}), element("B", {})},
        theirs{element("A", {{texts[1], "y"}}), element("B", {}), element("C", {})};
    const MergeResult r = mergeElements(kind, base, ours, theirs);
    EXPECT_TRUE(r.conflicts.empty()) << kind.kind().name;
    // BASE is not needed any more: the result together with the two sides is enough to build the
    // merged list.
    EXPECT_EQ(mergedElements(kind, r, ours, theirs),
              (std::vector<Element>{element("A", {{texts[0], "x"}, {texts[1], "y"}}), element("B", {}), element("C", {})}))
        << kind.kind().name;
  }
}

TEST(Merge, SettlesEachConflictBySide) {
  // Three conflicts are set up: the header code (7 to 8 or 9), the analog of A (X or Y), and B,
  // which OURS changed and THEIRS removed. Slot 15 of A is changed by THEIRS alone, so PR is not
  // in conflict and must appear whichever side is chosen.
  const std::string base = stab({A, B}, 7), ours = stab({stabWith("A", 1, "X"), stabWith("B", 1, "X")}, 8),
                    theirs = stab({stabWith("A", 1, "Y", 15, "PR")}, 9);
  EXPECT_TRUE(merge(base, ours, theirs, FileFormat::Dan, MergeSide::Ours).out ==
              stab({stabWith("A", 1, "X", 15, "PR"), stabWith("B", 1, "X")}, 8));
  // Every change of OURS is in conflict here, so settling them all to THEIRS gives the THEIRS file
  // exactly, without B and with the code 9.
  EXPECT_TRUE(merge(base, ours, theirs, FileFormat::Dan, MergeSide::Theirs).out == stab({stabWith("A", 1, "Y", 15, "PR")}, 9));

  // The editor's way: its elements, each conflict settled and settled back.
  const KindHandler& kind = kindNamed("STAB");
  // Returns the elements by value, so they outlive the temporary load result they come from.
  const auto elements = [&](const std::string& file) { return loadDatabase(file, kind).db.elements; };
  const auto b = elements(base), o = elements(ours), t = elements(theirs);
  MergeResult r = mergeElements(kind, b, o, t);
  ASSERT_EQ(r.conflicts.size(), 2u);  // A's analog; B changed and removed (the header is the caller's)
  EXPECT_FALSE(r.settled());
  // Every conflict has to be given a side before settled() turns true; it was false above with
  // none settled.
  for (size_t i = 0; i < r.conflicts.size(); ++i) settle(r, i, MergeSide::Theirs);
  EXPECT_TRUE(r.settled());
  EXPECT_EQ(mergedElements(kind, r, o, t), elements(theirs));
  // Settling again replaces the earlier choice. B, dropped a moment ago, comes back, because the
  // list is built afresh from the result and the two sides at each call.
  for (size_t i = 0; i < r.conflicts.size(); ++i) settle(r, i, MergeSide::Ours);
  EXPECT_EQ(mergedElements(kind, r, o, t), elements(stab({stabWith("A", 1, "X", 15, "PR"), stabWith("B", 1, "X")})));
}

TEST(Merge, RefusesFilesItCannotMerge) {
  // THEIRS is a diode file with no records, so it is the kind of the file that is refused and not
  // something in a record.
  EXPECT_THROW(merge(stab({A}), stab({A}), diodes({}), FileFormat::Dan), FormatError);
  // OURS is cut after 40 bytes, in the middle of its data, while the other two files are whole.
  EXPECT_THROW(merge(stab({A}), stab({A, B}).substr(0, 40), stab({A}), FileFormat::Dan), FormatError);
  // The length byte promises five characters and two follow, so reading OURS fails within its
  // version tag.
  EXPECT_THROW(merge(codFile("TSR23", "F", {}), "\x05TS", codFile("TSR23", "F", {}), FileFormat::Cod), FormatError);
}
