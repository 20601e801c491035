// What a front end decides without widgets: which editor opens a file, the recent files, and the offer of
// the changes editors left unsaved, at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "core/archive/file_stamp.h"
#include "core/formats/file_type.h"
#include "core/document/journal.h"
#include "core/session/editors.h"
#include "core/session/recent_files.h"
#include "core/session/start_up.h"
#include "fake_ui.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;

TEST(Editors, EachFileOpensInTheEditorOfItsName) {
  const struct {
    const char* path;
    FileEditor editor;
  } cases[] = {
      {"/data/Transistors.dan", FileEditor::Database}, {"/data/InfoVer.dan", FileEditor::VersionFile},
      {"/data/INFOVER.DAN", FileEditor::VersionFile},  {"/data/other/infover.dan.dan", FileEditor::Database},
      {"/data/Codes.COD", FileEditor::ColourCode},     {"prices.pl", FileEditor::PriceList},
      {"/data/notes.txt", FileEditor::Database},       {"/data/no-extension", FileEditor::Database},
  };
  for (const auto& c : cases) EXPECT_EQ(editorOpening(c.path), c.editor) << c.path;

  // A new file type opens in an editor of its own, never in the database editor by default.
  std::set<FileEditor> editors;
  for (const FileType& t : fileTypes()) {
    const std::string name = t.wholeName.empty() ? "file" + std::string(t.extensions.front()) : std::string(t.wholeName);
    EXPECT_EQ(&editorTypeOf(name), &t) << name;
    editors.insert(editorOpening(name));
  }
  EXPECT_EQ(editors.size(), fileTypes().size());

  // Only an editor window has a journal to restore.
  EXPECT_EQ(editorRestoring("dan"), FileEditor::Database);
  EXPECT_EQ(editorRestoring("cod"), FileEditor::ColourCode);
  EXPECT_EQ(editorRestoring("pl"), FileEditor::PriceList);
  EXPECT_EQ(editorRestoring("infover"), std::nullopt);
  EXPECT_EQ(editorRestoring("xls"), std::nullopt);

  const std::vector<Ui::Filter> filters = openFilters();
  ASSERT_GE(filters.size(), 3u);
  EXPECT_EQ(filters.front().text, "Файлы Quillon (*.dan *.cod *.pl)");
  EXPECT_EQ(filters.front().pattern, "*.dan;*.cod;*.pl");
  EXPECT_EQ(filters.back().pattern, "*.*");
}

TEST(RecentFiles, TheNewestOnTopEachOnceFourAtMost) {
  using Names = std::vector<std::string>;
  const struct {
    Names stored;
    const char* noted;
    Names list;
  } cases[] = {
      {{}, "/a", {"/a"}},
      {{"/a", "/b", "/c"}, "/b", {"/b", "/a", "/c"}},
      {{"/a", "/b", "/c", "/d"}, "/e", {"/e", "/a", "/b", "/c"}},
      {{"", "/a", "", "/b"}, "/c", {"/c", "/a", "/b"}},
      // A fifth name (a settings file edited by hand) is not shown, and noting it puts it on top.
      {{"/a", "/b", "/c", "/d", "/e"}, "/e", {"/e", "/a", "/b", "/c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noted);
    const Names noted = recentListWith(c.stored, c.noted);
    EXPECT_EQ(noted, c.list);
    EXPECT_EQ(recentList(noted), c.list);
  }
  EXPECT_EQ(recentList({"", "/a", "/b", "/c", "/d", "/e"}), (Names{"/a", "/b", "/c", "/d"}));
}

class RecentFileGone : public TempDirTest {};

TEST_F(RecentFileGone, LeavesTheListWithAMessage) {
  const std::string kept = put("kept.dan", "x"), gone = pathOf("gone.cod"), dangling = pathOf("dangling.pl");
  std::filesystem::create_symlink(pathOf("nothing"), dangling);
  const std::vector<std::string> stored{gone, kept, dangling, gone, "/e"};
  EXPECT_EQ(recentListWithoutGone(stored, kept), std::nullopt);
  EXPECT_EQ(recentListWithoutGone(stored, dir.string()), std::nullopt);  // its editor says what a folder is
  EXPECT_EQ(recentListWithoutGone(stored, gone), (std::vector<std::string>{kept, dangling, "/e"}));
  EXPECT_EQ(recentListWithoutGone(stored, dangling), (std::vector<std::string>{gone, kept, gone, "/e"}));

  FakeUi ui;
  tellRecentFileGone(ui, gone);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Quillon");
  EXPECT_EQ(ui.messages[0].text, "Файл «" + gone + "» не найден; он удален из списка последних файлов.");
  EXPECT_EQ(ui.messages[0].icon, Ui::Icon::Warning);
}

namespace {

class StartUp : public TempDirTest {
 protected:
  // The journal an editor of `type` leaves when it ends without saving, after one change to `file` (or
  // one undone as well, which comes back to the file). The journal's path.
  std::string leftUnsaved(const std::string& type, const std::string& name, bool undone = false) {
    const std::string file = put(name, "bytes of " + name);
    auto journal = std::make_unique<Journal>(type);
    journal->rebase(file, stampFile(file), {"1"});
    const uint64_t step = journal->nextSerial();
    journal->record(step, true, true, [](EncodedEdit& s) {
      s.text = "вставка";
      s.rows = {0};
      s.items = {"record"};
    });
    if (undone) journal->record(step, false, false, [](EncodedEdit&) {});
    const std::string at = journal->file();
    journal.reset();  // as a crash leaves it
    return at;
  }

  // The front's window answers each line by the file it names; each restore succeeds.
  RecoveryFront front(const std::vector<std::pair<std::string, RecoveryChoice>>& choices) {
    return {.choose =
                [this, choices](const std::vector<JournalLine>& lines) {
                  std::vector<RecoveryChoice> out;
                  for (const JournalLine& l : lines) {
                    shown.push_back(l.file);
                    out.push_back(RecoveryChoice::Later);
                    for (const auto& [name, choice] : choices)
                      if (l.file.find(pathOf(name)) != std::string::npos) out.back() = choice;
                  }
                  return out;
                },
            .restoreIn =
                [this](FileEditor editor, const RecoveryFront::Restore& restore) {
                  restoredIn.push_back(editor);
                  restore([](const RecoveredJournal&, const std::string&, bool) { return true; },
                          AfterRestore{.saveAs = [](const std::string&) { return true; }, .merge = {}});
                }};
  }

  std::vector<std::string> shown;  // the window's lines
  std::vector<FileEditor> restoredIn;
};

bool exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace

// One window over the journals; the ones to restore open one after another in their editors, in the
// window's order; Позже keeps a journal, Не восстанавливать drops it once confirmed.
TEST_F(StartUp, OneWindowThenEachRestoreInItsEditor) {
  for (const bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed ? "dropping confirmed" : "dropping refused");
    std::filesystem::remove_all(dir / "state");
    shown.clear();
    restoredIn.clear();
    const std::string dan = leftUnsaved("dan", "a.dan"), cod = leftUnsaved("cod", "b.cod"),
                      pl = leftUnsaved("pl", "c.pl"), dropped = leftUnsaved("dan", "d.dan");
    FakeUi ui;
    ui.picks = {confirmed ? 0 : 1};  // Удалить / Не удалять
    const std::vector<std::string> restored =
        offerRecovery(ui, front({{"a.dan", RecoveryChoice::Restore},
                                 {"b.cod", RecoveryChoice::Restore},
                                 {"c.pl", RecoveryChoice::Later},
                                 {"d.dan", RecoveryChoice::Discard}}));
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(ui.picks.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(pathOf("d.dan")), std::string::npos) << ui.messages[0].text;

    // In the window's order, whichever it is.
    std::vector<std::string> expected;
    std::vector<FileEditor> editors;
    const std::pair<const char*, FileEditor> restoring[] = {{"a.dan", FileEditor::Database},
                                                            {"b.cod", FileEditor::ColourCode}};
    for (const std::string& line : shown)
      for (const auto& [name, editor] : restoring)
        if (line.find(pathOf(name)) != std::string::npos) expected.push_back(pathOf(name)), editors.push_back(editor);
    EXPECT_EQ(restored, expected);
    EXPECT_EQ(restoredIn, editors);
    EXPECT_FALSE(exists(dan));
    EXPECT_FALSE(exists(cod));
    EXPECT_TRUE(exists(pl));
    EXPECT_EQ(exists(dropped), !confirmed);
  }
}

// A journal that does not read, or of a type with no editor window, is told of in one message and set
// aside; one whose changes come back to the file goes unasked; with nothing left, no window.
TEST_F(StartUp, WhatCannotBeRestoredIsToldOfOrDropped) {
  const std::string damaged = leftUnsaved("dan", "a.dan"), version = leftUnsaved("infover", "InfoVer.dan"),
                    undone = leftUnsaved("cod", "b.cod", true);
  std::string error;
  ASSERT_TRUE(writeFileAtomic(damaged, "not a journal", error)) << error;
  FakeUi ui;
  EXPECT_TRUE(offerRecovery(ui, front({})).empty());
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(restoredIn.empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  const std::string& text = ui.messages[0].text;
  EXPECT_NE(text.find("Журналы восстановления не читаются (2)"), std::string::npos) << text;
  EXPECT_NE(text.find("«" + version + "»: файл неизвестного типа «infover»"), std::string::npos) << text;
  EXPECT_TRUE(exists(damaged + ".damaged"));
  EXPECT_TRUE(exists(version + ".damaged"));
  EXPECT_FALSE(exists(undone));
  EXPECT_TRUE(pendingJournals().empty());

  // Nothing pending: nothing said.
  FakeUi again;
  EXPECT_TRUE(offerRecovery(again, front({})).empty());
  EXPECT_TRUE(again.messages.empty());
}

// The file the program starts on is not opened once more after its changes were restored in its editor.
TEST_F(StartUp, TheFileStartedOnOpensUnlessJustRestored) {
  const std::string a = put("a.dan", "a"), b = put("b.dan", "b");
  EXPECT_TRUE(opensAfterRecovery(a, {}));
  EXPECT_TRUE(opensAfterRecovery(a, {b}));
  EXPECT_FALSE(opensAfterRecovery(a, {b, a}));
  EXPECT_FALSE(opensAfterRecovery((dir / "." / "a.dan").string(), {a}));
  EXPECT_FALSE(opensAfterRecovery("", {a}));
  EXPECT_FALSE(opensAfterRecovery("", {}));
}
