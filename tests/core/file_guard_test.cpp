// One editor per file, and saves that see others' changes, for every editor alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/versionfile/version_editor.h"
#include "core/archive/file_lock.h"
#include "core/colourcode/code_editor.h"
#include "core/database/dan_editor.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "core/kinds/kinds.h"
#include "no_flock.h"
#include "plain_records.h"
#include "core/pricelist/price_editor.h"
#include "core/table/family_table.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Each editor with a small file of its type.
struct Dan {
  using Editor = DanEditor;
  static std::string file() { return stabFile("TSR28", {stabFields("KT315")}); }
  static constexpr const char* name = "a.dan";
};
struct Cod {
  using Editor = CodeEditor;
  static std::string file() {
    return codFile("TSR23", "SPECIFIC_CODE_STAB", {CodeEntry{"KS", "b1", "b2", "", "r1", "", "r3", 1, "G1"}});
  }
  static constexpr const char* name = "a.cod";
};
struct Pl {
  using Editor = PriceEditor;
  static std::string file() { return priceFile("TSR10", "S", {PriceItem{"R1", "1", "R", 0}}); }
  static constexpr const char* name = "a.pl";
};

template <class T>
class FileGuardTest : public TempDirTest {
 protected:
  using Editor = typename T::Editor;
  FakeUi ui;
  std::unique_ptr<Editor> editor = std::make_unique<Editor>(ui);
  std::string path;

  void SetUp() override {
    TempDirTest::SetUp();
    path = put(T::name, T::file());
    ASSERT_TRUE(editor->openPath(path));
    ASSERT_TRUE(ui.messages.empty());
  }
  // A change to save: the version box typed into.
  static void change(Editor& e, const char* version = "TSR99") { e.setVersionText(version); }
  // The file as another program writes it: other bytes, another time.
  void replaceOnDisk(const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(writeFileAtomic(path + ".new", bytes, error)) << error;
    std::filesystem::rename(path + ".new", path);
  }
};

using Editors = ::testing::Types<Dan, Cod, Pl>;
TYPED_TEST_SUITE(FileGuardTest, Editors);

}  // namespace

TYPED_TEST(FileGuardTest, SecondEditorOnOneFileIsAskedAndReadOnly) {
  FakeUi ui2;
  auto second = std::make_unique<typename TestFixture::Editor>(ui2);
  const std::string held = "Файл «" + this->path + "» уже открыт в Quillon (процесс " + std::to_string(::getpid()) + ").";
  ui2.picks = {1};  // Не открывать
  EXPECT_FALSE(second->openPath(this->path));
  ASSERT_EQ(ui2.messages.size(), 1u);
  EXPECT_EQ(ui2.messages[0].text, held + "\nОткрыть его только для чтения?");
  EXPECT_EQ(ui2.messages[0].choices, (std::vector<std::string>{"Только для чтения", "Не открывать"}));
  EXPECT_TRUE(second->currentPath().empty());

  ui2.picks = {0};  // Только для чтения
  ASSERT_TRUE(second->openPath(this->path));
  EXPECT_TRUE(second->readOnly());
  EXPECT_FALSE(this->editor->readOnly());
  // Save onto the file is refused; Отмена keeps the change, Сохранить как… writes it elsewhere.
  this->change(*second);
  ui2.messages.clear();
  ui2.picks = {1};
  EXPECT_FALSE(second->save());
  ASSERT_EQ(ui2.messages.size(), 1u);
  EXPECT_EQ(ui2.messages[0].text.rfind(held, 0), 0u) << ui2.messages[0].text;
  EXPECT_EQ(ui2.messages[0].choices, (std::vector<std::string>{"Сохранить как…", "Отмена"}));
  EXPECT_TRUE(second->modified());
  EXPECT_EQ(this->contents(this->path), TypeParam::file());
  ui2.picks = {0};
  ui2.saveChoices.push_back(this->pathOf("copy"));
  ASSERT_TRUE(second->save());
  EXPECT_EQ(this->contents(this->path), TypeParam::file());
  EXPECT_NE(this->contents(this->pathOf("copy")), TypeParam::file());
  // Now the copy's editor: no longer read-only, and the copy is held by it.
  EXPECT_FALSE(second->readOnly());
  ui2.messages.clear();
  this->change(*second, "TSR98");
  EXPECT_TRUE(second->save());
  EXPECT_TRUE(ui2.messages.empty());
  FileLock copyLock;
  EXPECT_EQ(copyLock.acquire(this->pathOf("copy"), "quillon"), FileLock::Outcome::Held);

  // The first editor's Save As onto the copy is refused; closing it frees its file.
  this->ui.picks = {1};
  this->ui.saveChoices.push_back(this->pathOf("copy"));
  EXPECT_FALSE(this->editor->saveAs());
  EXPECT_EQ(this->ui.messages.back().text.rfind("Файл «" + this->pathOf("copy") + "» уже открыт", 0), 0u);
  EXPECT_TRUE(this->editor->requestClose());
  FakeUi ui3;
  typename TestFixture::Editor third(ui3);
  EXPECT_TRUE(third.openPath(this->path));
  EXPECT_TRUE(ui3.messages.empty());
  EXPECT_FALSE(third.readOnly());
}

TYPED_TEST(FileGuardTest, FileReplacedOnDiskBeforeSaveIsAskedAbout) {
  // What a save does after another program wrote `theirs`, by the button pressed.
  struct Case {
    int pick;  // Сохранить как… (the default), Перезаписать, Отмена
    bool saved, oursAtPath, oursElsewhere;
  };
  const std::string theirs = TypeParam::file() + std::string("\0", 1);
  std::string ours;
  for (const Case c : {Case{1, true, true, false}, Case{0, true, false, true}, Case{2, false, false, false}}) {
    SCOPED_TRACE(c.pick);
    std::filesystem::remove(this->pathOf("elsewhere"));
    this->ui.messages.clear();
    this->replaceOnDisk(TypeParam::file());
    ASSERT_TRUE(this->editor->openPath(this->path));
    this->change(*this->editor);
    this->replaceOnDisk(theirs);
    this->ui.picks = {c.pick};
    if (c.pick == 0) this->ui.saveChoices.push_back(this->pathOf("elsewhere"));
    EXPECT_EQ(this->editor->save(), c.saved);
    ASSERT_EQ(this->ui.messages.size(), 1u);
    EXPECT_EQ(this->ui.messages[0].text,
              "Файл «" + this->path + "» изменён другой программой после открытия. Перезаписать?");
    EXPECT_EQ(this->ui.messages[0].choices, (std::vector<std::string>{"Сохранить как…", "Перезаписать", "Отмена"}));
    if (c.pick == 1) ours = this->contents(this->path);
    EXPECT_EQ(this->contents(this->path) != theirs, c.oursAtPath);
    EXPECT_EQ(std::filesystem::exists(this->pathOf("elsewhere")), c.oursElsewhere);
    if (c.oursElsewhere) {
      EXPECT_EQ(this->contents(this->pathOf("elsewhere")), ours);
    }
    EXPECT_EQ(this->editor->modified(), !c.saved);
    // Cancelled, Save keeps asking; saved, the file is ours and saving again asks nothing.
    if (c.saved) {
      this->ui.messages.clear();
      this->change(*this->editor, "TSR97");
      EXPECT_TRUE(this->editor->save());
      EXPECT_TRUE(this->ui.messages.empty());
    }
  }
}

TYPED_TEST(FileGuardTest, TouchedOrDeletedFileIsSavedWithoutAQuestion) {
  // The same bytes written again by another program (a new time): no change.
  this->change(*this->editor);
  this->replaceOnDisk(TypeParam::file());
  EXPECT_TRUE(this->editor->save());
  EXPECT_TRUE(this->ui.messages.empty());
  EXPECT_NE(this->contents(this->path), TypeParam::file());
  // Deleted since: saved again where it was.
  this->change(*this->editor, "TSR97");
  std::filesystem::remove(this->path);
  EXPECT_TRUE(this->editor->save());
  EXPECT_TRUE(this->ui.messages.empty());
  EXPECT_TRUE(std::filesystem::exists(this->path));
}

// Another program rewrote the file and put its time back: the bytes tell, and Save asks.
TYPED_TEST(FileGuardTest, FileRewrittenWithItsTimePutBackIsAskedAbout) {
  struct stat before {};
  ASSERT_EQ(::stat(this->path.c_str(), &before), 0);
  std::string theirs = TypeParam::file();
  theirs.back() ^= 1;
  this->put(TypeParam::name, theirs);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, this->path.c_str(), times, 0), 0);
  this->change(*this->editor);
  this->ui.picks = {2};  // Отмена
  EXPECT_FALSE(this->editor->save());
  ASSERT_EQ(this->ui.messages.size(), 1u);
  EXPECT_EQ(this->ui.messages[0].text,
            "Файл «" + this->path + "» изменён другой программой после открытия. Перезаписать?");
  EXPECT_EQ(this->contents(this->path), theirs);
  EXPECT_TRUE(this->editor->modified());
}

// A file whose lock path holds a link or a FIFO: the editor says it cannot lock it, and what that means,
// and opens it only when told to; the thing planted stays, and what a link points to is not written.
TYPED_TEST(FileGuardTest, AFileThatCannotBeLockedIsOpenedOnlyWhenTheUserSays) {
  const std::string target = this->put("target", "not to be written");
  const struct {
    const char* name;
    std::function<void(const std::string&)> plant;
    const char* reason;
  } cases[] = {
      {"link", [&](const std::string& at) { std::filesystem::create_symlink(target, at); },
       "Это символическая ссылка, а не обычный файл."},
      {"fifo", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
       "Это канал (FIFO), а не обычный файл."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = this->put(std::string(c.name) + "-" + TypeParam::name, TypeParam::file());
    const std::string lockFile = lockPathFor(file);
    c.plant(lockFile);
    FakeUi ui;
    auto other = std::make_unique<typename TestFixture::Editor>(ui);
    ui.picks = {1, 0};  // Не открывать, then Открыть без блокировки
    EXPECT_FALSE(other->openPath(file));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Файл «" + file + "» нельзя заблокировать (файл блокировки «" + lockFile +
                                       "»). " + c.reason +
                                       "\nБез блокировки другой Quillon или quillon-cli не узнает, что файл занят "
                                       "здесь, и может записать его в то же время. Чужие изменения будут замечены "
                                       "только при сохранении.\nОткрыть его без блокировки?");
    EXPECT_EQ(ui.messages[0].choices, (std::vector<std::string>{"Открыть без блокировки", "Не открывать"}));
    EXPECT_TRUE(other->currentPath().empty());
    ASSERT_TRUE(other->openPath(file));
    EXPECT_EQ(other->currentPath(), file);
    EXPECT_FALSE(other->readOnly());
    // Saved unlocked: the file written, the link and the FIFO left alone.
    this->change(*other);
    ui.messages.clear();
    EXPECT_TRUE(other->save());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_NE(this->contents(file), TypeParam::file());
    struct stat st {};
    ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    // Save as onto such a file asks the same.
    const std::string copy = this->pathOf(std::string("copy-") + c.name);
    c.plant(lockPathFor(copy));
    ui.picks = {1};  // Отмена
    ui.saveChoices.push_back(copy);
    EXPECT_FALSE(other->saveAs());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("Сохранить его без блокировки?"), std::string::npos) << ui.messages[0].text;
    EXPECT_EQ(ui.messages[0].choices, (std::vector<std::string>{"Сохранить без блокировки", "Отмена"}));
    EXPECT_FALSE(std::filesystem::exists(copy));
  }
  EXPECT_EQ(this->contents(target), "not to be written");
}

// Where the file system has no flock, the lock still keeps a second editor off, without a question.
TYPED_TEST(FileGuardTest, WithoutFlockTheLockStillHolds) {
  NoFlock noFlock;
  const std::string file = this->put(std::string("nf-") + TypeParam::name, TypeParam::file());
  FakeUi ui1, ui2;
  typename TestFixture::Editor first(ui1), second(ui2);
  ASSERT_TRUE(first.openPath(file));
  EXPECT_TRUE(ui1.messages.empty());
  ui2.picks = {1};  // Не открывать
  EXPECT_FALSE(second.openPath(file));
  ASSERT_EQ(ui2.messages.size(), 1u);
  EXPECT_EQ(ui2.messages[0].text, "Файл «" + file + "» уже открыт в Quillon (процесс " + std::to_string(::getpid()) +
                                      ").\nОткрыть его только для чтения?");
  EXPECT_TRUE(first.requestClose());
  EXPECT_FALSE(std::filesystem::exists(lockPathFor(file)));
}

// The table's export takes the lock of the file it writes, as a save does.
class TableExportGuard : public TempDirTest {};

TEST_F(TableExportGuard, TheFileWrittenIsLocked) {
  FakeUi ui;
  DanEditor editor(ui);
  ASSERT_TRUE(editor.openPath(put("x.dan", stabFile("TSR28", {stabFields("KS156A")}))));
  const KindHandler& h = kindNamed("STAB");
  FamilyTable table(h, h.declaration().forms.front(), "");
  table.refresh(editor.collection(h.kind().index));
  const std::vector<int> rows = table.rows();

  const std::string held = pathOf("held.csv");
  FileLock other;
  ASSERT_EQ(other.acquire(held, "quillon"), FileLock::Outcome::Taken);
  ui.saveChoices = {held};
  EXPECT_FALSE(editor.exportCsv(table, rows, {}));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Файл «" + held + "» уже открыт в Quillon (процесс " + std::to_string(::getpid()) +
                                     ").\nЗапишите в другой файл.");
  EXPECT_FALSE(std::filesystem::exists(held));
  // Held while it is written, and let go after.
  other.release();
  ui.messages.clear();
  ui.saveChoices = {held};
  ASSERT_TRUE(editor.exportCsv(table, rows, {}));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(contents(held).rfind("typeName,", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(lockPathFor(held)));
  // One that cannot be locked is written only when the user says so.
  const std::string fifo = pathOf("fifo.csv");
  ASSERT_EQ(::mkfifo(lockPathFor(fifo).c_str(), 0644), 0);
  for (const int pick : {1, 0}) {  // Отмена, Записать без блокировки
    ui.messages.clear();
    ui.picks = {pick};
    ui.saveChoices = {fifo};
    EXPECT_EQ(editor.exportCsv(table, rows, {}), pick == 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].choices, (std::vector<std::string>{"Записать без блокировки", "Отмена"}));
    EXPECT_EQ(std::filesystem::exists(fifo), pick == 0);
  }
}

TEST(VersionFileGuard, HeldWhileTheDialogIsOpenAndAskedAboutWhenHeld) {
  const auto dir = std::filesystem::temp_directory_path() / ("quillon-version-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "InfoVer.dan").string();
  FakeUi ui;
  ui.dialogs.push_back([&](DialogModel&) {
    FileLock other;
    EXPECT_EQ(other.acquire(path, "quillon"), FileLock::Outcome::Held);
    return true;
  });
  EXPECT_TRUE(editVersionFile(ui, path));
  FileLock other;
  ASSERT_EQ(other.acquire(path, "quillon"), FileLock::Outcome::Taken);
  ui.picks = {1};
  EXPECT_FALSE(editVersionFile(ui, path));
  EXPECT_EQ(ui.messages.back().text.rfind("Файл «" + path + "» уже открыт в Quillon", 0), 0u);
  other.release();
  std::filesystem::remove_all(dir);
}
