/*
 * Builds database files in memory and checks what loading, checking, saving and JSON import make
 * of them, then drives the dialogs of the STAB kind and the value block of `Element`. The dialog
 * tests queue handlers in `FakeUi` before the call that opens a dialog; a handler fills the
 * `DialogModel` and returns true for OK or false for Cancel. Dialog controls are addressed by
 * number and element values by position, so a change in either numbering has to be followed here.
 */
#include <gtest/gtest.h>

#include "core/formats/formats.h"
#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/engine/layout.h"
#include "core/formats/database_file.h"
#include "core/kinds/kinds.h"
#include "fake_ui.h"
#include "fixtures.h"

using namespace quillon;
using namespace quillon::test;

// The tag is kept as read and `convertedFrom` stays empty, so the caller sees no sign of a
// conversion. A file with no records is valid too and gives an empty list.
TEST(StabFile, OtherTagsReadSilentlyInCurrentLayout) {
  const LoadResult r = loadDatabase(stabFile("TSR26", {stabFields("X")}), kindNamed("STAB"));
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.db.versionTag, "TSR26");
  EXPECT_TRUE(r.db.convertedFrom.empty());
  EXPECT_EQ(r.db.elements.size(), 1u);
  EXPECT_TRUE(loadDatabase(stabFile("TSR28", {}), kindNamed("STAB")).db.elements.empty());
}

TEST(StabFile, EarlyEndKeepsTheRecordsRead) {
  // Two records promised and one and a half present; then a count far beyond the bytes.
  std::string file = stabFile("TSR28", {stabFields("A"), stabFields("B")});
  // Ten bytes off the end leave the first record whole and the second begun but incomplete, so
  // only "A" may come back.
  file.resize(file.size() - 10);
  LoadResult r = loadDatabase(file, kindNamed("STAB"));
  // ASSERT rather than EXPECT, because the next line dereferences the optional error.
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->kind(), ArchiveError::Kind::EndOfFile);
  ASSERT_EQ(r.db.elements.size(), 1u);
  EXPECT_EQ(r.db.elements[0].text(0), "A");

  // The count is the largest 32-bit signed value, while the bytes hold one record; reading has to
  // end with the bytes and still hand over that record.
  r = loadDatabase(stabFile("TSR28", {stabFields("A")}, 0, 2147483647), kindNamed("STAB"));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.db.elements.size(), 1u);
}

TEST(StabFile, CheckedThenReadOneAtATimeAsLoaded) {
  // The previous layout, the current one, a cut file and a count beyond the bytes.
  std::string cut = stabFile("TSR28", {stabFields("A"), stabFields("B")});
  cut.resize(cut.size() - 10);
  const KindHandler& kind = kindNamed("STAB");
  for (const std::string& file : {stabFile("TSR27", {stabFields("A"), stabFields("B")}),
                                  stabFile("TSR28", {stabFields("A"), stabFields("B")}), cut,
                                  stabFile("TSR28", {stabFields("A")}, 0, 2147483647)}) {
    // Both paths must agree on error, tag and conversion, but `checkDatabase` leaves the element
    // list empty; the records come later from `forEachRecord`, which is given the check's result.
    const LoadResult loaded = loadDatabase(file, kind);
    const CheckedDatabase checked = checkDatabase(file, kind);
    ASSERT_EQ(checked.loaded.error.has_value(), loaded.error.has_value());
    EXPECT_TRUE(checked.loaded.db.elements.empty());
    EXPECT_EQ(checked.loaded.db.convertedFrom, loaded.db.convertedFrom);
    EXPECT_EQ(checked.loaded.db.versionTag, loaded.db.versionTag);
    // The cut file and the oversized count end here: only their messages are compared, under the
    // same file name, and no records are walked.
    if (loaded.error) {
      EXPECT_EQ(checked.loaded.error->message("f"), loaded.error->message("f"));
      continue;
    }
    std::vector<Element> one;
    forEachRecord(file, kind, checked, [&](Source& src) {
      ElementSink sink;
      walk(kind.declaration().layout, src, sink);
      one.push_back(sink.take());
    });
    // Comparing saved bytes under identical header arguments covers the values and the order of
    // the records at once.
    EXPECT_EQ(saveDatabase("T", "S", 0, one, kind), saveDatabase("T", "S", 0, loaded.db.elements, kind));
  }
}

TEST(StabDialog, CodeTablesOnAddEditAndCopy) {
  const auto& kind = kindNamed("STAB");
  FakeUi ui;
  // Add: defaults shown, texts translated into codes; a typed text in no row is refused with a word and
  // stays in the box until it is put right.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(cp1251ToUtf8(m.text(1093)), "Нет");
    EXPECT_EQ(cp1251ToUtf8(m.text(1094)), "Нет");
    EXPECT_EQ(cp1251ToUtf8(m.text(1090)), "Отечественные");
    m.setText(1009, "BZX55C3V3");
    m.setText(1094, *utf8ToCp1251("Стабисторы"));
    m.setText(1093, *utf8ToCp1251("Прецизионные"));
    m.setText(1090, "typed");
    m.setText(1054, "min");
    m.setText(1053, "max");
    return true;
  });
  // Answers the dialog shown again after the refusal. Emptying the box is accepted and stores an
  // empty code, as the `standard` check below shows.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1090), "typed");
    m.setText(1090, "");
    return true;
  });
  auto added = kind.add(ui, 0);
  ASSERT_TRUE(added);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "«typed» нет среди значений поля «Стандарт»: «Отечественные», «Зарубежные». "
                                 "Выберите значение из списка.");
  auto json = kind.toJson(*added);
  EXPECT_EQ(json.find("zenerKind")->str(), "SB");
  EXPECT_EQ(json.find("purpose")->str(), "PR");
  EXPECT_EQ(json.find("standard")->str(), "");
  EXPECT_EQ(json.find("iMax")->str(), "max");
  EXPECT_EQ(json.find("iMin")->str(), "min");

  // Edit: codes shown as texts; an unknown stored code shows nothing and survives OK untouched; a refused
  // text and Cancel change nothing.
  Element e = *added;
  // Value 15 is shown in control 1093, 16 in 1090 and 17 in 1094. "ZZ" matches no row of the
  // table, so its control appears empty.
  e.setText(15, "ZZ");
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(cp1251ToUtf8(m.text(1094)), "Стабисторы");
    EXPECT_EQ(m.text(1093), "");
    return true;
  });
  ASSERT_TRUE(kind.edit(ui, e));
  EXPECT_EQ(e.text(15), "ZZ");
  // Only one answer is queued, with nothing to correct the text, so `edit` has to return false and
  // leave the element alone.
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1090, "typed");
    return true;
  });
  EXPECT_FALSE(kind.edit(ui, e));
  EXPECT_EQ(e.text(15), "ZZ");
  EXPECT_EQ(e.text(16), "");

  // Cancel changes nothing; copy and add builds a new element from the dialog.
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1009, "changed");
    return false;
  });
  EXPECT_FALSE(kind.edit(ui, e));
  EXPECT_EQ(e.text(0), "BZX55C3V3");
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1009, "copy");
    return true;
  });
  const auto copy = kind.copyAndAdd(ui, e);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->text(0), "copy");
  EXPECT_EQ(copy->text(15), "");  // unknown code: a new element takes no code
  EXPECT_EQ(copy->text(17), "SB");
}

TEST(StabDialog, VoltageButtons) {
  struct Case {
    int button;
    std::string type, before, after;
  };
  // Button 1371 takes the last two characters of the type and 1372 the last three, or the whole of
  // a shorter text. 1373 takes the last three and puts a point in place of the middle one,
  // whatever it is: "5V1" gives "5.1" and "56A" gives "5.A". An empty type, or one under three
  // characters for 1373, leaves the old value.
  const Case cases[] = {
      {1371, "BZX55C12", "", "12"},   {1372, "D814V100", "", "100"}, {1373, "BZX79C5V1", "", "5.1"},
      {1373, "KS156A", "", "5.A"},    {1371, "D818", "", "18"},      {1371, "", "keep", "keep"},
      {1372, "AB", "", "AB"},         {1373, "AB", "keep", "keep"},
  };
  const auto& kind = kindNamed("STAB");
  for (const auto& c : cases) {
    FakeUi ui;
    ui.dialogs.push_back([&](DialogModel& m) {
      m.setText(1009, c.type);
      m.setText(1050, c.before);
      m.trigger(c.button);
      EXPECT_EQ(m.text(1050), c.after) << c.type << " " << c.button;
      return false;
    });
    kind.add(ui, 0);
  }
}

TEST(Formats, ClearErrors) {
  // Returns a fixed text when nothing is thrown, so a missing exception shows up as a failed
  // comparison.
  auto errorOf = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  };
  ArchiveWriter unknown;
  unknown.writeString("TSR01");
  unknown.writeString("SPECIFIC_DAN_NONE");
  EXPECT_NE(errorOf([&] { loadFile(unknown.bytes(), FileFormat::Dan, "u.dan"); }).find("SPECIFIC_DAN_NONE"),
            std::string::npos);
  // One missing byte is enough. Unlike `loadDatabase`, which returns the error beside the records,
  // `loadFile` throws it with the file name in the message.
  std::string cut = stabFile("TSR28", {stabFields("A")});
  cut.pop_back();
  EXPECT_EQ(errorOf([&] { loadFile(cut, FileFormat::Dan, "c.dan"); }), "Attempted to access c.dan past its end.");

  auto doc = loadFile(stabFile("TSR28", {stabFields("A")}), FileFormat::Dan, "a")->dump();
  // The elements are the last member of the document. `el` refers into `doc`, so the edits below
  // change what `json::write` produces.
  auto& el = std::get<json::Object>(std::get<json::Array>(std::get<json::Object>(doc.v).back().second.v)[0].v);
  el[0].second = json::Value("中");
  EXPECT_NE(errorOf([&] { importFile(json::write(doc), FileFormat::Dan); }).find("outside Windows-1251"), std::string::npos);
  // Puts a valid text back first, so that the next import can fail only for the member removed
  // from the end.
  el[0].second = json::Value("A");
  el.pop_back();
  EXPECT_NE(errorOf([&] { importFile(json::write(doc), FileFormat::Dan); }).find("zenerKind"), std::string::npos);
}

// Letter case is ignored, and the full name INFOVER.DAN wins over its extension. An unknown
// extension gives an empty result.
TEST(Formats, FileTypeFromName) {
  EXPECT_EQ(formatFromPath("/x/INFOVER.DAN"), FileFormat::InfoVer);
  EXPECT_EQ(formatFromPath("a.Dan"), FileFormat::Dan);
  EXPECT_EQ(formatFromPath("a.COD"), FileFormat::Cod);
  EXPECT_EQ(formatFromPath("a.pl"), FileFormat::Pl);
  EXPECT_FALSE(formatFromPath("a.txt"));
}

// An element keeps its values in one block whose value ends take two bytes while the values are short and
// four once they pass 64 KiB; edits across that line keep every value.
TEST(ElementBlock, ValuesSurviveEditsAcrossTheWidthOfTheirEnds) {
  // 70000 is above 65536, so storing this one value forces the wider ends.
  const std::string big(70000, 'x');
  ElementBuilder b;
  b.append("KT315");
  b.appendInteger(-2);
  b.append("");
  Element e = b.take();
  EXPECT_EQ(b.size(), 0u);  // ready for the next
  const Element before = e;

  e.setText(2, big);
  EXPECT_EQ(e.size(), 3u);
  EXPECT_EQ(e.text(0), "KT315");
  EXPECT_EQ(e.integer(1), -2);
  EXPECT_EQ(e.text(2), big);
  e.append("tail");
  EXPECT_EQ(e.text(3), "tail");
  // The integer counts as four bytes: 5 + 4 + 70000 + 4 = 70013, without the value ends.
  EXPECT_EQ(e.payloadBytes(), 5u + 4u + big.size() + 4u);

  Element copy = e;
  EXPECT_EQ(copy, e);
  // Dropping the long value brings the copy back to 13 bytes, the crossing in the other direction;
  // the values after it must still be found.
  copy.setText(2, "");
  copy.setInteger(1, 7);
  EXPECT_EQ(copy.integer(1), 7);
  EXPECT_EQ(copy.text(3), "tail");
  EXPECT_FALSE(copy == e);
  EXPECT_EQ(e.text(2), big);  // a copy is its own

  Element moved = std::move(copy);
  EXPECT_EQ(moved.text(0), "KT315");
  EXPECT_EQ(Element().size(), 0u);
  // `before` was copied ahead of the growth and must still hold the empty third value.
  EXPECT_FALSE(before == e);
  EXPECT_EQ(before.text(2), "");
}
