// The editors never write over a file they read only in part, nor under a tag that would be misread, and
// say in Russian why a file could not be read or written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <memory>

#include "core/archive/archive.h"
#include "core/colourcode/code_editor.h"
#include "core/database/dan_editor.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "core/formats/formats.h"
#include "core/kinds/kinds.h"
#include "core/table/family_table.h"
#include "core/pricelist/price_editor.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;
using Answer = Ui::Answer;

namespace {

// One editor behind the same commands. `save` writes to the file open or last saved (Ctrl+S); `saveAs`
// to a name picked in the save dialog.
struct Driver {
  virtual ~Driver() = default;
  virtual bool open(const std::string& path) = 0;
  virtual bool save() = 0;
  virtual bool saveAs(const std::string& path) = 0;
  virtual void setVersion(const std::string& tag) = 0;
};

template <class Editor>
struct EditorDriver : Driver {
  FakeUi& ui;
  Editor e{ui};
  explicit EditorDriver(FakeUi& u) : ui(u) {}
  bool open(const std::string& path) override { return e.openPath(path); }
  bool save() override { return e.save(); }
  bool saveAs(const std::string& path) override {
    ui.saveChoices.push_back(path);
    return e.saveAs();
  }
  void setVersion(const std::string& tag) override { e.setVersionText(tag); }
};

struct Subject {
  const char* name;
  std::function<std::unique_ptr<Driver>(FakeUi&)> make;
  std::string whole;  // a file of three elements
  std::string noun;   // what the messages call a file of the editor's kind
};

std::vector<Subject> subjects() {
  return {
      {"database", [](FakeUi& ui) { return std::make_unique<EditorDriver<DanEditor>>(ui); },
       stabFile("TSR28", {stabFields("A"), stabFields("B"), stabFields("C")}), "базой данных"},
      {"colour codes", [](FakeUi& ui) { return std::make_unique<EditorDriver<CodeEditor>>(ui); },
       codFile("TSR23", "SPECIFIC_CODE_STAB", std::vector<CodeEntry>(3, {"KS", "Blue", "", "", "", "", "", 0, "G1"})),
       "базой кодировок"},
      {"price list", [](FakeUi& ui) { return std::make_unique<EditorDriver<PriceEditor>>(ui); },
       priceFile("1.0", "prices", std::vector<PriceItem>(3, {"KT315", "10", "R", 1})), "прайс листом"},
  };
}

// The start of a PNG picture, then bytes that look like compressed data.
std::string pictureBytes() {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0@\0\0\0@\x08\x02\0\0\0\x25\x0b\xe6\x89", 33);
  uint32_t x = 12345;
  while (bytes.size() < 700) {
    x = x * 1103515245u + 12345u;
    bytes += static_cast<char>(x >> 24);
  }
  return bytes;
}

using SaveSafety = TempDirTest;

}  // namespace

TEST_F(SaveSafety, APartlyReadFileIsOverwrittenOnlyWithConsent) {
  for (const auto& s : subjects()) {
    SCOPED_TRACE(s.name);
    FakeUi ui;
    auto editor = s.make(ui);
    const std::string cut = s.whole.substr(0, s.whole.size() - 3);  // the third element ends early
    const auto path = put("cut", cut);
    std::filesystem::remove(dir / "link");
    std::filesystem::create_symlink(path, dir / "link");
    EXPECT_FALSE(editor->open(path));
    ui.messages.clear();

    // No, by the default button, keeps the file; also when it is reached through a link.
    ui.answers = {Answer::No, Answer::No};
    EXPECT_FALSE(editor->save());
    EXPECT_FALSE(editor->saveAs(pathOf("link")));
    EXPECT_EQ(contents(path), cut);
    ASSERT_EQ(ui.messages.size(), 2u);
    const auto& q = ui.messages[0];
    EXPECT_EQ(q.buttons, Ui::Buttons::YesNoDefaultNo);
    EXPECT_EQ(q.caption, "Предупреждение");
    for (const std::string& part : {path, std::string("прочитано элементов: 2."), std::string("«Сохранить как»")})
      EXPECT_NE(q.text.find(part), std::string::npos) << part << " in " << q.text;

    // Yes writes what was read; after that the file is whole again and saving asks nothing.
    ui.answers = {Answer::Yes};
    EXPECT_TRUE(editor->save());
    const std::string written = contents(path);
    EXPECT_LT(written.size(), cut.size());
    EXPECT_TRUE(editor->save());
    EXPECT_TRUE(ui.answers.empty());

    // Saved elsewhere first: no question, there or afterwards.
    put("cut", cut);
    EXPECT_FALSE(editor->open(path));
    ui.messages.clear();
    EXPECT_TRUE(editor->saveAs(pathOf("other")));
    EXPECT_EQ(contents(pathOf("other")), written);
    EXPECT_TRUE(editor->saveAs(path));
    EXPECT_TRUE(ui.messages.empty());
  }
}

// Ctrl+S writes to the file open or last saved, with no dialog and no question; "Сохранить как…" asks,
// and the name chosen is the file from then on; "Сохранить изменения?" answered Yes saves as Ctrl+S does.
TEST_F(SaveSafety, SaveWritesTheOpenFileAndSaveAsAsksForAName) {
  const auto versionIn = [this](const std::string& name) { return contents(pathOf(name)).substr(1, 5); };
  for (const auto& s : subjects()) {
    SCOPED_TRACE(s.name);
    FakeUi ui;  // a file dialog or a question nobody expects throws
    auto editor = s.make(ui);
    const auto path = put("opened", s.whole);
    ASSERT_TRUE(editor->open(path));
    editor->setVersion("TSR91");
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(versionIn("opened"), "TSR91");

    ASSERT_TRUE(editor->saveAs(pathOf("copy")));
    editor->setVersion("TSR92");
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(versionIn("copy"), "TSR92");
    EXPECT_EQ(versionIn("opened"), "TSR91");

    editor->setVersion("TSR93");
    ui.answers = {Answer::Yes};
    ASSERT_TRUE(editor->open(path));
    EXPECT_EQ(versionIn("copy"), "TSR93");
    EXPECT_TRUE(ui.answers.empty());
    EXPECT_TRUE(ui.saveChoices.empty());
    EXPECT_EQ(ui.messages.size(), 1u);  // the question, and no other word
  }
}

TEST_F(SaveSafety, ThePreviousLayoutsTagIsRefused) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Driver>(FakeUi&)> make;
    std::string file, previous, current, other;
  };
  const auto all = subjects();
  const Case cases[] = {
      {"database", all[0].make, all[0].whole, "TSR27", "TSR28", "TSR26"},
      {"colour codes", all[1].make, all[1].whole, "TSR22", "TSR23", "TSR21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUi ui;
    auto editor = c.make(ui);
    const auto path = put("f", c.file);
    ASSERT_TRUE(editor->open(path));
    editor->setVersion(c.previous);
    // Refused before any file dialog: the names offered to it stay unused.
    EXPECT_FALSE(editor->save());
    EXPECT_FALSE(editor->saveAs(pathOf("g")));
    EXPECT_EQ(ui.saveChoices.size(), 1u);
    ui.saveChoices.clear();
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const auto& part : {c.previous, c.current})
      EXPECT_NE(ui.messages[0].text.find(part), std::string::npos) << ui.messages[0].text;
    EXPECT_FALSE(std::filesystem::exists(pathOf("g")));
    EXPECT_EQ(contents(path), c.file);
    // Any other tag is written as typed.
    editor->setVersion(c.other);
    EXPECT_TRUE(editor->save());
    EXPECT_EQ(contents(path).substr(1, 5), c.other);
  }
}

TEST_F(SaveSafety, FileMessagesGiveTheReasonInRussian) {
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
  const auto old = put("old.dan", "old");
  struct Case {
    std::function<bool(DanEditor&, FakeUi&)> act;
    std::string text;
  };
  auto saveAs = [](std::string path) {
    return [path](DanEditor& e, FakeUi& ui) {
      ui.saveChoices.push_back(path);
      return e.saveAs();
    };
  };
  const Case cases[] = {
      {[&](DanEditor& e, FakeUi&) { return e.openPath(pathOf("fifo")); },
       "Не удалось открыть файл " + pathOf("fifo") + ".\nЭто канал (FIFO), а не обычный файл."},
      {[&](DanEditor& e, FakeUi&) { return e.openPath(pathOf("none.dan")); },
       "Не удалось открыть файл " + pathOf("none.dan") + ".\nФайл или папка не найдены."},
      {saveAs(pathOf("no/x.dan")), "Не удалось сохранить файл " + pathOf("no/x.dan") + ".\nФайл или папка не найдены."},
      {saveAs(pathOf("fifo")), "Не удалось сохранить файл " + pathOf("fifo") + ".\nЭто канал (FIFO), а не обычный файл."},
      // A file size limit makes the write fail for root too; only here was there an old file to keep.
      {[&](DanEditor& e, FakeUi& ui) {
         struct rlimit saved {}, small {};
         ::getrlimit(RLIMIT_FSIZE, &saved);
         small = saved;
         small.rlim_cur = 1;
         auto* previous = std::signal(SIGXFSZ, SIG_IGN);
         ::setrlimit(RLIMIT_FSIZE, &small);
         const bool ok = saveAs(old)(e, ui);
         ::setrlimit(RLIMIT_FSIZE, &saved);
         std::signal(SIGXFSZ, previous);
         return ok;
       },
       "Не удалось сохранить файл " + old + ".\nФайл слишком велик.\nПрежний файл остался без изменений."},
  };
  for (const auto& c : cases) {
    FakeUi ui;
    DanEditor editor{ui};
    ASSERT_TRUE(editor.chooseKind(0));
    EXPECT_FALSE(c.act(editor, ui));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, c.text);
  }
  EXPECT_EQ(contents(old), "old");
}

// An editor's save says which temp files of interrupted writes it removed from the folder.
TEST_F(SaveSafety, ASaveTellsOfTheLeftoversItRemoved) {
  const auto leftover = put(".quillon-Dead01.tmp", "half of a killed write");
  FakeUi ui;
  DanEditor editor{ui};
  ASSERT_TRUE(editor.chooseKind(0));
  ui.saveChoices.push_back(pathOf("new.dan"));
  ASSERT_TRUE(editor.saveAs());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Удалены временные файлы, оставшиеся от прерванной записи:\n" + leftover);
  EXPECT_EQ(ui.messages[0].icon, Ui::Icon::Information);
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

// A file marked read-only is not replaced by any editor's save, root's included: one message naming it,
// and the file as it was.
TEST_F(SaveSafety, AReadOnlyFileIsNotReplaced) {
  for (const auto& s : subjects()) {
    SCOPED_TRACE(s.name);
    FakeUi ui;
    auto editor = s.make(ui);
    const auto path = put("ro", s.whole);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_TRUE(editor->open(path));
    editor->setVersion("mine");
    ui.messages.clear();
    EXPECT_FALSE(editor->save());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Не удалось сохранить файл " + path +
                                       ".\nФайл доступен только для чтения.\nПрежний файл остался без изменений.");
    EXPECT_EQ(contents(path), s.whole);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }
}

// A text file or a picture given to an editor: one message in Russian that the file is not of the kind
// (the platform's wording after it where there is one), no byte of the file shown raw, and the editor's
// unsaved work kept without a question.
TEST_F(SaveSafety, AFileOfAnotherSortIsRefusedAndChangesNothing) {
  const auto text = put("notes.txt", "Hello world, this is a plain text file.\nSecond line.\n");
  const auto picture = put("picture.png", pictureBytes());
  for (const auto& s : subjects()) {
    SCOPED_TRACE(s.name);
    FakeUi ui;
    auto editor = s.make(ui);
    const auto path = put("whole", s.whole);
    ASSERT_TRUE(editor->open(path));
    editor->setVersion("mine");
    ASSERT_TRUE(editor->saveAs(pathOf("before")));
    editor->setVersion("mine2");
    editor->setVersion("mine");  // unsaved again, with the same contents
    for (const auto& bad : {text, picture}) {
      SCOPED_TRACE(bad);
      ui.messages.clear();
      EXPECT_FALSE(editor->open(bad));  // a question would throw: none has an answer
      ASSERT_EQ(ui.messages.size(), 1u);
      const auto& m = ui.messages[0];
      EXPECT_EQ(m.icon, Ui::Icon::Stop);
      const std::string sentence = "Файл " + bad + " не является " + s.noun;
      EXPECT_EQ(m.text.substr(0, sentence.size()), sentence);
      if (bad == text) {
        EXPECT_EQ(m.text, sentence + " или поврежден.\nAttempted to access " + bad + " past its end.");
      } else if (s.noun != "базой данных") {  // the database editor names the signature it read, escaped
        EXPECT_EQ(m.text, sentence + " или поврежден.");
      }
      EXPECT_TRUE(utf8ToCp1251(m.text).has_value()) << m.text;  // nothing undecoded
      for (const char c : m.text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << m.text;
    }
    ASSERT_TRUE(editor->saveAs(pathOf("after")));
    EXPECT_EQ(contents(pathOf("after")), contents(pathOf("before")));
  }
}

TEST(FileMessages, FileTextIsShownEscapedAndCutAndBinaryHeadersAreTold) {
  const std::pair<std::string, std::string> cases[] = {
      {"SPECIFIC_DAN_STAB", "SPECIFIC_DAN_STAB"},
      {u("Диод"), "Диод"},
      {std::string("a\0b\r\n\x7f\x98", 7), "a\\x00b\\x0d\\x0a\\x7f\\x98"},
      {std::string(40, 'z'), std::string(40, 'z')},
      {std::string(41, 'z'), std::string(40, 'z') + "…"},
      {std::string(38, 'z') + '\x01', std::string(38, 'z') + "…"},  // an escape is cut whole
      {std::string(36, 'z') + '\x01', std::string(36, 'z') + "\\x01"},
  };
  for (const auto& [file, shown] : cases) EXPECT_EQ(shownFileText(file), shown);

  const std::pair<std::string, bool> headers[] = {
      {"TSR23", false}, {u("Цены на июнь"), false}, {"a\tb", false},
      {"\x89PNG\r\n", true}, {std::string("A\0", 2), true}, {"\x7f", true},
  };
  for (const auto& [text, binary] : headers) EXPECT_EQ(binaryText(text), binary) << text;
}

// What a file is comes from its bytes, never its name.
TEST_F(SaveSafety, ProgramFilesAreToldByTheirContents) {
  const std::string dan = stabFile("TSR28", {stabFields("A")});
  const std::string cod = codFile("TSR23", "SPECIFIC_CODE_DIOD", {{"KD", "Blue", "", "", "", "", "", 0, "G1"}});
  const std::string pl = priceFile("1.0", "prices", std::vector<PriceItem>(2, {"KT315", "10", "R", 1}));
  const struct {
    const char* name;
    std::string bytes;
    std::optional<FileFormat> format;
  } cases[] = {
      {"stab.csv", dan, FileFormat::Dan},
      {"codes.txt", cod, FileFormat::Cod},
      {"old.cod", codFile("TSR22", "SPECIFIC_CODE_STAB", {}), FileFormat::Cod},
      {"prices", pl, FileFormat::Pl},
      {"cut.pl", pl.substr(0, pl.size() - 1), std::nullopt},
      {"table.pl", "typeName,analog\nKS156A,\n", std::nullopt},
      {"empty.dan", "", std::nullopt},
      {"InfoVer.dan", std::string("\x07\0\0\0\x04" "1 MB", 9), FileFormat::InfoVer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = identifyFile(put(c.name, c.bytes));
    EXPECT_EQ(id ? std::optional(id->format) : std::nullopt, c.format);
  }
  EXPECT_EQ(identifyFile(pathOf("stab.csv"))->signature, "SPECIFIC_DAN_STAB");
  EXPECT_FALSE(identifyFile(dir.string()));  // a folder is not read
}

// "Экспорт CSV…" proposes a CSV name, never the database; a database, colour codes or a price list, and
// the file the editor holds, are replaced only after a question naming what they are, whose No goes back
// to the file dialog. Other files are left to the dialog's own question.
TEST_F(SaveSafety, ACsvExportNamesAProgramFileBeforeReplacingIt) {
  FakeUi ui;
  DanEditor editor(ui);
  const std::string x = put("x.dan", stabFile("TSR28", {stabFields("KS156A"), stabFields("D814")}));
  ASSERT_TRUE(editor.openPath(x));
  const KindHandler& h = kindNamed("STAB");
  FamilyTable table(h, h.declaration().forms.front(), "");
  table.refresh(editor.collection(h.kind().index));
  const std::vector<int> rows = table.rows();

  const std::string codes = put("codes.csv", codFile("TSR23", "SPECIFIC_CODE_DIOD", {}));
  const std::string prices = put("p.pl", priceFile("1.0", "prices", {{"KT315", "10", "R", 1}}));
  const std::string notes = put("notes.csv", "a,b\n");
  const struct {
    std::string path, question;
  } cases[] = {
      {x, "Файл «x.dan» — база данных «Стабилитроны и стабисторы». Заменить его таблицей CSV?"},
      {codes, "Файл «codes.csv» — база кодировок «Диоды». Заменить его таблицей CSV?"},
      {prices, "Файл «p.pl» — прайс лист. Заменить его таблицей CSV?"},
      {notes, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string before = contents(c.path);
    ui.messages.clear();
    ui.saveRequests.clear();
    if (!c.question.empty()) {
      // No: the dialog again, here cancelled; nothing written.
      ui.saveChoices = {c.path, std::nullopt};
      ui.answers = {Ui::Answer::No};
      EXPECT_FALSE(editor.exportCsv(table, rows, {}));
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].text, c.question);
      EXPECT_EQ(ui.messages[0].buttons, Ui::Buttons::YesNoDefaultNo);
      EXPECT_EQ(contents(c.path), before);
      ASSERT_EQ(ui.saveRequests.size(), 2u);
      EXPECT_EQ(ui.saveRequests[0].name, "x.csv");
      EXPECT_TRUE(ui.saveRequests[0].callerAsks(c.path));
      ui.answers = {Ui::Answer::Yes};
    }
    ui.saveChoices = {c.path};
    ASSERT_TRUE(editor.exportCsv(table, rows, {}));
    EXPECT_EQ(contents(c.path).rfind("typeName,", 0), 0u);
    EXPECT_TRUE(ui.answers.empty());
  }
  EXPECT_FALSE(ui.saveRequests.back().callerAsks(pathOf("new.csv")));
  // The editor's file, no longer a database, is still not replaced unasked.
  ui.saveChoices = {x, std::nullopt};
  ui.answers = {Ui::Answer::No};
  ui.messages.clear();
  EXPECT_FALSE(editor.exportCsv(table, rows, {}));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Файл «x.dan» — файл, открытый в редакторе. Заменить его таблицей CSV?");
}
