// Packages, fuse holders, switches, pin designations, connectors and SMD codes.
#include <gtest/gtest.h>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/database/dan_editor.h"
#include "core/formats/database_file.h"
#include "core/kinds/kinds.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;

// Drives the catalogue kinds without a real window: functions queued in FakeUi fill dialog
// controls by number and return true for OK or false for Cancel, and the tests then examine the
// resulting elements. Plain tests call a kind's add, edit, write and listLine directly, while
// CatalogueEditorTest goes through DanEditor, where duplicates, messages and the current element
// come in. Answers must be queued before the call that uses them. A record lists its field texts
// in file order, so results are compared as archive bytes, list lines or fields looked up by name.
TEST(CatalogueDialogs, AddDefaults) {
  struct Case {
    const KindHandler& kind;
    int subgroup;
    Record written;  // the new element as the file holds it
  };
  const Case cases[] = {
      {kindNamed("KORPUS"), -1, {"", "R", ""}},
      {kindNamed("DERGPRED"), -1, {"", "", "R", "", "", "", "OB", "#0", "NT", "NT", ""}},
      {kindNamed("PEREKL"), 26, {"", "R", "", "", "DIP", "", "", "", "", "", "", "NC", "", "", "NC", "", "NC"}},
      {kindNamed("PIN"), -1, {"", "R", "", "", "NC", "P"}},
      {kindNamed("SMD_CODES"), -1, {"", "", "NOT", "", "", "NOT"}},
      {kindNamed("CN"), -1, {"", "E", ""}},
  };
  for (const auto& c : cases) {
    FakeUi ui;
    // OK with no control touched, so the non-empty values expected above come from the defaults
    // alone, such as "DIP" from subgroup 26.
    ui.dialogs.push_back([](DialogModel&) { return true; });
    const auto e = c.kind.add(ui, c.subgroup);
    ASSERT_TRUE(e) << c.kind.kind().name;
    ArchiveWriter w, expected;
    c.kind.write(w, *e);
    // Comparing written bytes also fixes the number and order of the values, and their stored
    // form: the fuse holder's flag must come out as the text "#0".
    writeRecord(expected, c.written);
    EXPECT_EQ(w.bytes(), expected.bytes()) << c.kind.kind().name;
  }
}

// A pin code is looked up with its case: "T" gives a name, while "t" leaves nothing after the
// dash, just as an empty code does. SMD lines append values of the type's own group: the zener's
// 5.1, 0.2, 5 keep their stored order, the double Schottky's 30, 0.2, 3 come out as 0.2 А, 30 В, 3
// ГГц, and the digital transistor shows none of its four.
TEST(CatalogueLists, PinAndSmdLinesHaveTheirOwnFormats) {
  struct Case {
    const KindHandler& kind;
    Record record;
    const char* line;  // UTF-8
  };
  const Case cases[] = {
      {kindNamed("PIN"), {"KT315", "R", "", "TO-92", "T", "P"}, "KT315 - Транзистор"},
      {kindNamed("PIN"), {"K50", "R", "", "", "C", "P"}, "K50 - Конденсаторы"},
      {kindNamed("PIN"), {"X", "R", "", "", "", "P"}, "X - "},
      {kindNamed("PIN"), {"Y", "R", "", "", "t", "P"}, "Y - "},
      {kindNamed("SMD_CODES"), {"1A", "BC846", "", "", "", "NOT"}, "1A - BC846 - Не задано"},
      {kindNamed("SMD_CODES"), {"Z5", "BZX84", "", "", "", "zener", "5.1", "0.2", "5"}, "Z5 - BZX84 - Стабилитрон, 5.1 В, 0.2 Вт, 5 %"},
      {kindNamed("SMD_CODES"), {"24", "DTC", "", "", "", "pnp_dtr", "50", "0.1", "10", "47"},
       "24 - DTC - Биполярный цифровой транзистор PNP"},
      {kindNamed("SMD_CODES"), {"V", "BB", "", "", "", "var", "30"}, "V - BB - Варикап, 30 пФ"},
      {kindNamed("SMD_CODES"), {"S", "BAT", "", "", "", "d_diode_s", "30", "0.2", "3"}, "S - BAT - Два диода Шоттки, 0.2 А, 30 В, 3 ГГц"},
      {kindNamed("SMD_CODES"), {"Q", "x", "", "", "", ""}, "Q - x - "},
  };
  for (const auto& c : cases) {
    // Going through a file image also tests that the reader takes the right number of values for
    // each SMD type: six common ones, then one for a varicap, three for a zener and four for a
    // digital transistor.
    const LoadResult r = loadDatabase(danFile(c.kind.kind().currentTag, sig(c.kind), {c.record}), c.kind);
    ASSERT_FALSE(r.error) << c.line;
    EXPECT_EQ(c.kind.listLine(r.db.elements[0]), u(c.line));
  }
}

class CatalogueEditorTest : public TempDirTest {
 protected:
  // Must stay declared before editor: members are constructed in declaration order, and editor is
  // built from this object.
  FakeUi ui;
  DanEditor editor{ui};

  // Add with "Добавить" ticked, picking `files` (or cancelling) under the standard `standard`.
  void batch(std::optional<std::vector<std::string>> files, const char* standard = nullptr, bool open = true) {
    // Queued only when the dialog will open the picker; a choice left over would answer a later
    // one.
    if (open) ui.openManyChoices.push_back(std::move(files));
    ui.dialogs.push_back([=](DialogModel& m) {
      m.setInteger(1324, 1);
      if (open) m.trigger(1003);
      // Set after the files are picked, so the standard has to be read on OK and not at the moment
      // of picking.
      if (standard) m.setText(1091, u(standard));
      return true;
    });
    editor.add();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < editor.elementCount(); ++i) out.push_back(editor.listLine(i));
    return out;
  }
};

TEST_F(CatalogueEditorTest, PackagesFromPickedFilesSkipDuplicatesAndOddNames) {
  ui.openChoices.push_back(put("k.dan", danFile("TSR39", "SPECIFIC_DAN_KORPUS", {{"TO-92", "R", "KT"}})));
  ASSERT_TRUE(editor.open());
  // Cancelled after looking at the presets, so the database still holds one element when the batch
  // starts.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1091), u("Отечественные"));  // the batch combo opens on its first item
    EXPECT_FALSE(controlIn(m.form(), 1324)->unavailable);
    return false;
  });
  editor.add();

  batch(std::vector<std::string>{"/pics/SOT-23.gif", "/pics/SOT-89.gif", "/pics/TO-92.gif", "/pics/SOT-23.gif",
                                 "/pics/DIP8.jpeg", "/pics/abc", "/pics/\xD0\x9A\xD0\xA2-26.gif",
                                 "/pics/\xE4\xB8\xAD.gif"},
        "Зарубежные");
  EXPECT_EQ(lines(), (std::vector<std::string>{"TO-92", "SOT-23", "SOT-89", "DIP8.", "abc", u("КТ-26")}));
  EXPECT_EQ(editor.currentIndex(), 5);
  EXPECT_EQ(ui.currentFolders, std::vector<std::string>{"/pics"});
  // No duplicate warning; the one message names the file the code page cannot hold.
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("\xE4\xB8\xAD.gif"), std::string::npos);
  const auto& k = kindNamed("KORPUS");
  // Element 1 is SOT-23, the first of the batch: it takes the standard chosen in the dialog and
  // has no analog, while element 0 keeps the analog it was loaded with.
  EXPECT_EQ(k.field(editor.collection(4)[1], "standard"), "E");
  EXPECT_EQ(k.field(editor.collection(4)[1], "analog"), "");
  EXPECT_EQ(k.field(editor.collection(4)[0], "analog"), "KT");

  // A selection far beyond 52000 characters is added whole; a single file leaves the folder alone.
  std::vector<std::string> many;
  // Each path has 101 to 103 characters, about 61,700 in all.
  for (int i = 0; i < 600; ++i) many.push_back("/pics/" + std::string(90, 'P') + std::to_string(i) + ".gif");
  batch(many);
  EXPECT_EQ(editor.elementCount(), 606);
  EXPECT_EQ(k.field(editor.collection(4).back(), "standard"), "R");
  batch(std::vector<std::string>{"/other/TO-220.gif"});
  EXPECT_EQ(editor.elementCount(), 607);
  // One entry from each of the two batches with several files; the pick from /other added no
  // third.
  EXPECT_EQ(ui.currentFolders.size(), 2u);

  // Ticked without a folder, or with the folder dialog cancelled: nothing added, the last is current.
  editor.setCurrentIndex(0);
  // The current element was just moved to 0, so index 606 afterwards shows that a batch adding
  // nothing still selects the last line. The first call never opens the picker; the second opens
  // it and gets no files.
  batch(std::nullopt, nullptr, false);
  batch(std::nullopt);
  EXPECT_EQ(editor.elementCount(), 607);
  EXPECT_EQ(editor.currentIndex(), 606);

  // Unticked, Add is a single add with its duplicate warning.
  ui.messages.clear();
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1009, "TO-92");
    return true;
  });
  editor.add();
  EXPECT_EQ(editor.elementCount(), 608);
  EXPECT_EQ(ui.messages.size(), 1u);

  // Edit and copy offer no batch.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_TRUE(controlIn(m.form(), 1324)->unavailable);
    return false;
  });
  editor.edit();
}

// A file picked twice gives one connector, and its name fills both typeName and pictureFile. The
// single add shares the foreign default but leaves the picture empty, as no file was picked.
TEST_F(CatalogueEditorTest, ConnectorsTakeTheNameAsPictureAndAreForeignByDefault) {
  editor.chooseKind(14);
  batch(std::vector<std::string>{"/c/DB-9.gif", "/c/DB-9.gif"});
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1090), u("Зарубежные"));
    m.setText(1009, "RJ45");
    return true;
  });
  editor.add();
  const auto& k = kindNamed("CN");
  ASSERT_EQ(editor.elementCount(), 2);
  EXPECT_EQ(k.field(editor.collection(14)[0], "typeName"), "DB-9");
  EXPECT_EQ(k.field(editor.collection(14)[0], "pictureFile"), "DB-9");
  EXPECT_EQ(k.field(editor.collection(14)[0], "standard"), "E");
  EXPECT_EQ(k.field(editor.collection(14)[1], "standard"), "E");
  EXPECT_EQ(k.field(editor.collection(14)[1], "pictureFile"), "");
}

// The flag is a number in its control and "#" with that number in the record: 1 is written as
// "#1", and "#5" is shown as 5. Codes such as "OB" and "MP" are shown by their table names.
TEST(CatalogueDialogs, FuseHolderFlagAndCodes) {
  const auto& k = kindNamed("DERGPRED");
  FakeUi ui;
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1093), u("Обычные"));
    EXPECT_EQ(m.text(1037), u("Нет"));
    EXPECT_EQ(m.integer(1190), 0);
    m.setText(1009, "FH");
    m.setInteger(1190, 1);
    return true;
  });
  const auto e = k.add(ui, -1);
  ASSERT_TRUE(e);
  ArchiveWriter w, expected;
  k.write(w, *e);
  writeRecord(expected, {"FH", "", "R", "", "", "", "OB", "#1", "NT", "NT", ""});
  EXPECT_EQ(w.bytes(), expected.bytes());

  Element mp = loadDatabase(danFile("TSR42", "SPECIFIC_DAN_DERGPRED", {{"F", "", "R", "", "", "", "MP", "#5", "", "", ""}}), k)
                   .db.elements[0];
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1093), u("Монтаж на плату"));
    EXPECT_EQ(m.integer(1190), 5);
    m.setText(1037, "typed");  // in no row: refused, and Cancel keeps the code
    return true;
  });
  // The script answers OK, yet edit returns false because the text in 1037 names no row; the
  // element keeps its empty code instead of taking the text.
  EXPECT_FALSE(k.edit(ui, mp));
  EXPECT_EQ(k.field(mp, "bodyMaterial"), "");
  EXPECT_EQ(k.field(mp, "purpose"), "MP");
}

TEST(CatalogueDialogs, SwitchFamiliesDefaultsAndColourCodesOutOfEveryTable) {
  const auto& k = kindNamed("PEREKL");
  FakeUi ui;
  ui.dialogs.push_back([](DialogModel&) { return true; });
  const auto rocker = k.add(ui, 27);
  ASSERT_TRUE(rocker);
  EXPECT_EQ(ui.dialogIds.back(), 235);
  EXPECT_EQ(k.field(*rocker, "switchType"), "KLAV");
  EXPECT_EQ(k.field(*rocker, "rockerBacklight"), u("Да"));
  EXPECT_EQ(k.field(*rocker, "rockerPattern"), "ON-ON");
  EXPECT_EQ(k.field(*rocker, "caseColour"), "CH");
  EXPECT_EQ(k.field(*rocker, "backlightColour"), "NC");
  EXPECT_EQ(k.field(*rocker, "caseType"), "");

  // A colour code of no table: untouched it stays; a chosen colour is stored; a typed name in no row is
  // refused, and the box put back as it came keeps the code.
  Element e = loadDatabase(danFile("TSR11", "SPECIFIC_DAN_PEREKL",
                                   {{"K", "R", "", "", "KLAV", "", "", "", "Нет", "ON-OFF", "", "", "", "", "XX", "CH", "ZZ"}}),
                           k)
                  .db.elements[0];
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1258), "");
    EXPECT_EQ(m.text(1094), "ON-OFF");
    m.setText(1259, u("Серый"));
    m.setText(1185, "pink");
    return true;
  });
  // Both queued dialogs serve the one edit below: "pink" is refused and the dialog comes up again.
  // This pass touches only 1185, so SER in keyColour shows that the other input of the first pass
  // survived the refusal. The emptied box matches how ZZ was shown, which counts as unchanged and
  // keeps the code.
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1185, "");
    return true;
  });
  ASSERT_TRUE(k.edit(ui, e));
  EXPECT_EQ(k.field(e, "caseColour"), "XX");
  EXPECT_EQ(k.field(e, "keyColour"), "SER");
  EXPECT_EQ(k.field(e, "backlightColour"), "ZZ");

  // DIP: a typed text in no row is refused and leaves the material; rocker-only combos are sorted.
  Element dip = loadDatabase(danFile("TSR11", "SPECIFIC_DAN_PEREKL", {record({"D", "R", "", "", "DIP", ""}, 11)}), k)
                    .db.elements[0];
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1093, u("Никель. Напыление золота"));
    return true;
  });
  ASSERT_TRUE(k.edit(ui, dip));
  EXPECT_EQ(ui.dialogIds.back(), 232);
  EXPECT_EQ(k.field(dip, "dipContactMaterial"), "NG");
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1093, "typed");
    return true;
  });
  EXPECT_FALSE(k.edit(ui, dip));
  EXPECT_EQ(k.field(dip, "dipContactMaterial"), "NG");
  // Sorted by character: the digit comes before the letters, "ON-OFF" before its own extension
  // "ON-OFF-ON", and "ON-ON" last because F precedes N.
  EXPECT_EQ(controlIn(k.declaration().forms[1].form, 1094)->items,
            (std::vector<std::string>{"2xON-OFF", "ON-OFF", "ON-OFF-ON", "ON-ON"}));
  EXPECT_EQ(controlIn(k.declaration().forms[1].form, 1185)->items.size(), 8u);
}

// A record is six common values plus the group of its type, so its size tells which group it
// carries: 7 for a varicap with one value, 9 for a Schottky diode with three, 6 for an empty type.
TEST(CatalogueDialogs, SmdCodesKeepOnlyTheGroupOfTheirType) {
  const auto& k = kindNamed("SMD_CODES");
  FakeUi ui;
  ui.openChoices.push_back(std::nullopt);
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1093), u("Не задано"));
    EXPECT_EQ(m.text(1009), u("Не задано"));
    m.setText(1374, "V2");
    m.setText(1009, u("Варикап"));
    m.setText(1465, "30");
    m.setText(1466, "40");  // a Schottky value of a varicap
    m.trigger(1460);
    EXPECT_EQ(m.text(1137), "SOT-89");
    m.setText(1147, "old");
    m.trigger(1376);  // the chooser cancelled empties the box
    EXPECT_EQ(m.text(1147), "");
    return true;
  });
  const auto var = k.add(ui, -1);
  ASSERT_TRUE(var);
  EXPECT_EQ(var->size(), 7u);
  EXPECT_EQ(k.field(*var, "caseName"), "SOT-89");
  EXPECT_EQ(k.field(*var, "maker"), "NOT");

  // What Edit shows is what the file holds; a changed type carries its own group.
  Element e = *var;
  // Edit starts from the stored element, so the empty 1466 shows that the 40 was dropped when add
  // built the record and not merely hidden.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1465), "30");
    EXPECT_EQ(m.text(1466), "");
    m.setText(1009, u("Диод Шоттки"));
    m.setText(1467, "0.2");
    return true;
  });
  ASSERT_TRUE(k.edit(ui, e));
  EXPECT_EQ(e.size(), 9u);
  EXPECT_EQ(k.field(e, "schottkyForwardCurrent"), "0.2");
  EXPECT_EQ(k.field(e, "varCapacitance"), "");

  // A type in no row is refused; an emptied one gives an empty type and six values.
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1009, "typed");
    m.setText(1377, "5.1");
    return true;
  });
  // Second pass of the same add, after the refusal. With the type emptied no group applies, so the
  // 5.1 entered before leaves no seventh value.
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1009, "");
    return true;
  });
  const auto odd = k.add(ui, -1);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->size(), 6u);
  EXPECT_EQ(k.field(*odd, "elementType"), "");
}

// The copy keeps the code 1A too, so three elements share it; a repeated name among packages would
// bring a warning.
TEST_F(CatalogueEditorTest, SmdCodesWithEqualCodesAreAddedWithoutWarning) {
  editor.chooseKind(12);
  for (int i = 0; i < 2; ++i) {
    ui.dialogs.push_back([](DialogModel& m) {
      m.setText(1374, "1A");
      return true;
    });
    editor.add();
  }
  ui.dialogs.push_back([](DialogModel&) { return true; });
  editor.copyAndAdd();
  EXPECT_EQ(editor.elementCount(), 3);
  EXPECT_TRUE(ui.messages.empty());
}

// The analog sits in a different column in each kind, hence analogAt. Fuse holders and pins have
// one as well, and it must survive even a Yes.
TEST_F(CatalogueEditorTest, OnlyPackagesLoseTheirAnalogs) {
  struct Case {
    const KindHandler& kind;
    Record record;
    int analogAt;
    bool cleared;
  };
  const Case cases[] = {
      {kindNamed("KORPUS"), {"SOT-23", "E", "KT-46"}, 2, true},
      {kindNamed("DERGPRED"), {"FH1", "A", "R", "5x20", "250", "6.3", "MP", "#1", "BAK", "NT", ""}, 1, false},
      {kindNamed("PIN"), {"KT315", "R", "A", "TO-92", "T", "K"}, 2, false},
  };
  for (const auto& c : cases) {
    ui.openChoices.push_back(put("a.dan", danFile(c.kind.kind().currentTag, sig(c.kind), {c.record})));
    // Assigning replaces the whole queue, so a No that open did not ask for cannot answer the
    // deletion question below.
    ui.answers = {Ui::Answer::No};  // the changes of the kind before are dropped
    ASSERT_TRUE(editor.open());
    ui.answers = {Ui::Answer::Yes};
    editor.deleteAllAnalogs();
    EXPECT_EQ(editor.collection(c.kind.kind().index)[0].text(c.analogAt).empty(), c.cleared) << c.kind.kind().name;
  }
}
