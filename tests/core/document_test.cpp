// The life of an open file, alike in every editor: each change one step of the undo history, unsaved work
// never dropped without a question, and the recovery journal that brings it all back after a kill.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/colourcode/code_editor.h"
#include "core/database/dan_editor.h"
#include "core/document/journal.h"
#include "core/pricelist/price_editor.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "plain_records.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;
using Answer = Ui::Answer;

namespace {

// Each editor: a file of its type holding records of the names given, how a new file of it is begun, the
// box its Add and Edit dialogs take the name in, its records, the names its rows show, and its current line.
struct Dan {
  using Editor = DanEditor;
  static constexpr const char* ext = ".dan";
  static constexpr bool clears = true;
  static std::string file(const std::vector<std::string>& names) {
    std::vector<Record> records;
    for (const auto& n : names) records.push_back(stabFields(n));
    return stabFile("TSR28", records);
  }
  static void startNew(Editor& e) { ASSERT_TRUE(e.chooseKind(0)); }
  static void typeName(DialogModel& m, const std::string& name) { m.setText(1009, name); }
  static const std::vector<Element>& records(const Editor& e) { return e.collection(0); }
  static std::vector<std::string> rows(const Editor& e) {
    std::vector<std::string> out;
    for (int r = 0; r < e.elementCount(); ++r) out.push_back(e.listLine(r));
    return out;
  }
  static int current(const Editor& e) { return e.currentIndex(); }
  static void setCurrent(Editor& e, int row) { e.setCurrentIndex(row); }
};

struct Cod {
  using Editor = CodeEditor;
  static constexpr const char* ext = ".cod";
  static constexpr bool clears = true;
  static std::string file(const std::vector<std::string>& names) {
    std::vector<CodeEntry> entries;
    for (const auto& n : names) entries.push_back({n, "b1", "b2", "", "r1", "", "r3", 1, "G1"});
    return codFile("TSR23", "SPECIFIC_CODE_STAB", entries);
  }
  static void startNew(Editor& e) { e.chooseFamily(1019); }
  static void typeName(DialogModel& m, const std::string& name) { m.setText(kCodeType, name); }
  static const std::vector<Element>& records(const Editor& e) { return e.entries(); }
  static std::vector<std::string> rows(const Editor& e) {
    std::vector<std::string> out;
    for (const Element& r : e.entries()) out.push_back(codeEntry(r).typeName);
    return out;
  }
  static int current(const Editor& e) { return e.currentIndex(); }
  static void setCurrent(Editor& e, int row) { e.setCurrentIndex(row); }
};

struct Pl {
  using Editor = PriceEditor;
  static constexpr const char* ext = ".pl";
  static constexpr bool clears = false;  // the price list has no "Очистить"
  static std::string file(const std::vector<std::string>& names) {
    std::vector<PriceItem> items;
    for (const auto& n : names) items.push_back({n, "10", "R", 0});
    return priceFile("TSR10", "S", items);
  }
  static void startNew(Editor&) {}
  static void typeName(DialogModel& m, const std::string& name) { m.setText(kPriceElement, name); }
  static const std::vector<Element>& records(const Editor& e) { return e.items(); }
  static std::vector<std::string> rows(const Editor& e) {
    std::vector<std::string> out;
    for (int r = 0; r < e.rowCount(); ++r) out.push_back(priceItem(e.itemAt(r)).elementName);
    return out;
  }
  static int current(const Editor& e) { return e.currentRow(); }
  static void setCurrent(Editor& e, int row) { e.setCurrentRow(row); }
};

template <class T>
class DocumentTest : public TempDirTest {
 protected:
  using Editor = typename T::Editor;

  // A file of A, B and C.
  std::string abc(const std::string& name = "abc") { return put(name + T::ext, T::file({"A", "B", "C"})); }

  // The editor's own commands, the dialog given `name`, Delete answered Yes.
  static void add(Editor& e, FakeUi& ui, const std::string& name) {
    ui.dialogs.push_back(typed(name));
    e.add();
  }
  static void edit(Editor& e, FakeUi& ui, const std::string& name) {
    ui.dialogs.push_back(typed(name));
    e.edit();
  }
  static void remove(Editor& e, FakeUi& ui) {
    ui.answers.push_back(Answer::Yes);
    e.remove();
  }
  // The row that shows `name` made current.
  static void select(Editor& e, const std::string& name) {
    const auto rows = T::rows(e);
    const auto at = std::find(rows.begin(), rows.end(), name);
    ASSERT_NE(at, rows.end()) << name;
    T::setCurrent(e, static_cast<int>(at - rows.begin()));
  }
  // What an undo must give back: the records, the current line, the rows shown.
  static auto state(const Editor& e) { return std::tuple(T::records(e), T::current(e), T::rows(e)); }

  // The one journal the folder holds, read back.
  std::optional<RecoveredJournal> theJournal() {
    auto pending = pendingJournals();
    if (pending.size() != 1) return std::nullopt;
    std::string error;
    return readJournal(pending[0].file(), error);
  }

  // Every sort of change the journal holds: Add, Edit and Delete, undone and redone, and a header box
  // typed into, journalled by the step after it. It ends on an undo, so that there is a step to redo.
  static void session(Editor& e, FakeUi& ui, const std::string& path) {
    ASSERT_TRUE(e.openPath(path));
    add(e, ui, "NEW");
    select(e, "B");
    edit(e, ui, "X");
    remove(e, ui);
    e.undo();
    e.undo();
    e.redo();
    select(e, "A");
    remove(e, ui);
    e.setVersionText("V9");
    add(e, ui, "LAST");
    e.undo();
  }

 private:
  static std::function<bool(DialogModel&)> typed(const std::string& name) {
    return [name](DialogModel& m) {
      T::typeName(m, name);
      return true;
    };
  }
};

struct EditorName {
  template <class T>
  static std::string GetName(int) {
    return T::ext + 1;
  }
};

using Editors = ::testing::Types<Dan, Cod, Pl>;
TYPED_TEST_SUITE(DocumentTest, Editors, EditorName);

}  // namespace

// Every change is one step: undone, the records, the current line and the rows are as before it and the
// step is offered again; redone, as the change left them, wherever the current line was moved since.
// The state last saved is unmodified however it is reached, and never again once undone and replaced by
// a new step.
TYPED_TEST(DocumentTest, EveryChangeIsOneStepThatUndoesAndRedoes) {
  using D = TestFixture;
  FakeUi ui;
  typename D::Editor e(ui);
  ASSERT_TRUE(e.openPath(this->abc()));
  struct Case {
    const char* undoText;
    const char* at;  // the row current before it
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"добавление «NEW»", "B", [&] { D::add(e, ui, "NEW"); }},
      {"изменение «X»", "A", [&] { D::edit(e, ui, "X"); }},
      {"удаление «B»", "B", [&] { D::remove(e, ui); }},
      {"удаление «NEW»", "NEW", [&] { D::remove(e, ui); }},
  };
  std::vector<decltype(D::state(e))> before, after;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.undoText);
    D::select(e, c.at);
    before.push_back(D::state(e));
    c.run();
    after.push_back(D::state(e));
    ASSERT_NE(std::get<0>(after.back()), std::get<0>(before.back()));
    EXPECT_EQ(e.history().undoText(), c.undoText);
    EXPECT_FALSE(e.history().canRedo());
    EXPECT_TRUE(e.modified());
  }
  for (size_t k = cases.size(); k-- > 0;) {
    SCOPED_TRACE(cases[k].undoText);
    TypeParam::setCurrent(e, 0);
    const unsigned revision = e.listRevision();
    e.undo();
    EXPECT_EQ(D::state(e), before[k]);
    EXPECT_NE(e.listRevision(), revision);  // the rows follow
    EXPECT_EQ(e.history().redoText(), cases[k].undoText);
  }
  EXPECT_FALSE(e.history().canUndo());
  EXPECT_FALSE(e.modified());  // back where the file was opened
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].undoText);
    TypeParam::setCurrent(e, 0);
    e.redo();
    EXPECT_EQ(D::state(e), after[k]);
    EXPECT_EQ(e.history().undoText(), cases[k].undoText);
  }
  EXPECT_TRUE(e.modified());

  ASSERT_TRUE(e.save());
  expectTheSaveIsAPointInTheHistory(e);
  e.undo();
  D::add(e, ui, "Z");
  EXPECT_TRUE(e.modified());
  EXPECT_FALSE(e.history().canRedo());
}

// Nothing changed is no step; a header box typed into is unsaved work, and no step. Opening another file,
// "Очистить" and closing ask "Сохранить изменения?": Cancel keeps everything, Yes saves first (asking for
// a name when there is no file yet), No drops the work; what is opened or cleared starts a new history.
TYPED_TEST(DocumentTest, UnsavedChangesAreNeverDroppedSilently) {
  using D = TestFixture;
  FakeUi ui;  // a question nobody expects throws
  typename D::Editor e(ui);
  const std::string path = this->abc();
  const std::string other = this->put(std::string("other") + TypeParam::ext, TypeParam::file({"O"}));
  ASSERT_TRUE(e.openPath(path));

  const unsigned revision = e.listRevision();
  ui.dialogs.push_back([](DialogModel&) { return true; });
  e.edit();  // OK on a record unchanged
  ui.answers = {Answer::No};
  e.remove();
  EXPECT_FALSE(e.history().canUndo());
  EXPECT_FALSE(e.modified());
  EXPECT_EQ(e.listRevision(), revision);
  e.setVersionText("TSR99");
  EXPECT_TRUE(e.modified());
  EXPECT_FALSE(e.history().canUndo());

  D::add(e, ui, "NEW");
  const auto kept = D::state(e);
  std::vector<std::pair<const char*, std::function<bool()>>> drops = {
      {"open", [&] {
         ui.openChoices.push_back(other);
         return e.open();
       }},
      {"close", [&] { return e.requestClose(); }},
  };
  if constexpr (TypeParam::clears) drops.push_back({"clear", [&] { return e.clear(); }});
  for (const auto& [name, drop] : drops) {
    SCOPED_TRACE(name);
    ui.messages.clear();
    ui.answers = {Answer::Cancel};
    EXPECT_FALSE(drop());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Сохранить изменения?");
    EXPECT_EQ(D::state(e), kept);
    EXPECT_EQ(e.versionText(), "TSR99");
    EXPECT_EQ(e.history().undoText(), "добавление «NEW»");
    EXPECT_TRUE(e.modified());
    EXPECT_EQ(e.currentPath(), path);
  }

  ui.answers = {Answer::Yes};
  ui.openChoices.push_back(other);
  ASSERT_TRUE(e.open());
  EXPECT_EQ(TypeParam::rows(e), std::vector<std::string>{"O"});
  EXPECT_FALSE(e.modified());
  EXPECT_FALSE(e.history().canUndo());
  {
    FakeUi ui2;
    typename D::Editor saved(ui2);
    ASSERT_TRUE(saved.openPath(path));
    EXPECT_EQ(TypeParam::records(saved), std::get<0>(kept));
    EXPECT_EQ(saved.versionText(), "TSR99");
  }

  if constexpr (TypeParam::clears) {
    D::add(e, ui, "LOST");
    ui.answers = {Answer::No};
    ASSERT_TRUE(e.clear());
    EXPECT_TRUE(TypeParam::records(e).empty());
    EXPECT_EQ(e.versionText(), "");
    EXPECT_FALSE(e.modified());
    EXPECT_FALSE(e.history().canUndo());
    // Cleared, the editor holds no file.
    EXPECT_EQ(e.currentPath(), "");
    EXPECT_FALSE(e.diskStamp());
    ASSERT_TRUE(e.openPath(other));
  }
  D::add(e, ui, "LOST");
  ui.answers = {Answer::No};
  EXPECT_TRUE(e.requestClose());
  EXPECT_EQ(this->contents(other), TypeParam::file({"O"}));

  // Yes with no file yet asks for a name; the dialog cancelled, nothing is dropped.
  FakeUi ui3;
  typename D::Editor fresh(ui3);
  TypeParam::startNew(fresh);
  D::add(fresh, ui3, "N");
  ui3.answers = {Answer::Yes};
  ui3.saveChoices.push_back(std::nullopt);
  EXPECT_FALSE(fresh.requestClose());
  EXPECT_TRUE(fresh.modified());
  EXPECT_EQ(TypeParam::rows(fresh), std::vector<std::string>{"N"});
  const std::string named = this->pathOf(std::string("new") + TypeParam::ext);
  ui3.answers = {Answer::Yes};
  ui3.saveChoices.push_back(named);
  EXPECT_TRUE(fresh.requestClose());
  EXPECT_TRUE(ui3.saveChoices.empty());
  FakeUi ui4;
  typename D::Editor reread(ui4);
  ASSERT_TRUE(reread.openPath(named));
  EXPECT_EQ(TypeParam::records(reread), TypeParam::records(fresh));
}

// Left as a kill leaves it, a session comes back in a new editor, by restore and by the question the open
// of its file asks: the records, the current line, the header boxes and the history, every undo and redo
// of it, as the same session leaves an editor that was not killed. The file waits for Save.
TYPED_TEST(DocumentTest, EveryChangeComesBackAfterAKill) {
  using D = TestFixture;
  for (const bool byOpen : {false, true}) {
    SCOPED_TRACE(byOpen ? "by the open's question" : "by restore");
    std::filesystem::remove_all(this->dir / "state");
    const std::string original = TypeParam::file({"A", "B", "C"});
    FakeUi refUi;
    typename D::Editor ref(refUi);
    D::session(ref, refUi, this->abc("reference"));
    const std::string work = this->abc("work");
    std::string left;
    {
      FakeUi ui;
      auto killed = std::make_unique<typename D::Editor>(ui);
      D::session(*killed, ui, work);
      left = killed->journalFile();
      dropAsACrashWould(*killed);
    }
    FakeUi ui;
    typename D::Editor e(ui);
    if (byOpen) {
      ui.picks = {0};  // Восстановить
      ASSERT_TRUE(e.openPath(work));
      EXPECT_TRUE(ui.picks.empty());
      EXPECT_NE(ui.messages.at(0).text.find("Изменений: 3.\n   добавление «NEW»\n   изменение «X»\n   удаление «A»"),
                std::string::npos)
          << ui.messages.at(0).text;
      EXPECT_FALSE(std::filesystem::exists(left)) << "restored, the journal left goes";
    } else {
      const auto j = this->theJournal();
      ASSERT_TRUE(j);
      EXPECT_EQ(j->path, work);
      bool changed = true;
      std::string error;
      const auto base = journalBase(*j, changed, error);
      ASSERT_TRUE(base) << error;
      EXPECT_FALSE(changed);
      ASSERT_TRUE(e.restore(*j, *base, changed));
    }
    EXPECT_EQ(ui.messages.size(), byOpen ? 1u : 0u);
    EXPECT_EQ(this->contents(work), original);
    EXPECT_EQ(e.currentPath(), work);
    EXPECT_TRUE(e.modified());
    EXPECT_EQ(e.history().redoText(), "добавление «LAST»");
    // Step by step, down to the file as it was opened.
    for (int step = 0;; ++step) {
      SCOPED_TRACE(step);
      EXPECT_EQ(D::state(e), D::state(ref));
      EXPECT_EQ(e.versionText(), ref.versionText());
      EXPECT_EQ(e.history().undoText(), ref.history().undoText());
      EXPECT_EQ(e.history().redoText(), ref.history().redoText());
      if (!ref.history().canUndo()) break;
      ref.undo();
      e.undo();
    }
    EXPECT_FALSE(e.history().canUndo());
    {
      FakeUi ui2;
      typename D::Editor opened(ui2);
      ASSERT_TRUE(opened.openPath(this->put(std::string("copy") + TypeParam::ext, original)));
      EXPECT_EQ(D::state(e), D::state(opened));
    }
    e.redo();
    EXPECT_EQ(e.history().undoText(), "добавление «NEW»");
    ASSERT_TRUE(e.save());
    EXPECT_NE(this->contents(work), original);
  }
}

// After a save the journal starts again from the saved file: steps undone past it come back as steps of
// their own, "отмена: …", each with the current line its undo left, and undone in turn they lead back to
// the saved file, unmodified.
TYPED_TEST(DocumentTest, StepsUndonePastASaveComeBackAsStepsOfTheirOwn) {
  using D = TestFixture;
  const auto session = [](typename D::Editor& e, FakeUi& ui, const std::string& path) {
    ASSERT_TRUE(e.openPath(path));
    D::select(e, "B");
    D::remove(e, ui);
    D::select(e, "A");
    D::add(e, ui, "NEW");
    ASSERT_TRUE(e.save());
    e.undo();
    e.undo();
  };
  FakeUi refUi;
  typename D::Editor ref(refUi);
  session(ref, refUi, this->abc("reference"));
  {
    FakeUi ui;
    typename D::Editor killed(ui);
    session(killed, ui, this->abc("work"));
    dropAsACrashWould(killed);
  }
  const auto j = this->theJournal();
  ASSERT_TRUE(j);
  bool changed = true;
  std::string error;
  const auto base = journalBase(*j, changed, error);
  ASSERT_TRUE(base) << error;
  FakeUi ui;
  typename D::Editor e(ui);
  ASSERT_TRUE(e.restore(*j, *base, changed));
  EXPECT_EQ(D::state(e), D::state(ref));
  EXPECT_TRUE(e.modified());
  EXPECT_EQ(e.history().undoText(), "отмена: удаление «B»");
  e.undo();
  ref.redo();
  EXPECT_EQ(D::state(e), D::state(ref));
  EXPECT_EQ(e.history().undoText(), "отмена: добавление «NEW»");
  e.undo();
  ref.redo();
  EXPECT_EQ(D::state(e), D::state(ref));
  EXPECT_FALSE(e.history().canUndo());
  EXPECT_FALSE(e.modified());
}

// Steps that come back to the file (undone, or a header box typed back) leave nothing to recover: the
// file opens without a question and the journal goes. A header box untouched is never journalled.
TYPED_TEST(DocumentTest, AJournalThatComesBackToTheFileIsNotOffered) {
  using D = TestFixture;
  using Editor = typename D::Editor;
  const auto remove = [](Editor& e, FakeUi& ui) { D::remove(e, ui); };
  const auto typeBack = [](Editor& e, FakeUi&) {
    const std::string was = e.versionText();
    e.setVersionText("99");
    e.flushHeader();
    e.setVersionText(was);
    e.flushHeader();
  };
  const auto typeIn = [](Editor& e, FakeUi&) {
    e.setVersionText("99");
    e.flushHeader();
  };
  struct Case {
    const char* name;
    std::vector<std::function<void(Editor&, FakeUi&)>> session;
    bool asked, header;
  };
  const auto undo = [](Editor& e, FakeUi&) { e.undo(); };
  const auto redo = [](Editor& e, FakeUi&) { e.redo(); };
  const Case cases[] = {
      {"delete, undo", {remove, undo}, false, false},
      {"delete, undo, redo, undo", {remove, undo, redo, undo}, false, false},
      {"a header box typed back", {typeBack}, false, true},
      {"delete, undo, redo", {remove, undo, redo}, true, false},
      {"a header box changed", {typeIn}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(this->dir / "state");
    const std::string file = this->abc();
    {
      FakeUi ui;
      auto editor = std::make_unique<Editor>(ui);
      ASSERT_TRUE(editor->openPath(file));
      for (const auto& act : c.session) act(*editor, ui);
      dropAsACrashWould(*editor);
    }
    const auto j = this->theJournal();
    ASSERT_TRUE(j);
    if (!c.header) {
      for (const auto& f : j->frames) EXPECT_NE(f.kind, JournalFrame::Kind::Header) << "no header box changed";
    }
    EXPECT_EQ(j->changesAnything(), c.asked);
    FakeUi again;
    again.picks = {2};  // Позже, if asked
    Editor reopened(again);
    ASSERT_TRUE(reopened.openPath(file));
    EXPECT_EQ(again.picks.empty(), c.asked);
    EXPECT_EQ(pendingJournals().size(), c.asked ? 1u : 0u);
    if (c.asked && c.header) {
      EXPECT_NE(again.messages.at(0).text.find("Изменены поля заголовка"), std::string::npos);
    }
  }
}
