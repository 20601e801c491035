/*
 * Tests the editor of colour-code files, whose entries hold a type name, up to three colour bands,
 * a group code and an appearance number. The fixture queues file choices, answers and dialog
 * functions in FakeUi, runs editor commands and reads the entries or the saved file back. The
 * signature decides which dialog Add and Edit open, so a file or a family has to be chosen first.
 * Dialogs show a group by its name, "Группа 3" for G3; a cleared group is stored empty by Add but
 * keeps the old code in Edit.
 */
#include <gtest/gtest.h>

#include "core/archive/codec.h"
#include "core/colourcode/code_editor.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;
using Answer = Ui::Answer;

namespace {

// The reserved texts are r1, empty and r3, so a lost or swapped one shows up when whole files are
// compared.
CodeEntry entry(const std::string& type, const std::string& b1, const std::string& b2 = "",
                const std::string& b3 = "", const std::string& group = "G1") {
  return CodeEntry{type, b1, b2, b3, "r1", "", "r3", 1, group};
}

class CodeEditorTest : public TempDirTest {
 protected:
  FakeUi ui;
  CodeEditor editor{ui};
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < static_cast<int>(editor.entries().size()); ++i) out.push_back(editor.listLine(i));
    return out;
  }
};

}  // namespace

// Bands are joined by a plus and empty ones are skipped, so a first and third band give "Blue+Red"
// with no doubled plus. With no bands at all the space after the type remains.
TEST(CodeFile, ListLines) {
  EXPECT_EQ(codeListLine(codeRecord(entry("KD", "Blue", "Black"))), "KD Blue+Black");
  EXPECT_EQ(codeListLine(codeRecord(entry("KD", "Blue", "", "Red"))), "KD Blue+Red");
  EXPECT_EQ(codeListLine(codeRecord(entry("KD", "", "", ""))), "KD ");
}

// Conversion empties the group and keeps the rest: the saved file must equal, byte for byte, one
// built under the tag TSR23 from the same entries with the group cleared.
TEST_F(CodeEditorTest, OldFileIsConvertedAndSavedWithEmptyGroups) {
  const auto e = entry("KS", u("Синий"), u("Черный"));
  ui.openChoices.push_back(put("old.cod", codFile("TSR22", "SPECIFIC_CODE_STAB", {e, e}, true)));
  ASSERT_TRUE(editor.open());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Этот файл от старой версии 2.2.\rБудет произведена автоматическая конвертация\rв новую версию 2.3.\r");
  EXPECT_EQ(editor.versionText(), "TSR23");
  // Two equal entries stay two; loading does not merge duplicates.
  EXPECT_EQ(lines(), std::vector<std::string>(2, u("KS Синий+Черный")));
  ui.saveChoices.push_back(pathOf("new.cod"));
  ASSERT_TRUE(editor.saveAs());
  auto saved = e;
  saved.group = "";
  EXPECT_EQ(contents(pathOf("new.cod")), codFile("TSR23", "SPECIFIC_CODE_STAB", {saved, saved}));

  // Any other tag is read in the current layout without a word.
  ui.messages.clear();
  ui.openChoices.push_back(put("odd.cod", codFile("", "SPECIFIC_CODE_DIOD", {e})));
  ASSERT_TRUE(editor.open());
  EXPECT_TRUE(ui.messages.empty());
  // The surviving G1 shows that no conversion ran, since that would have emptied the group.
  EXPECT_EQ(codeEntry(editor.entries()[0]).group, "G1");
}

TEST_F(CodeEditorTest, FamiliesChooseTheDialogAndItsPresets) {
  struct Case {
    int button;
    int dialog;
    const char* preset;
  };
  for (const Case c : {Case{1019, 134, "Группа 2"}, Case{1020, 136, "Группа 1"}, Case{1115, 157, "Группа 1"}}) {
    editor.chooseFamily(c.button);
    // Captures c by reference, so it has to run before this iteration ends, which editor.add()
    // below brings about.
    ui.dialogs.push_back([&](DialogModel& m) {
      EXPECT_EQ(m.form().id, c.dialog);
      EXPECT_EQ(cp1251ToUtf8(m.text(kCodeGroup)), c.preset);
      EXPECT_EQ(m.integer(kCodeAppearance), 0);
      m.setText(kCodeType, "T");
      m.setText(kCodeBand1, "mauve");  // typed colours are kept as typed
      m.setText(kCodeBand3, u("Красный"));
      m.setText(kCodeGroup, "");
      m.setInteger(kCodeAppearance, -1);
      return true;
    });
    editor.add();
    const CodeEntry e = codeEntry(editor.entries().back());
    EXPECT_EQ(e.band1, "mauve");
    // The third band is filled in for all three dialogs, but only 136 passes it on; the other two
    // store it empty.
    EXPECT_EQ(e.band3, c.dialog == 136 ? u("Красный") : "");
    EXPECT_EQ(e.group, "");
    EXPECT_EQ(e.appearance, -1);
    EXPECT_EQ(editor.currentIndex(), static_cast<int>(editor.entries().size()) - 1);
  }
  // Without a known family nothing opens.
  editor.setSignatureText("SPECIFIC_CODE_X");
  editor.add();
  editor.edit();
  EXPECT_EQ(ui.dialogIds.size(), 3u);
}

// A stored band is matched to the colour table by its beginning, ignoring case: "син" opens as
// "Синий", and OK writes the full name back. "ZZ" matches no colour and is shown and kept as it
// is.
TEST_F(CodeEditorTest, EditShowsBandsByPrefixAndKeepsWhatItDoesNotEdit) {
  ui.openChoices.push_back(put("a.cod", codFile("TSR23", "SPECIFIC_CODE_STAB",
                                                {entry("A", u("син"), "ZZ", u("Красный"), "G3"),
                                                 CodeEntry{"B", "", "", "", "", "", "", 7, "G9"}})));
  ASSERT_TRUE(editor.open());
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(cp1251ToUtf8(m.text(kCodeBand1)), "Синий");
    EXPECT_EQ(m.text(kCodeBand2), "ZZ");
    EXPECT_EQ(cp1251ToUtf8(m.text(kCodeGroup)), "Группа 3");
    EXPECT_EQ(m.integer(kCodeAppearance), 1);
    m.setText(kCodeGroup, "");  // a cleared group keeps the old code
    return true;
  });
  editor.edit();
  const CodeEntry a = codeEntry(editor.entries()[0]);
  EXPECT_EQ(cp1251ToUtf8(a.band1), "Синий");
  EXPECT_EQ(a.group, "G3");
  EXPECT_EQ(cp1251ToUtf8(a.band3), "Красный");  // zener dialogs have no third band
  EXPECT_EQ(a.reserved1, "r1");

  editor.setCurrentIndex(1);
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.integer(kCodeAppearance), -1);  // beyond the dialog's buttons
    // G9 is in no row of the group table, so its box opens empty, and like the cleared G3 above,
    // an empty box leaves the stored code alone.
    EXPECT_EQ(m.text(kCodeGroup), "");
    return true;
  });
  editor.edit();
  EXPECT_EQ(codeEntry(editor.entries()[1]).appearance, -1);
  EXPECT_EQ(codeEntry(editor.entries()[1]).group, "G9");
}

// Removing A from row 0 leaves row 0 selected, now holding B. Removing C from the end moves the
// selection up to row 0, with B the only entry left.
TEST_F(CodeEditorTest, DeleteAndFailures) {
  const auto file = codFile("TSR23", "SPECIFIC_CODE_VAR", {entry("A", "x"), entry("B", "x"), entry("C", "x")});
  ui.openChoices.push_back(put("v.cod", file));
  ASSERT_TRUE(editor.open());
  ui.answers = {Answer::Yes, Answer::Yes};
  editor.setCurrentIndex(0);
  editor.remove();
  EXPECT_EQ(codeEntry(editor.entries().front()).typeName, "B");
  EXPECT_EQ(editor.currentIndex(), 0);
  editor.setCurrentIndex(1);
  editor.remove();
  EXPECT_EQ(editor.currentIndex(), 0);

  // A file that cannot be read keeps the editor; one that ends early keeps what was read.
  ui.answers = {Answer::No};
  ui.openChoices.push_back(pathOf("absent.cod"));
  EXPECT_FALSE(editor.open());
  EXPECT_EQ(editor.entries().size(), 1u);
  std::string cut = file;
  // Two bytes short, the last of the three records cannot be completed. Open returns false, yet A
  // and B replace the single entry held before, so the count goes from 1 to 2.
  cut.resize(cut.size() - 2);
  ui.openChoices.push_back(put("cut.cod", cut));
  ui.messages.clear();
  EXPECT_FALSE(editor.open());
  EXPECT_EQ(ui.messages.back().text, "Файл " + pathOf("cut.cod") + " не является базой кодировок или поврежден.\n"
                                     "Attempted to access " + pathOf("cut.cod") + " past its end.");
  EXPECT_EQ(editor.entries().size(), 2u);

  // A failed save says so and keeps the old file.
  std::filesystem::create_directory(pathOf("dir.cod"));
  ui.saveChoices.push_back(pathOf("dir.cod"));
  EXPECT_FALSE(editor.saveAs());
  EXPECT_NE(ui.messages.back().text.find("dir.cod"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(pathOf("dir.cod")));
}

// OK on the edit dialog marks the file modified only when the entry really changed, also for values the
// dialog cannot show (an appearance past its buttons, a group the table does not hold).
TEST_F(CodeEditorTest, EditMarksModifiedOnlyOnAChange) {
  ui.openChoices.push_back(put("a.cod", codFile("TSR23", "SPECIFIC_CODE_STAB",
                                                {entry("A", u("Синий"), "ZZ", "", "G1"),
                                                 CodeEntry{"B", "", "", "", "", "", "", 3, "G9"}})));
  ASSERT_TRUE(editor.open());
  // Both rows are accepted untouched. Row 0 holds the full name "Синий" because a shortened band
  // would be completed on OK, which is a change.
  for (const int row : {0, 1}) {
    editor.setCurrentIndex(row);
    ui.dialogs.push_back([](DialogModel&) { return true; });
    editor.edit();
    EXPECT_FALSE(editor.modified()) << row;
  }
  // The loop left row 1 current, so the new type lands on entry B.
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(kCodeType, "C");
    return true;
  });
  editor.edit();
  EXPECT_TRUE(editor.modified());
  EXPECT_EQ(codeEntry(editor.entries()[1]).typeName, "C");
}
