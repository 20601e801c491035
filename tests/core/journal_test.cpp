#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <random>

#include "archive/file_io.h"
#include "colourcode/code_editor.h"
#include "database/dan_editor.h"
#include "formats/code_file.h"
#include "formats/price_file.h"
#include "pricelist/price_editor.h"
#include "engine/kind.h"
#include "engine/records.h"
#include "recovery/journal.h"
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

// Colour codes and price lists: a session of every change their editors make, left unsaved as a crash
// leaves it, comes back whole, history included.
template <class Editor>
struct PlainCase {
  std::string file;
  std::function<void(DialogModel&, const std::string&)> name;  // types a name into the item's dialog
  std::function<void(Editor&)> header;
};

template <class Editor>
void plainSession(Editor& editor, FakeUi& ui, const std::string& path, const PlainCase<Editor>& c) {
  const auto typed = [&](const std::string& n) {
    ui.dialogs.push_back([&c, n](DialogModel& m) {
      c.name(m, n);
      return true;
    });
  };
  ASSERT_TRUE(editor.openPath(path));
  typed("A");
  editor.add();
  typed("B");
  editor.edit();
  ui.answers.push_back(Answer::Yes);
  editor.remove();
  editor.undo();
  editor.undo();
  editor.redo();
  c.header(editor);
  editor.flushHeader();
  typed("C");
  editor.add();
}

TEST_F(JournalTest, ColourCodesAndPriceListsComeBackToo) {
  const auto run = [&]<class Editor>(const PlainCase<Editor>& c, const std::string& ext) {
    std::filesystem::remove_all(dir / "state");
    const std::string reference = put("reference" + ext, c.file), work = put("work" + ext, c.file);
    FakeUi refUi;
    Editor ref(refUi);
    plainSession(ref, refUi, reference, c);
    const std::string undo = ref.history().undoText();
    refUi.saveChoices.push_back(pathOf("expected" + ext));
    ASSERT_TRUE(ref.saveAs());
    {
      FakeUi ui;
      Editor e(ui);
      plainSession(e, ui, work, c);
    }
    const auto j = theJournal();
    ASSERT_TRUE(j);
    bool changed = true;
    std::string error;
    const auto base = journalBase(*j, changed, error);
    ASSERT_TRUE(base) << error;
    EXPECT_FALSE(changed);
    FakeUi ui;
    Editor e(ui);
    ASSERT_TRUE(e.restore(*j, *base, changed));
    EXPECT_EQ(e.history().undoText(), undo);
    EXPECT_EQ(contents(work), c.file) << "the file itself waits for Save";
    ui.saveChoices.push_back(pathOf("restored" + ext));
    ASSERT_TRUE(e.saveAs());
    EXPECT_EQ(contents(pathOf("restored" + ext)), contents(pathOf("expected" + ext)));
  };
  run(PlainCase<CodeEditor>{codFile("TSR23", "SPECIFIC_CODE_STAB", {CodeEntry{"KC1", "mauve", "", "", "", "", "", 0, ""}, CodeEntry{"KC2", "red", "", "", "", "", "", 0, ""}}),
                            [](DialogModel& m, const std::string& n) {
                              m.setText(kCodeType, n);
                              m.setText(kCodeBand1, "mauve");
                            },
                            [](CodeEditor& e) { e.setVersionText("V9"); }},
      ".cod");
  run(PlainCase<PriceEditor>{priceFile("TSR1", "S", {{"P1", "10", "R", 0}, {"P2", "20", "R", 0}}),
                             [](DialogModel& m, const std::string& n) {
                               m.setText(kPriceElement, n);
                               m.setText(kPricePrice, "5");
                             },
                             [](PriceEditor& e) { e.setSpecificationText("Новый"); }},
      ".pl");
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
