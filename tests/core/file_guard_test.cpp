// One editor per file, and saves that see others' changes, for every editor alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <unistd.h>

#include "app/version_editor.h"
#include "archive/file_lock.h"
#include "colourcode/code_editor.h"
#include "database/dan_editor.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "plain_records.h"
#include "pricelist/price_editor.h"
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
    int pick;  // Перезаписать, Сохранить как…, Отмена
    bool saved, oursAtPath, oursElsewhere;
  };
  const std::string theirs = TypeParam::file() + std::string("\0", 1);
  std::string ours;
  for (const Case c : {Case{0, true, true, false}, Case{1, true, false, true}, Case{2, false, false, false}}) {
    SCOPED_TRACE(c.pick);
    std::filesystem::remove(this->pathOf("elsewhere"));
    this->ui.messages.clear();
    this->replaceOnDisk(TypeParam::file());
    ASSERT_TRUE(this->editor->openPath(this->path));
    this->change(*this->editor);
    this->replaceOnDisk(theirs);
    this->ui.picks = {c.pick};
    if (c.pick == 1) this->ui.saveChoices.push_back(this->pathOf("elsewhere"));
    EXPECT_EQ(this->editor->save(), c.saved);
    ASSERT_EQ(this->ui.messages.size(), 1u);
    EXPECT_EQ(this->ui.messages[0].text,
              "Файл «" + this->path + "» изменён другой программой после открытия. Перезаписать?");
    EXPECT_EQ(this->ui.messages[0].choices, (std::vector<std::string>{"Перезаписать", "Сохранить как…", "Отмена"}));
    if (c.pick == 0) ours = this->contents(this->path);
    EXPECT_EQ(this->contents(this->path) != theirs, c.oursAtPath);
    EXPECT_EQ(std::filesystem::exists(this->pathOf("elsewhere")), c.oursElsewhere);
    if (c.oursElsewhere) EXPECT_EQ(this->contents(this->pathOf("elsewhere")), ours);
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
