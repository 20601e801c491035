#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "core/database/dan_editor.h"
#include "core/database/name_index.h"
#include "core/formats/database_file.h"
#include "core/review/merge.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;
using Answer = Ui::Answer;

namespace {

class DanEditorTest : public TempDirTest {
 protected:
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < editor.elementCount(); ++i) out.push_back(editor.listLine(i));
    return out;
  }
  void openThree() {
    ui.openChoices.push_back(put("three.dan", stabFile("TSR28", {stabFields("KT315"), stabFields("kt361"),
                                                                  stabFields("BZX")})));
    ASSERT_TRUE(editor.open());
  }
  static std::function<bool(DialogModel&)> typeIn(const std::string& type) {
    return [type](DialogModel& m) {
      m.setText(1009, type);
      return true;
    };
  }

  FakeUi ui;
  DanEditor editor{ui};
};

}  // namespace

TEST_F(DanEditorTest, OpeningAnOldFileConvertsItAndSavesTheNewLayout) {
  const auto path = put("old.dan", stabFile("TSR27", {stabFields("A"), stabFields("B")}, 12, -1, true));
  ui.openChoices.push_back(path);
  ASSERT_TRUE(editor.open());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Внимание");
  EXPECT_EQ(ui.messages[0].text,
            "Этот файл от старой версии 2.7.\rБудет произведена автоматическая конвертация\rв новую версию 2.8.\r");
  EXPECT_EQ(editor.versionText(), "TSR28");
  EXPECT_EQ(editor.signatureText(), "SPECIFIC_DAN_STAB");
  EXPECT_EQ(editor.codeText(), "12");
  EXPECT_EQ(editor.currentKind(), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(editor.currentIndex(), 0);
  EXPECT_TRUE(editor.saveAllowed());
  ASSERT_TRUE(editor.save());
  auto e = stabFields("A");
  e[3].clear();
  auto f = stabFields("B");
  f[3].clear();
  EXPECT_EQ(contents(path), stabFile("TSR28", {e, f}, 12));
}

TEST_F(DanEditorTest, FailedOpensChangeNothing) {
  openThree();
  ui.dialogs.push_back(typeIn("NEW"));
  editor.add();
  const auto before = lines();
  ArchiveWriter unknown;
  unknown.writeString("TSR01");
  unknown.writeString("SPECIFIC_DAN_XYZ");
  struct Case {
    std::optional<std::string> choice;
    std::string messagePart;  // empty: no message
  };
  const Case cases[] = {
      {std::nullopt, ""},  // the dialog cancelled
      {(dir / "absent.dan").string(), "absent.dan"},
      {put("unknown.dan", unknown.bytes()), "SPECIFIC_DAN_XYZ"},
      {put("tiny.dan", "\x05TS"), "Файл " + (dir / "tiny.dan").string() +
                                      " не является базой данных или поврежден.\nAttempted to access " +
                                      (dir / "tiny.dan").string() + " past its end."},
  };
  for (const auto& c : cases) {
    ui.messages.clear();
    ui.openChoices.push_back(c.choice);
    EXPECT_FALSE(editor.open());
    if (c.messagePart.empty()) {
      EXPECT_TRUE(ui.messages.empty());
    } else {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_NE(ui.messages[0].text.find(c.messagePart), std::string::npos) << ui.messages[0].text;
      EXPECT_EQ(ui.messages[0].icon, Ui::Icon::Stop);
    }
    EXPECT_EQ(lines(), before);
    EXPECT_TRUE(editor.modified());
    EXPECT_EQ(editor.currentPath(), (dir / "three.dan").string());
    EXPECT_EQ(editor.signatureText(), "SPECIFIC_DAN_STAB");
  }
}

TEST_F(DanEditorTest, FileEndingEarlyKeepsWhatWasRead) {
  std::string file = stabFile("TSR28", {stabFields("A"), stabFields("B"), stabFields("C")});
  file.resize(file.size() - 3);
  ui.openChoices.push_back(put("cut.dan", file));
  EXPECT_FALSE(editor.open());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Файл " + (dir / "cut.dan").string() +
                                     " не является базой данных или поврежден.\nAttempted to access " +
                                     (dir / "cut.dan").string() + " past its end.");
  EXPECT_EQ(lines(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(editor.elementCount(), 2);
}

// A signature of binary bytes, as a picture's header gives one, is named escaped and cut, never raw.
TEST_F(DanEditorTest, AnUnknownSignatureIsShownEscapedAndCut) {
  ArchiveWriter w;
  w.writeString("\x89PNG\r\n");
  w.writeString(std::string("IHDR\0\x01\x1b[31m", 11) + u("Ж") + std::string(60, 'x'));
  ui.openChoices.push_back(put("picture.dan", w.bytes()));
  EXPECT_FALSE(editor.open());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Файл " + pathOf("picture.dan") +
                                     " не является базой данных известного вида: спецификация \"IHDR\\x00\\x01"
                                     "\\x1b[31mЖ" + std::string(40 - 4 - 3 * 4 - 4 - 1, 'x') +
                                     "…\" не соответствует ни одному виду элементов.");
  EXPECT_EQ(editor.currentKind(), -1);
}

TEST_F(DanEditorTest, AddWarnsOfDuplicatesButAdds) {
  openThree();
  ui.dialogs.push_back(typeIn("BZX"));
  editor.add();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Введенный элемент в базе данных уже существует!!!\rСледует отредактировать его или удалить.");
  EXPECT_EQ(ui.messages[0].icon, Ui::Icon::Warning);
  EXPECT_EQ(lines(), (std::vector<std::string>{"KT315", "kt361", "BZX", "BZX"}));
  EXPECT_EQ(editor.currentIndex(), 3);
  // Case matters for the duplicate test; copy and add copies the current element.
  ui.messages.clear();
  editor.setCurrentIndex(1);
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1009), "kt361");
    m.setText(1009, "KT361");
    return true;
  });
  editor.copyAndAdd();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(editor.currentIndex(), 4);
  EXPECT_EQ(editor.collection(0)[1].text(0), "kt361");
}

// Random adds and removes of names that share their slots, the index beside a plain count of them: a name
// is held exactly while its count is above zero.
TEST(NameIndex, HoldsExactlyTheNamesCountedIn) {
  std::mt19937 rng(7);
  for (const size_t start : {size_t(0), size_t(50)}) {
    NameIndex index;
    std::map<std::string, int> counts;
    const auto name = [](size_t k) { return "N" + std::to_string(k); };
    index.rebuild(start, [&](size_t k) {
      ++counts[name(k % 20)];
      return std::string_view(counts.find(name(k % 20))->first);
    });
    for (int step = 0; step < 20000; ++step) {
      const std::string n = name(rng() % 300);
      if (rng() % 2 && counts[n] > 0) {
        index.remove(n);
        --counts[n];
      } else {
        index.add(n);
        ++counts[n];
      }
      if (step % 97 != 0) continue;
      for (size_t k = 0; k < 300; ++k) ASSERT_EQ(index.mayHold(name(k)), counts[name(k)] > 0) << step << " " << k;
    }
  }
}

// The names Add warns of are those the list holds after every sort of change, done, undone and redone.
TEST_F(DanEditorTest, AddWarnsOfTheNamesTheListHoldsAfterEveryChange) {
  openThree();
  const auto addWarns = [&](const std::string& name) {
    ui.messages.clear();
    ui.dialogs.push_back(typeIn(name));
    editor.add();
    return !ui.messages.empty();
  };
  const auto removeLast = [&] {
    ui.answers = {Answer::Yes};
    editor.setCurrentIndex(editor.elementCount() - 1);
    editor.remove();
  };
  EXPECT_FALSE(addWarns("NEW"));
  EXPECT_TRUE(addWarns("NEW"));
  editor.undo();
  removeLast();  // no NEW left
  EXPECT_FALSE(addWarns("NEW"));
  editor.undo();
  editor.undo();  // the remove undone: NEW is back
  EXPECT_TRUE(addWarns("NEW"));
  editor.undo();
  editor.redo();  // two of NEW; one of them goes
  removeLast();
  EXPECT_TRUE(addWarns("NEW"));
  // A cell edit renames: the old name is free, the new one held.
  ASSERT_TRUE(editor.replaceElement(2, [&] {
    Element e = editor.collection(0)[2];
    e.setText(0, "RENAMED");
    return e;
  }(), "изменение"));
  EXPECT_FALSE(addWarns("BZX"));
  editor.undo();
  EXPECT_TRUE(addWarns("RENAMED"));
  editor.undo();
  editor.undo();  // the rename undone
  EXPECT_FALSE(addWarns("RENAMED"));
  EXPECT_TRUE(addWarns("BZX"));
  // A batch of new elements, and the file opened again.
  editor.addElements({editor.collection(0)[0]}, "вставка");
  editor.undo();
  EXPECT_TRUE(addWarns("KT315"));
  ui.answers = {Answer::No};  // the changes are not saved
  openThree();
  EXPECT_FALSE(addWarns("NEW"));
  EXPECT_TRUE(addWarns("kt361"));
}

TEST_F(DanEditorTest, EditAndDeleteMoveTheSelection) {
  openThree();
  editor.setCurrentIndex(2);
  ui.dialogs.push_back(typeIn("BZY"));
  editor.edit();
  EXPECT_EQ(lines()[2], "BZY");
  EXPECT_EQ(editor.currentIndex(), 2);

  ui.answers = {Answer::No};
  editor.remove();
  EXPECT_EQ(editor.elementCount(), 3);
  EXPECT_EQ(ui.messages.back().text, "Удалить текущий элемент ?");

  ui.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
  editor.remove();  // line 2 -> line 1 selected
  EXPECT_EQ(lines(), (std::vector<std::string>{"KT315", "kt361"}));
  EXPECT_EQ(editor.currentIndex(), 1);
  editor.setCurrentIndex(0);
  editor.remove();  // line 0 -> the new line 0
  EXPECT_EQ(lines(), (std::vector<std::string>{"kt361"}));
  EXPECT_EQ(editor.currentIndex(), 0);
  editor.remove();
  EXPECT_EQ(editor.elementCount(), 0);
  ui.messages.clear();
  editor.remove();  // nothing left: no question
  editor.edit();
  EXPECT_TRUE(ui.messages.empty());
}

// Lines: 0 KT315, 1 kt361, 2 BZX, 3 Стабилитрон.
TEST_F(DanEditorTest, SearchFindsAnyPartInAnyCaseAfterTheCurrentLineAndWraps) {
  openThree();
  ui.dialogs.push_back(typeIn(u("Стабилитрон")));
  editor.add();
  enum Outcome { Found, Told, Silent };  // what findNext answers and shows
  struct Case {
    const char* text;  // UTF-8
    int from;
    int typed;  // where `search` (as typed) leaves the current line
    int next;   // where `findNext` leaves it
    Outcome outcome;
  };
  const Case cases[] = {
      {"kt3", 0, 0, 1, Found},      // the current line matches: typing stays, the next is after it
      {"kt3", 1, 1, 0, Found},      // past the last match: wraps to the top
      {"T3", 2, 0, 0, Found},       // a part inside the name, from a line that does not match
      {"zx", 3, 2, 2, Found},       // wraps from the last line
      {"АБИЛ", 0, 3, 3, Found},     // Cyrillic, folded as Windows-1251 folds it
      {"315", 0, 0, 0, Found},      // the only match is the current line: found again, nothing said
      {"q", 1, 1, 1, Told},         // no match anywhere: the line stays
      {"KT3159", 2, 2, 2, Told},    // longer than any name
      {"", 2, 2, 2, Silent},        // nothing to look for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.from));
    const std::string text = u(c.text);
    editor.setCurrentIndex(c.from);
    editor.search(text);
    EXPECT_EQ(editor.currentIndex(), c.typed);
    ui.messages.clear();
    editor.setCurrentIndex(c.from);
    EXPECT_EQ(editor.findNext(text), c.outcome == Found);
    EXPECT_EQ(editor.currentIndex(), c.next);
    if (c.outcome == Told) {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].caption, "Поиск");
      EXPECT_EQ(ui.messages[0].text, std::string("«") + c.text + "» не найдено");
      EXPECT_EQ(ui.messages[0].icon, Ui::Icon::Information);
      EXPECT_EQ(ui.messages[0].buttons, Ui::Buttons::Ok);
    } else {
      EXPECT_TRUE(ui.messages.empty());
    }
  }
  // Repeated, it visits every match in list order and starts again at the top.
  editor.setCurrentIndex(0);
  std::vector<int> visited;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(editor.findNext("T"));
    visited.push_back(editor.currentIndex());
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(DanEditorTest, DeleteAllAnalogsAsksAndEmptiesOnlyAnalogs) {
  openThree();
  ui.answers = {Answer::Yes};
  editor.deleteAllAnalogs();
  EXPECT_EQ(ui.messages.back().text, "Удалить все аналоги ?");
  for (const auto& e : editor.collection(0)) {
    EXPECT_EQ(e.text(1), "");
    EXPECT_EQ(e.text(2), "KD-2");
  }
}

TEST_F(DanEditorTest, ChoosingAKindStartsANewDatabase) {
  ASSERT_TRUE(editor.chooseKind(2));
  EXPECT_EQ(editor.signatureText(), "SPECIFIC_DAN_TRANZ");
  EXPECT_EQ(editor.subgroupTexts().size(), 5u);
  EXPECT_EQ(editor.subgroupCode(), 0);
  editor.chooseSubgroup(4);
  EXPECT_EQ(editor.subgroupCode(), 4);
  ui.dialogs.push_back([](DialogModel&) { return false; });
  editor.add();  // the dialog of the selected subgroup
  EXPECT_EQ(ui.dialogIds, (std::vector<int>{250}));
  EXPECT_EQ(editor.elementCount(), 0);
  ASSERT_TRUE(editor.chooseKind(0));
  EXPECT_TRUE(editor.subgroupTexts().empty());
  EXPECT_EQ(editor.subgroupCode(), 4);  // a kind without subgroups keeps the code
  EXPECT_FALSE(editor.saveAllowed());
  EXPECT_FALSE(editor.save());

  // Save as writes under exactly the typed name and enables "Сохранить".
  ui.dialogs.push_back(typeIn("D1"));
  editor.add();
  const auto path = (dir / "noext").string();
  ui.saveChoices.push_back(path);
  ASSERT_TRUE(editor.saveAs());
  EXPECT_TRUE(editor.saveAllowed());
  EXPECT_EQ(contents(path).substr(0, 1), std::string(1, '\0'));  // the empty tag nobody typed
}

// Choosing another kind drops the database shown, so it asks first; Cancel keeps everything.
TEST_F(DanEditorTest, ChoosingAKindAsksBeforeDroppingUnsavedChanges) {
  openThree();
  ui.dialogs.push_back(typeIn("NEW"));
  editor.add();
  ui.answers = {Answer::Cancel};
  EXPECT_FALSE(editor.chooseKind(1));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Сохранить изменения?");
  EXPECT_EQ(editor.elementCount(), 4);
  EXPECT_EQ(editor.currentKind(), 0);
  EXPECT_TRUE(editor.modified());
}

// A save that cannot replace the file says so and leaves what is there.
TEST_F(DanEditorTest, AFailedSaveKeepsTheOldFile) {
  openThree();
  const auto path = (dir / "three.dan").string();
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);  // the save cannot replace a folder
  ui.messages.clear();
  EXPECT_FALSE(editor.save());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find(path), std::string::npos);
  EXPECT_EQ(ui.messages[0].icon, Ui::Icon::Stop);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(DanEditorTest, ASignatureTypedByHandNeverReachesPastACollection) {
  openThree();
  editor.setCurrentIndex(2);
  // An empty collection of another kind, and signatures that name no kind.
  for (const char* sig : {"SPECIFIC_DAN_ARDUINO", "SPECIFIC_DAN_STAB ", "SPECIFIC_DAN_NONE"}) {
    editor.setSignatureText(sig);
    editor.edit();
    editor.remove();
    editor.copyAndAdd();
  }
  EXPECT_TRUE(ui.dialogIds.empty());
  EXPECT_TRUE(ui.messages.empty());
  // Saving under a signature that names nothing savable says so rather than doing nothing.
  const auto before = contents(pathOf("three.dan"));
  EXPECT_FALSE(editor.save());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("SPECIFIC_DAN_NONE"), std::string::npos);
  EXPECT_EQ(contents(pathOf("three.dan")), before);
  editor.setSignatureText("SPECIFIC_DAN_STAB");
  ui.dialogs.push_back(typeIn("X"));
  editor.edit();
  EXPECT_EQ(editor.collection(0)[2].text(0), "X");
}

// "Проверить" and "Сравнить с файлом…" list their findings with the element each opens, or say there is
// nothing to list; a file that cannot be compared is one message and no list.
TEST_F(DanEditorTest, CheckAndCompareListFindingsOrSaySoInAMessage) {
  const auto firstText = [&] { return ui.messages.empty() ? std::string() : ui.messages.front().text; };
  EXPECT_FALSE(editor.check());  // no kind yet
  EXPECT_EQ(firstText(), "Не выбран вид элементов.");
  ui.messages.clear();

  openThree();
  EXPECT_FALSE(editor.check());
  EXPECT_EQ(firstText(), "Ошибок не найдено.");
  ui.messages.clear();
  ui.dialogs.push_back(typeIn("BZX"));
  editor.add();  // the duplicate warning, then the namesake is added all the same
  ui.messages.clear();
  const auto found = editor.check();
  ASSERT_TRUE(found);
  ASSERT_EQ(found->lines.size(), 1u);
  EXPECT_EQ(found->lines[0].text, "№ 4 «BZX»: такое название типа уже есть у № 3");
  EXPECT_EQ(found->lines[0].element, 3);

  ui.dialogIds.clear();
  ui.dialogs.push_back([](DialogModel&) { return false; });
  editor.openFound(found->lines[0].element);
  EXPECT_EQ(editor.currentIndex(), 3);
  EXPECT_EQ(ui.dialogIds, std::vector<int>{141});

  ui.openChoices.push_back(put("older.dan", stabFile("TSR28", {stabFields("KT315"), stabFields("BZX", "B")})));
  const auto compared = editor.compareWithFile();
  ASSERT_TRUE(compared);
  std::vector<std::pair<std::string, int>> lines;
  for (const ReviewLine& l : compared->lines) lines.emplace_back(l.text, l.element);
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, int>>{{"Изменён № 3 «BZX»: Аналог (analog): \"B\" → \"A\"", 2},
                                                             {"Добавлен № 2 «kt361»", 1},
                                                             {"Добавлен № 4 «BZX»", 3}}));

  ui.messages.clear();
  ui.openChoices.push_back(put("diodes.dan", danFile("TSR27", "SPECIFIC_DAN_DIOD", {})));
  EXPECT_FALSE(editor.compareWithFile());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("diodes.dan"), std::string::npos);
  ui.openChoices.push_back(
      put("same.dan", saveDatabase("TSR28", "SPECIFIC_DAN_STAB", 7, editor.collection(0), kindNamed("STAB"))));
  ui.messages.clear();
  EXPECT_FALSE(editor.compareWithFile());
  EXPECT_EQ(firstText(), "Различий нет.");
}

// Every command of the database, one row or many, is one step: undone, the database, the current element
// and the list are as before it and the step is offered again; redone, all three are as the change first
// left them. The list is told of each as one range (a reset only for rows apart), the range undone the
// mirror of the one done, so that a view following it step by step shows the collection.
TEST_F(DanEditorTest, EveryCommandIsOneStepTheListIsToldOf) {
  openThree();
  struct State {
    std::vector<Element> elements;
    int current;
    ListChange::Kind shown;
    int row, count;
    bool operator==(const State&) const = default;
  };
  const auto state = [this] {
    const ListChange c = editor.lastListChange();
    return State{editor.collection(0), editor.currentIndex(), c.kind, c.row, c.count};
  };
  // What the list is told when a change it was told of is taken back.
  const auto mirrored = [](State s) {
    using K = ListChange::Kind;
    s.shown = s.shown == K::Inserted ? K::Removed : s.shown == K::Removed ? K::Inserted : s.shown;
    return s;
  };
  // One step is one revision: a view compares the two to know whether the change it is told is all.
  const auto stepped = [this](const std::function<void()>& run) {
    const unsigned before = editor.listRevision();
    run();
    EXPECT_EQ(editor.listRevision(), before + 1);
  };
  using K = ListChange::Kind;
  struct Case {
    const char* undoText;
    int at;  // the current element before it; -1: as the case before left it
    std::function<void()> run;
    K shown;
    int row, count, current;
  };
  const std::vector<Case> cases = {
      {"добавление «NEW»", -1, [this] { ui.dialogs.push_back(typeIn("NEW")); editor.add(); }, K::Inserted, 3, 1, 3},
      {"изменение «X»", 0, [this] { ui.dialogs.push_back(typeIn("X")); editor.edit(); }, K::Changed, 0, 1, 0},
      {"копирование «Y»", -1, [this] { ui.dialogs.push_back(typeIn("Y")); editor.copyAndAdd(); }, K::Inserted, 4, 1, 4},
      {"удаление «kt361»", 1, [this] { ui.answers = {Answer::Yes}; editor.remove(); }, K::Removed, 1, 1, 0},
      {"удаление элементов: 2", 3, [this] { ui.answers = {Answer::Yes}; editor.removeRows({2, 0}); }, K::Reset, 0, 0, 0},
      {"удаление всех аналогов", 1, [this] { ui.answers = {Answer::Yes}; editor.deleteAllAnalogs(); }, K::Changed, 0, 2, 1},
      {"вставка: 2", -1, [this] { editor.addElements({editor.collection(0)[0], editor.collection(0)[0]}, "вставка"); },
       K::Inserted, 2, 2, 2},
      {"правка «Z»", -1, [this] {
         Element e = editor.collection(0)[1];
         e.setText(0, "Z");
         editor.replaceElement(1, std::move(e), "правка");
       }, K::Changed, 1, 1, 1},
      {"удаление элементов: 3", 0, [this] { ui.answers = {Answer::Yes}; editor.removeRows({1, 2, 3}); }, K::Removed, 1, 3, 0},
  };
  std::vector<State> before, after;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.undoText);
    if (c.at >= 0) editor.setCurrentIndex(c.at);
    before.push_back(state());
    stepped(c.run);
    after.push_back(state());
    ASSERT_NE(after.back().elements, before.back().elements);
    EXPECT_EQ(after.back(), (State{after.back().elements, c.current, c.shown, c.row, c.count}));
    EXPECT_EQ(editor.history().undoText(), c.undoText);
    EXPECT_TRUE(editor.modified());
  }
  for (size_t k = cases.size(); k-- > 0;) {
    SCOPED_TRACE(cases[k].undoText);
    stepped([this] { editor.undo(); });
    State undone = mirrored(after[k]);
    undone.elements = before[k].elements;
    undone.current = before[k].current;
    EXPECT_EQ(state(), undone);
    EXPECT_EQ(editor.history().redoText(), cases[k].undoText);
    EXPECT_EQ(lines().size(), before[k].elements.size());  // the list follows
  }
  EXPECT_FALSE(editor.modified());  // back where the file was opened
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].undoText);
    editor.setCurrentIndex(0);  // moved since: redo puts back the current element of the change
    stepped([this] { editor.redo(); });
    EXPECT_EQ(state(), after[k]);
  }
}

// Several rows deleted after one question naming how many; No is no step.
TEST_F(DanEditorTest, DeletingRowsAsksOnceNamingHowMany) {
  openThree();
  ui.answers = {Answer::No};
  EXPECT_FALSE(editor.removeRows({0, 1}));
  EXPECT_EQ(ui.messages.back().text, "Удалить выбранные элементы (2)?");
  EXPECT_EQ(editor.elementCount(), 3);
  EXPECT_FALSE(editor.history().canUndo());
  EXPECT_FALSE(editor.modified());
}

namespace {
Record stabWith(const std::string& type, const std::string& analog, const std::string& purpose) {
  Record r = stabFields(type, analog);
  r[15] = purpose;
  return r;
}
}  // namespace

// "Объединить…": what the other file changed lands in the open database as one step and is counted; the
// conflicts wait for a side each, choices undo one by one, and nothing changes until every one has a side.
TEST_F(DanEditorTest, MergeTakesTheOtherFilesChangesAsOneStepAndSettlesConflictsBySide) {
  const std::string base = put("base.dan", stabFile("TSR28", {stabWith("KT315", "A", "OB"), stabWith("kt361", "A", "OB"),
                                                             stabWith("BZX", "A", "OB")}));
  ui.openChoices.push_back(put("ours.dan", stabFile("TSR28", {stabWith("KT315", "A", "OB"), stabWith("kt361", "B", "OB"),
                                                              stabWith("BZX", "A", "PR")})));
  ASSERT_TRUE(editor.open());
  const std::vector<Element> opened = editor.collection(0);

  // Refused files and a cancel change nothing and leave no step.
  ui.openChoices = {put("diodes.dan", danFile("TSR27", "SPECIFIC_DAN_DIOD", {}))};
  EXPECT_FALSE(editor.merge());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("diodes.dan"), std::string::npos);
  EXPECT_NE(ui.messages[0].text.find("не является базой данных вида"), std::string::npos);
  ui.openChoices = {base, std::nullopt};
  EXPECT_FALSE(editor.merge());
  EXPECT_EQ(editor.collection(0), opened);
  EXPECT_FALSE(editor.modified());

  // Theirs: KT315's analog changed (taken), kt361 removed (changed in ours: a conflict), BZX's purpose
  // changed otherwise (a conflict), D814 added.
  const std::string theirs = put("theirs.dan", stabFile("TSR28", {stabWith("KT315", "T", "OB"), stabWith("BZX", "A", "XX"),
                                                                  stabWith("D814", "A", "OB")}));
  ui.messages.clear();
  ui.openChoices = {base, theirs};
  ui.openTitles.clear();
  auto merge = editor.merge();
  ASSERT_TRUE(merge);
  EXPECT_EQ(ui.openTitles, (std::vector<std::string>{"Общий предок", "Файл другого участника"}));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(editor.collection(0), opened);
  std::vector<std::vector<std::string>> lines;
  std::vector<int> elements;
  for (const EditorMerge::Line& l : merge->lines()) {
    lines.push_back({l.record, l.field, l.base, l.ours, l.theirs});
    elements.push_back(l.element);
  }
  EXPECT_EQ(lines, (std::vector<std::vector<std::string>>{
                       {"№ 2 «kt361»", "вся запись", "есть", "изменена", "удалена"},
                       {"№ 3 «BZX»", "Назначение (purpose)", "\"Общего назначения\" (OB)", "\"Прецизионные\" (PR)", "\"XX\""}}));
  EXPECT_EQ(elements, (std::vector<int>{1, 2}));

  EXPECT_FALSE(editor.applyMerge(*merge));  // no side yet
  merge->choose({0}, MergeSide::Theirs);
  EXPECT_FALSE(merge->settled());
  EXPECT_FALSE(editor.applyMerge(*merge));
  merge->choose(merge->ofRecord(1), MergeSide::Ours);
  EXPECT_TRUE(merge->settled());
  EXPECT_TRUE(merge->undoChoice());  // the record's choice taken back, the first kept
  EXPECT_FALSE(merge->settled());
  EXPECT_EQ(merge->chosen(0), MergeSide::Theirs);
  EXPECT_FALSE(merge->chosen(1));
  merge->choose({0, 1}, MergeSide::Ours);
  merge->choose({0}, MergeSide::Theirs);
  ASSERT_TRUE(merge->settled());
  EXPECT_EQ(editor.collection(0), opened);

  ui.messages.clear();
  ASSERT_TRUE(editor.applyMerge(*merge));
  const auto& h = kindNamed("STAB");
  // KT315 with theirs' analog, kt361 removed as theirs chose, BZX with our purpose, D814 added.
  const std::vector<Element> expected =
      loadDatabase(stabFile("TSR28", {stabWith("KT315", "T", "OB"), stabWith("BZX", "A", "PR"), stabWith("D814", "A", "OB")}), h)
          .db.elements;
  const std::vector<Element> merged = editor.collection(0);
  EXPECT_EQ(merged, expected);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Из файла «theirs.dan» взято записей: 3 (добавлено 1, удалено 1, изменено 1).");
  EXPECT_TRUE(editor.modified());
  editor.undo();  // one step back to the database as opened
  EXPECT_EQ(editor.collection(0), opened);
  EXPECT_FALSE(editor.modified());
  editor.redo();
  EXPECT_EQ(editor.collection(0), merged);

  // Without conflicts it is applied at once; a file that brings nothing new says so and is no step.
  ui.messages.clear();
  ui.openChoices = {base, base};
  EXPECT_FALSE(editor.merge());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Из файла «base.dan» взять нечего: открытая база уже содержит все его изменения.");
  editor.undo();
  EXPECT_EQ(editor.collection(0), opened);
  const std::string added = put("added.dan", stabFile("TSR28", {stabWith("KT315", "A", "OB"), stabWith("kt361", "A", "OB"),
                                                                stabWith("BZX", "A", "OB"), stabWith("KS156A", "A", "OB")}));
  ui.messages.clear();
  ui.openChoices = {base, added};
  EXPECT_FALSE(editor.merge());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Из файла «added.dan» взято записей: 1 (добавлено 1, удалено 0, изменено 0).");
  ASSERT_EQ(editor.elementCount(), 4);
  EXPECT_EQ(h.typeName(editor.collection(0)[3]), "KS156A");
  editor.undo();
  EXPECT_EQ(editor.collection(0), opened);
}

// Namesakes the open database changed alike, one of which the other file edited: which record the edit
// belongs to is not guessed but shown as a conflict of the whole record.
TEST_F(DanEditorTest, MergeShowsNamesakesItCannotTellApartAsAConflict) {
  const std::string base = put("base.dan", stabFile("TSR28", {stabWith("X", "A", "OB"), stabWith("X", "B", "OB")}));
  ui.openChoices.push_back(put("ours.dan", stabFile("TSR28", {stabWith("X", "C", "OB"), stabWith("X", "D", "OB")})));
  ASSERT_TRUE(editor.open());
  const std::string theirs =
      put("theirs.dan", stabFile("TSR28", {stabWith("X", "A", "PR"), stabWith("X", "B", "OB")}));
  ui.openChoices = {base, theirs};
  auto merge = editor.merge();
  ASSERT_TRUE(merge);
  ASSERT_EQ(merge->lines().size(), 1u);
  const EditorMerge::Line& l = merge->lines()[0];
  EXPECT_EQ((std::vector<std::string>{l.record, l.field, l.base, l.ours, l.theirs}),
            (std::vector<std::string>{"№ 1 «X»", "вся запись: одноимённые не различить", "есть", "есть", "есть"}));
  EXPECT_EQ(l.element, 0);
}

// The header is merged as the records are: the boxes take the merged values as typing would (unsaved work,
// no step), and a member both changed is a conflict of the record "Заголовок", settled by a side.
TEST_F(DanEditorTest, MergeSetsTheHeaderBoxesAndListsHeaderConflicts) {
  const std::vector<Record> records{stabWith("KT315", "A", "OB")};
  const std::string base = put("base.dan", stabFile("TSR28", records, 7));
  const struct {
    std::string typed;       // the code box before the merge
    int32_t theirs;          // the other file's code
    std::optional<MergeSide> side;  // the side chosen; none: no conflict
    std::string code;        // the box after
  } cases[] = {{"7", 9, std::nullopt, "9"}, {"8", 9, MergeSide::Theirs, "9"}, {"8", 9, MergeSide::Ours, "8"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(editor.openPath(base));
    editor.setCodeText(c.typed);
    ui.messages.clear();
    ui.openChoices = {base, put("theirs.dan", stabFile("TSR28", records, c.theirs))};
    auto merge = editor.merge();
    ASSERT_EQ(merge != nullptr, c.side.has_value()) << c.typed;
    if (merge) {
      ASSERT_EQ(merge->lines().size(), 1u);
      const EditorMerge::Line& l = merge->lines()[0];
      EXPECT_EQ((std::vector<std::string>{l.record, l.field, l.base, l.ours, l.theirs}),
                (std::vector<std::string>{"Заголовок", "Код (databaseCode)", "7", "8", "9"}));
      EXPECT_EQ(l.element, -1);
      EXPECT_EQ(editor.codeText(), c.typed);  // nothing applied before every conflict has a side
      merge->choose(merge->ofRecord(0), *c.side);
      ASSERT_TRUE(editor.applyMerge(*merge));
    }
    EXPECT_EQ(editor.codeText(), c.code) << c.typed;
    EXPECT_TRUE(editor.modified());
    EXPECT_FALSE(editor.history().canUndo());  // the boxes are no step, as when typed
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text,
              c.code == c.typed ? "Из файла «theirs.dan» взять нечего: открытая база уже содержит все его изменения."
                                : "Из файла «theirs.dan» взято записей: 0 (добавлено 0, удалено 0, изменено 0), изменён заголовок.");
    ui.answers = {Answer::No};  // the next open: "Сохранить изменения?" -> No
  }
}
