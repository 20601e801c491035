#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <optional>
#include <random>

#include "core/archive/file_io.h"
#include "core/colourcode/code_editor.h"
#include "core/database/dan_editor.h"
#include "core/formats/code_file.h"
#include "core/formats/price_file.h"
#include "core/pricelist/price_editor.h"
#include "core/engine/kind.h"
#include "core/engine/records.h"
#include "core/document/journal.h"
#include "core/document/offer.h"
#include "core/review/merge.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "plain_records.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;
using Answer = Ui::Answer;

namespace {

// A day of typing in miniature: seeded changes of every sort the editor journals, each exactly one
// journal entry, so that "the first n changes" names the state after n entries.
class Session {
 public:
  Session(const std::string& file, unsigned seed) : rng_(seed) {
    ui.openChoices.push_back(file);
    opened = editor.open();
  }
  void change(int i) {
    const int n = editor.elementCount();
    int op = static_cast<int>(rng_() % 7);
    if ((op == 1 || op == 2) && n == 0) op = 0;
    if (op == 3 && !editor.history().canUndo()) op = 0;
    if (op == 4 && !editor.history().canRedo()) op = 0;
    const std::string name = "E" + std::to_string(i);
    switch (op) {
      case 0: {
        Element e = editor.collection(0).empty() ? editor.listHandler()->records().blank() : editor.collection(0)[0];
        std::vector<Element> batch(1 + rng_() % 3, e);
        for (size_t k = 0; k < batch.size(); ++k) batch[k].setText(0, name + "-" + std::to_string(k));
        editor.addElements(std::move(batch), "вставка");
        break;
      }
      case 1: {
        const int row = static_cast<int>(rng_() % static_cast<unsigned>(n));
        Element e = editor.collection(0)[row];
        e.setText(0, name);
        editor.replaceElement(row, std::move(e), "правка");
        break;
      }
      case 2: {
        std::vector<int> rows{static_cast<int>(rng_() % static_cast<unsigned>(n))};
        if (n > 2 && rng_() % 2) rows.push_back((rows[0] + 2) % n);
        ui.answers.push_back(Answer::Yes);
        editor.removeRows(rows);
        break;
      }
      case 3: editor.undo(); break;
      case 4: editor.redo(); break;
      case 5:
        editor.setCodeText(std::to_string(100 + i));
        editor.flushHeader();
        break;
      case 6:
        ui.dialogs.push_back([name](DialogModel& m) {
          m.setText(1009, name);
          return true;
        });
        editor.add();
        break;
    }
  }
  // The database as Save would write it.
  std::string saved(const std::string& path) {
    ui.saveChoices.push_back(path);
    EXPECT_TRUE(editor.saveAs());
    std::string bytes, error;
    readWholeFile(path, bytes, error);
    return bytes;
  }

  FakeUi ui;
  DanEditor editor{ui};
  bool opened = false;

 private:
  std::mt19937 rng_;
};

class JournalTest : public TempDirTest {
 protected:
  std::string original() {
    return put("base.dan", stabFile("TSR28", {stabFields("KT315"), stabFields("kt361"), stabFields("BZX")}));
  }
  // The one journal the folder holds, read back.
  std::optional<RecoveredJournal> theJournal() {
    auto pending = pendingJournals();
    if (pending.size() != 1) return std::nullopt;
    std::string error;
    return readJournal(pending[0].file(), error);
  }
  // What a new editor makes of the journal, saved; without `modified` its changes must show as unsaved.
  std::string restored(const RecoveredJournal& j, const std::string& to, std::string* undoText = nullptr,
                       bool* modified = nullptr) {
    bool changed = false;
    std::string error;
    const auto base = journalBase(j, changed, error);
    EXPECT_TRUE(base) << error;
    FakeUi ui;
    DanEditor editor(ui);
    EXPECT_TRUE(editor.restore(j, *base, changed));
    if (modified)
      *modified = editor.modified();
    else
      EXPECT_TRUE(editor.modified());
    if (undoText) *undoText = editor.history().undoText();
    ui.saveChoices.push_back(to);
    EXPECT_TRUE(editor.saveAs());
    return contents(to);
  }
  // The same seed's first `n` changes without a crash.
  std::string expected(const std::string& file, unsigned seed, int n, std::string* undoText = nullptr,
                       bool* modified = nullptr) {
    // A copy: the file itself may have a journal to ask about.
    Session s(put("expected-base.dan", contents(file)), seed);
    for (int i = 0; i < n; ++i) s.change(i);
    if (undoText) *undoText = s.editor.history().undoText();
    if (modified) *modified = s.editor.modified();
    return s.saved(pathOf("expected.dan"));
  }
};

}  // namespace

// A test with a folder of its own gives the journals' folder back: the tests after it journal where they did
// before, not into a folder that then outlives them.
TEST(TestFolder, GivesTheRecoveryFolderBack) {
  struct Probe : TempDirTest {
    void TestBody() override {}
    using TempDirTest::SetUp;
    using TempDirTest::TearDown;
    using TempDirTest::dir;
  };
  const char* outer = std::getenv("XDG_STATE_HOME");
  const std::optional<std::string> kept = outer ? std::optional<std::string>(outer) : std::nullopt;
  for (const std::optional<std::string>& before : {std::optional<std::string>("/before/state"), std::optional<std::string>()}) {
    SCOPED_TRACE(before.value_or("unset"));
    if (before) {
      ::setenv("XDG_STATE_HOME", before->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    const std::string folderBefore = recoveryFolder();
    Probe p;
    p.SetUp();
    EXPECT_EQ(recoveryFolder(), (p.dir / "state/quillon/recovery").string());
    p.TearDown();
    EXPECT_EQ(recoveryFolder(), folderBefore);
    EXPECT_FALSE(std::filesystem::exists(p.dir));
  }
  if (kept) {
    ::setenv("XDG_STATE_HOME", kept->c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}

TEST_F(JournalTest, EveryChangeIsRestoredAfterAKillAtAnyPoint) {
  const std::string file = original();
  constexpr int kChanges = 40;
  // A few seeds here; bench/crash_bench.sh runs many.
  const char* many = std::getenv("QUILLON_CRASH_SEEDS");
  const unsigned seeds = many ? static_cast<unsigned>(std::strtoul(many, nullptr, 10)) : 8;
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::filesystem::remove_all(dir / "state");
    std::mt19937 when(seed * 7919);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      Session s(file, seed);
      for (int i = 0; i < kChanges; ++i) {
        s.change(i);
        (void)!::write(fds[1], "x", 1);
      }
      ::pause();
      ::_exit(0);
    }
    ::close(fds[1]);
    // Killed after some changes were reported done, at a random moment of the next (mid-append, often).
    const int wait = static_cast<int>(when() % (kChanges + 1));
    char c;
    for (int k = 0; k < wait && ::read(fds[0], &c, 1) == 1;) ++k;
    ::usleep(when() % 3000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    int reported = 0;
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    reported = wait;
    while (::read(fds[0], &c, 1) == 1) ++reported;
    ::close(fds[0]);

    const auto j = theJournal();
    if (!j) {
      // No journal to offer: nothing was done yet, or the changes came back to the saved file.
      bool atReported = true, atNext = true;
      expected(file, seed, reported, nullptr, &atReported);
      if (reported < kChanges) expected(file, seed, reported + 1, nullptr, &atNext);
      EXPECT_FALSE(atReported && atNext) << reported << " changes reported";
      continue;
    }
    const int whole = static_cast<int>(j->frames.size());
    // A change shows as done only once its entry is on the disk; the one after may be there too.
    EXPECT_GE(whole, reported);
    EXPECT_LE(whole, reported + 1);
    // Unsaved or not as the same changes leave the editor without a crash: they may come back to the file.
    std::string undoRestored, undoExpected;
    bool modifiedRestored = false, modifiedExpected = false;
    EXPECT_EQ(restored(*j, pathOf("restored.dan"), &undoRestored, &modifiedRestored),
              expected(file, seed, whole, &undoExpected, &modifiedExpected));
    EXPECT_EQ(undoRestored, undoExpected);
    EXPECT_EQ(modifiedRestored, modifiedExpected);
  }
}

TEST_F(JournalTest, AJournalCutAnywhereInItsLastEntryRestoresTheEntriesBefore) {
  const std::string file = original();
  std::string journal;
  {
    Session s(file, 11);
    for (int i = 0; i < 6; ++i) s.change(i);
    journal = s.editor.journalFile();
    ASSERT_FALSE(journal.empty());
    // Left as a crash leaves it: the editor gone without ending it.
    std::filesystem::copy_file(journal, pathOf("kept.journal"));
    std::filesystem::copy_file(journal.substr(0, journal.size() - 8) + ".base", pathOf("kept.base"));
  }
  EXPECT_TRUE(std::filesystem::exists(journal)) << "an editor gone with changes unsaved leaves them to recover";
  const std::string whole = contents(pathOf("kept.journal"));
  std::string error;
  const auto full = readJournal(pathOf("kept.journal"), error);
  ASSERT_TRUE(full) << error;
  ASSERT_EQ(full->frames.size(), 6u);
  const std::string before = expected(file, 11, 5);
  // Where the last entry starts: after the mark, each entry is its length, a check and its bytes.
  size_t lastStart = 16;
  for (size_t at = 16; at < whole.size();) {
    lastStart = at;
    const auto* p = reinterpret_cast<const unsigned char*>(whole.data() + at);
    at += 8 + (p[0] | p[1] << 8 | p[2] << 16 | size_t(p[3]) << 24);
  }
  for (size_t cut = lastStart; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    put("cut.journal", whole.substr(0, cut));
    std::filesystem::copy_file(pathOf("kept.base"), pathOf("cut.base"),
                               std::filesystem::copy_options::overwrite_existing);
    const auto j = readJournal(pathOf("cut.journal"), error);
    ASSERT_TRUE(j) << error;
    EXPECT_EQ(j->frames.size(), 5u);
    EXPECT_EQ(j->cut, cut != lastStart);
    EXPECT_EQ(restored(*j, pathOf("restored.dan")), before);
  }
}

// After a save the journal starts again from the saved file; undoing steps made before it is journalled
// as the change it makes, and redoing them again as their undo taken back.
TEST_F(JournalTest, UndoPastASaveIsRestoredToo) {
  const std::string file = original();
  const auto session = [&](DanEditor& editor, FakeUi& ui, const std::string& path) {
    ui.openChoices.push_back(path);
    ASSERT_TRUE(editor.openPath(path));
    editor.addElements({editor.collection(0)[0]}, "вставка");
    editor.addElements({editor.collection(0)[1], editor.collection(0)[2]}, "вставка");
    ASSERT_TRUE(editor.save());
    editor.undo();
    editor.undo();
    editor.redo();
    Element e = editor.collection(0)[0];
    e.setText(0, "C");
    editor.replaceElement(0, std::move(e), "правка");
    editor.undo();
  };
  std::filesystem::copy_file(file, pathOf("reference.dan"));
  const std::string want = [&] {
    FakeUi ui;
    DanEditor editor(ui);
    session(editor, ui, pathOf("reference.dan"));
    ui.saveChoices.push_back(pathOf("expected.dan"));
    EXPECT_TRUE(editor.saveAs());
    return contents(pathOf("expected.dan"));
  }();
  {
    FakeUi ui;
    DanEditor editor(ui);
    session(editor, ui, file);
  }
  const auto j = theJournal();
  ASSERT_TRUE(j);
  EXPECT_EQ(j->path, file);
  std::string undoText;
  EXPECT_EQ(restored(*j, pathOf("restored.dan"), &undoText), want);
  // The undone insert is a step of the recovered history, which Ctrl+Z takes back.
  EXPECT_EQ(undoText, "отмена: вставка: 2");
}

// The file replaced or deleted after the changes were made: they are restored onto the copy kept with
// the journal, never onto what stands there now, and the editor knows the file is not its own.
TEST_F(JournalTest, AFileChangedOrGoneSinceIsRestoredOntoTheKeptCopy) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "replaced");
    std::filesystem::remove_all(dir / "state");
    const std::string file = original();
    const std::string want = expected(file, 5, 6);
    {
      Session s(file, 5);
      for (int i = 0; i < 6; ++i) s.change(i);
    }
    if (deleted)
      std::filesystem::remove(file);
    else
      put("base.dan", stabFile("TSR28", {stabFields("OTHER")}));
    const auto j = theJournal();
    ASSERT_TRUE(j);
    bool changed = false;
    std::string error;
    const auto base = journalBase(*j, changed, error);
    ASSERT_TRUE(base) << error;
    EXPECT_TRUE(changed);
    EXPECT_EQ(restored(*j, pathOf("restored.dan")), want);
  }
}

// The copy beside the journal is the file as the editor read or saved it, though another program writes
// the file before the first change: the recovery knows the file changed, and restores onto the copy.
TEST_F(JournalTest, TheKeptCopyIsTheFileAsReadOrSavedThoughItChangesBeforeTheFirstChange) {
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "saved" : "opened");
    std::filesystem::remove_all(dir / "state");
    const std::string file = original();
    std::string read;
    {
      FakeUi ui;
      DanEditor editor(ui);
      ASSERT_TRUE(editor.openPath(file));
      if (saved) {
        editor.addElements({editor.collection(0)[0]}, "вставка");
        ASSERT_TRUE(editor.save());
      }
      read = contents(file);
      put("base.dan", stabFile("TSR28", {stabFields("OTHER")}));
      editor.addElements({editor.collection(0)[1]}, "вставка");
    }
    const auto j = theJournal();
    ASSERT_TRUE(j);
    EXPECT_TRUE(j->copyIsStamped);
    ASSERT_TRUE(j->stamp);
    EXPECT_EQ(j->stamp->hash, contentHash(read));
    bool changed = false;
    std::string error;
    const auto base = journalBase(*j, changed, error);
    ASSERT_TRUE(base) << error;
    EXPECT_TRUE(changed);
    EXPECT_EQ(*base, read);
  }
}

// Opening a file whose changes a crash left in a journal asks first: Восстановить restores them instead of
// the open, Позже opens the file as it is and keeps the journal, Не восстанавливать (confirmed) drops it.
TEST_F(JournalTest, OpeningAFileWithAJournalAsksAboutIt) {
  struct Case {
    std::deque<int> picks;
    bool restored, journalKept;
  };
  for (const Case& c : {Case{{0}, true, false}, Case{{2}, false, true}, Case{{1, 0}, false, false},
                        Case{{1, 1}, false, true}}) {
    SCOPED_TRACE(testing::Message() << "first pick " << c.picks.front() << ", " << c.picks.size() << " picks");
    std::filesystem::remove_all(dir / "state");
    const std::string file = original();
    int changedCount = 0;
    {
      Session reference(put("reference.dan", contents(file)), 3);
      for (int i = 0; i < 4; ++i) reference.change(i);
      changedCount = reference.editor.elementCount();
      reference.saved(pathOf("reference-saved.dan"));
    }
    {
      Session s(file, 3);
      for (int i = 0; i < 4; ++i) s.change(i);
    }
    const std::string journal = pendingJournals().at(0).file();
    FakeUi ui;
    ui.picks = c.picks;
    DanEditor editor(ui);
    ASSERT_TRUE(editor.openPath(file));
    EXPECT_TRUE(ui.picks.empty());
    EXPECT_EQ(editor.modified(), c.restored);
    EXPECT_EQ(editor.elementCount(), c.restored ? changedCount : 3);
    EXPECT_EQ(std::filesystem::exists(journal), c.journalKept);
  }
}

// Restored onto the kept copy of a file another program changed since: Сохранить как… offers a name
// beside it, never the file, and Объединить… takes the copy as the ancestor, the file as theirs and the
// restored changes as ours, after which Save writes over the file without asking.
TEST_F(JournalTest, ARestoreOntoAChangedFileOffersANewNameAndAMerge) {
  struct Case {
    int pick;
    bool conflict;  // the other program changed the element the restored changes changed
  };
  for (const auto [pick, conflict] : {Case{0, false}, Case{1, false}, Case{1, true}}) {
    SCOPED_TRACE(pick == 0 ? "save as" : conflict ? "merge with a conflict" : "merge");
    std::filesystem::remove_all(dir / "state");
    const std::string file = original();
    {
      FakeUi ui;
      auto editor = std::make_unique<DanEditor>(ui);
      ASSERT_TRUE(editor->openPath(file));
      Element e = editor->collection(0)[0];
      e.setText(1, "OURS");
      editor->replaceElement(0, std::move(e), "правка");
      dropAsACrashWould(*editor);
    }
    const std::string theirs = stabFile(
        "TSR28", {stabFields("KT315", conflict ? "THEIRS" : "A"), stabFields(conflict ? "kt361" : "THEIRS"), stabFields("BZX")});
    put("base.dan", theirs);
    FakeUi ui;
    ui.picks = {0, pick};  // Восстановить, then the choice after it
    const std::string proposed = pathOf("base (восстановлено).dan");
    ui.saveChoices.push_back(proposed);
    DanEditor editor(ui);
    ASSERT_TRUE(editor.openPath(file));
    EXPECT_TRUE(ui.picks.empty());
    const auto& offer = ui.messages.back().choices.empty() ? ui.messages.at(ui.messages.size() - 2) : ui.messages.back();
    EXPECT_EQ(offer.choices, (std::vector<std::string>{"Сохранить как…", "Объединить…", "Не сейчас"}));
    if (pick == 0) {
      ASSERT_EQ(ui.saveRequests.size(), 1u);
      EXPECT_EQ(ui.saveRequests[0].name, proposed);
      EXPECT_EQ(contents(file), theirs) << "the other program's file stays";
      EXPECT_EQ(editor.collection(0)[0].text(1), "OURS");
      EXPECT_EQ(editor.currentPath(), proposed);
      continue;
    }
    if (conflict) {
      // Left for the merge window, as Объединить… leaves it.
      const auto m = editor.takeMerge();
      ASSERT_TRUE(m);
      ASSERT_FALSE(m->lines().empty());
      for (size_t k = 0; k < m->lines().size(); ++k) m->choose({k}, MergeSide::Ours);
      ASSERT_TRUE(editor.applyMerge(*m));
      EXPECT_EQ(editor.collection(0)[0].text(1), "OURS");
      ASSERT_TRUE(editor.save());
      EXPECT_TRUE(ui.picks.empty());
      EXPECT_NE(contents(file).find("OURS"), std::string::npos);
      continue;
    }
    EXPECT_FALSE(editor.takeMerge()) << "nothing left to settle";
    ASSERT_EQ(editor.elementCount(), 3);
    EXPECT_EQ(editor.collection(0)[0].text(1), "OURS");
    EXPECT_EQ(editor.collection(0)[1].text(0), "THEIRS");
    // Nothing more is asked: the file on disk is in the list now.
    ASSERT_TRUE(editor.save());
    EXPECT_TRUE(ui.picks.empty());
    const std::string saved = contents(file);
    EXPECT_NE(saved.find("OURS"), std::string::npos);
    EXPECT_NE(saved.find("THEIRS"), std::string::npos);
  }
}

// The journal's folder removed while the editor runs: the next change puts folder, journal and copy
// back with every change so far; where it cannot, the status line says recovery is off, and the change
// after the folder is back again restores them all.
TEST_F(JournalTest, AJournalWhoseFolderIsRemovedIsMadeAgain) {
  const std::string file = original();
  const std::string want = expected(file, 4, 5);
  std::string journal;
  {
    Session s(file, 4);
    s.change(0);
    std::filesystem::remove_all(dir / "state");
    s.change(1);
    journal = s.editor.journalFile();
    EXPECT_TRUE(std::filesystem::exists(journal));
    EXPECT_TRUE(s.ui.statuses.empty());
    std::filesystem::remove_all(dir / "state");
    put("state", "a file where the folder was");
    s.change(2);
    ASSERT_EQ(s.ui.statuses.size(), 1u);
    EXPECT_TRUE(s.ui.statuses[0].starts_with("Восстановление после сбоя отключено: ")) << s.ui.statuses[0];
    std::filesystem::remove(dir / "state");
    s.change(3);
    ASSERT_EQ(s.ui.statuses.size(), 2u);
    EXPECT_EQ(s.ui.statuses[1], "");
    // Only the copy removed: made again too, and the journal stays one.
    journal = s.editor.journalFile();
    std::filesystem::remove(journal.substr(0, journal.size() - 8) + ".base");
    s.change(4);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "state/quillon/recovery"),
                            std::filesystem::directory_iterator()),
              2);
    journal = s.editor.journalFile();
    // Left as a crash leaves it.
    std::filesystem::copy_file(journal, pathOf("kept.journal"));
    std::filesystem::copy_file(journal.substr(0, journal.size() - 8) + ".base", pathOf("kept.base"));
  }
  std::string error;
  const auto j = readJournal(pathOf("kept.journal"), error);
  ASSERT_TRUE(j) << error;
  EXPECT_EQ(j->frames.size(), 5u);
  EXPECT_EQ(restored(*j, pathOf("restored.dan")), want);
}

// A step over the whole list (an update, a merge) holds the runs it keeps and the records it changes;
// made again, it is the list it made, whatever was inserted, removed, changed or moved.
TEST(JournalSplice, GivesTheListBackAndHoldsOnlyWhatChanged) {
  std::mt19937 rng(17);
  const auto element = [](int v) {
    Element e;
    e.append("E" + std::to_string(v));
    e.appendInteger(v % 3);
    return e;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Element> before;
    const int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) before.push_back(element(static_cast<int>(rng() % 25)));  // namesakes too
    std::vector<Element> after = before;
    int changed = 0;
    for (int edits = static_cast<int>(rng() % 5); edits > 0; --edits) {
      const size_t at = after.empty() ? 0 : rng() % after.size();
      switch (rng() % 4) {
        case 0: after.insert(after.begin() + static_cast<long>(at), element(100 + round)), ++changed; break;
        case 1: if (!after.empty()) after.erase(after.begin() + static_cast<long>(at)); break;
        case 2: if (!after.empty()) after[at] = element(200 + round), ++changed; break;
        case 3:
          if (after.size() > 3) std::rotate(after.begin(), after.begin() + static_cast<long>(at), after.end());
          break;
      }
    }
    EncodedEdit js;
    spliceStep(js, before, after, [](const Element& e) { return std::string(e.text(0)); });
    EXPECT_LE(static_cast<int>(js.items.size()), changed);
    const auto again = splicedList(js, before, [&](const std::string& r) { return element(std::stoi(r.substr(1))); });
    EXPECT_TRUE(again == after);
  }
  // Runs that do not fit the list are damage, never a list grown past it.
  EncodedEdit bad;
  bad.op = EditOp::Splice;
  for (const std::vector<int32_t>& rows :
       {std::vector<int32_t>{0, 2, 0, 2}, {0, 3}, {-1, 1}, {-2, 1}, {0, -1}, {0}, {2, 1, 1, 2}}) {
    bad.rows = rows;
    EXPECT_THROW(splicedList(bad, {element(1), element(2)}, [](const std::string&) { return Element(); }),
                 ArchiveError);
  }
}

// A merge of a large database that changes one element journals that element, not the list, and comes
// back after a crash.
TEST_F(JournalTest, AMergeJournalsWhatItChanges) {
  std::vector<Record> many;
  for (int k = 0; k < 2000; ++k) many.push_back(stabFields("T" + std::to_string(k)));
  const std::string base = put("base.dan", stabFile("TSR28", many));
  many[1000] = stabFields("T1000", "CHANGED");
  const std::string theirs = put("theirs.dan", stabFile("TSR28", many));
  const std::string file = put("work.dan", contents(base));
  std::string want;
  {
    FakeUi ui;
    auto editor = std::make_unique<DanEditor>(ui);
    ASSERT_TRUE(editor->openPath(file));
    ui.openChoices = {base, theirs};
    EXPECT_FALSE(editor->merge());  // no conflicts: applied at once
    ASSERT_TRUE(editor->modified());
    editor->undo();
    editor->redo();
    ui.saveChoices.push_back(pathOf("expected.dan"));
    ASSERT_TRUE(editor->saveAs());
    want = contents(pathOf("expected.dan"));
    // The same again, left as a crash leaves it.
    ASSERT_TRUE(editor->openPath(file));
    ui.openChoices = {base, theirs};
    editor->merge();
    editor->undo();
    editor->redo();
    dropAsACrashWould(*editor);
  }
  const auto j = theJournal();
  ASSERT_TRUE(j);
  ASSERT_EQ(j->frames.size(), 3u);
  EXPECT_EQ(j->frames[0].step.op, EditOp::Splice);
  EXPECT_EQ(j->frames[0].step.items.size(), 1u);
  EXPECT_LT(std::filesystem::file_size(j->file), 1000u);
  EXPECT_EQ(restored(*j, pathOf("restored.dan")), want);

  // Undone past a save, the merge is journalled as the change back, as small.
  std::filesystem::remove_all(dir / "state");
  {
    FakeUi ui;
    auto editor = std::make_unique<DanEditor>(ui);
    ASSERT_TRUE(editor->openPath(file));
    ui.openChoices = {base, theirs};
    editor->merge();
    ASSERT_TRUE(editor->save());
    editor->undo();
    dropAsACrashWould(*editor);
  }
  const auto back = theJournal();
  ASSERT_TRUE(back);
  ASSERT_EQ(back->frames.size(), 1u);
  EXPECT_EQ(back->frames[0].step.op, EditOp::Splice);
  EXPECT_EQ(back->frames[0].step.items.size(), 1u);
  EXPECT_EQ(restored(*back, pathOf("restored.dan")), contents(base));
}

// After a restore onto the kept copy of a file another program changed, every Сохранить как… of every
// editor offers the name beside it, until a save makes a file the editor's own.
TEST_F(JournalTest, EverySaveAsAfterARestoreOntoAChangedFileOffersANameBesideIt) {
  const auto run = [&]<class Editor>(const std::string& name, const std::string& bytes, const std::string& changed,
                                     const std::function<void(Editor&, FakeUi&)>& change) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(dir / "state");
    const std::string file = put(name, bytes);
    {
      FakeUi ui;
      Editor e(ui);
      ASSERT_TRUE(e.openPath(file));
      change(e, ui);
      ASSERT_TRUE(e.modified());
    }
    put(name, changed);
    const auto j = theJournal();
    ASSERT_TRUE(j);
    bool onDisk = false;
    std::string error;
    const auto base = journalBase(*j, onDisk, error);
    ASSERT_TRUE(base && onDisk) << error;
    FakeUi ui;
    Editor e(ui);
    ASSERT_TRUE(e.restore(*j, *base, onDisk));
    const std::string beside = recoveredName(file);
    ui.saveChoices = {beside, pathOf("next" + name)};
    ASSERT_TRUE(e.saveAs());
    ASSERT_TRUE(e.saveAs());
    // The second is the plain dialog: once saved, the file is the editor's own.
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].name, beside);
    EXPECT_EQ(contents(file), changed);
  };
  EXPECT_EQ(recoveredName("/a/b.c/x.dan"), "/a/b.c/x (восстановлено).dan");
  EXPECT_EQ(recoveredName("/a/b.c/x"), "/a/b.c/x (восстановлено)");
  EXPECT_EQ(recoveredName("/a/.dan"), "/a/.dan (восстановлено)");
  const auto typed = [](int control, const char* text) {
    return [control, text](auto& e, FakeUi& ui) {
      ui.dialogs.push_back([control, text](DialogModel& m) {
        m.setText(control, text);
        return true;
      });
      e.add();
    };
  };
  run.operator()<DanEditor>("x.dan", contents(original()), stabFile("TSR28", {stabFields("OTHER")}),
                            [](DanEditor& e, FakeUi&) { e.addElements({e.collection(0)[0]}, "вставка"); });
  run.operator()<CodeEditor>(
      "x.cod", codFile("TSR23", "SPECIFIC_CODE_STAB", {CodeEntry{"KC1", "mauve", "", "", "", "", "", 0, ""}}),
      codFile("TSR23", "SPECIFIC_CODE_STAB", {CodeEntry{"OTHER", "red", "", "", "", "", "", 0, ""}}),
      typed(kCodeType, "A"));
  run.operator()<PriceEditor>("x.pl", priceFile("TSR1", "S", {{"P1", "10", "R", 0}}),
                              priceFile("TSR1", "S", {{"OTHER", "20", "R", 0}}), [](PriceEditor& e, FakeUi& ui) {
                                ui.dialogs.push_back([](DialogModel& m) {
                                  m.setText(kPriceElement, "A");
                                  m.setText(kPricePrice, "5");
                                  return true;
                                });
                                e.add();
                              });
}
