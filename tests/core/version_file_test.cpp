/*
 * Runs the version-file editor against a scripted user interface and compares the bytes it leaves
 * on disk. Tests queue callbacks that play the user filling in the dialog, call the editor on a
 * path in their own folder, then check the file and the messages shown. The file holds a four-byte
 * little-endian number, a length byte and the size text in Windows-1251.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/versionfile/version_editor.h"
#include "core/formats/version_file.h"
#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "fake_ui.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;

namespace {

class VersionFileTest : public TempDirTest {
 protected:
  // The base goes first, since pathOf builds on the folder it sets up.
  void SetUp() override {
    TempDirTest::SetUp();
    path = pathOf("InfoVer.dan");
  }
  std::string contents() { return TempDirTest::contents(path); }
  static std::function<bool(DialogModel&)> enter(std::string number, std::string size) {
    return [=](DialogModel& m) {
      m.setText(1345, number);
      m.setText(1346, size);
      return true;
    };
  }

  std::string path;
  FakeUi ui;
};

}  // namespace

TEST_F(VersionFileTest, CreatesTheTwelveByteFile) {
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1345), "0");
    EXPECT_EQ(m.text(1346), "");
    m.setText(1345, "92");
    m.setText(1346, *utf8ToCp1251("23,4 МБ"));
    return true;
  });
  ASSERT_TRUE(editVersionFile(ui, path));
  // Four number bytes (92 is 0x5C), one length byte and seven text bytes make 12. The explicit
  // count keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(contents(), std::string("\x5C\0\0\0\x07" "23,4 \xCC\xC1", 12));

  // It is read back into the dialog next time; -1 is written as four 0xFF bytes.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1345), "92");
    EXPECT_EQ(cp1251ToUtf8(m.text(1346)), "23,4 МБ");
    m.setText(1345, " -1");
    return true;
  });
  ASSERT_TRUE(editVersionFile(ui, path));
  EXPECT_EQ(contents().substr(0, 4), "\xFF\xFF\xFF\xFF");
}

TEST_F(VersionFileTest, NonIntegersAreRefusedUntilFixed) {
  for (const char* bad : {"9.2", "", "12a", "-", "99999999999"}) {
    ui.messages.clear();
    // One call uses both callbacks: the bad number brings a message and the dialog again, where
    // "+7" is taken as 7.
    ui.dialogs = {enter(bad, "x"), enter("+7", "x")};
    ASSERT_TRUE(editVersionFile(ui, path)) << bad;
    ASSERT_EQ(ui.messages.size(), 1u) << bad;
    EXPECT_EQ(ui.messages[0].text, "Enter an integer.");
    EXPECT_EQ(contents().substr(0, 4), std::string("\x07\0\0\0", 4));
  }
}

TEST_F(VersionFileTest, CancelAndBrokenFilesLeaveTheFileAlone) {
  std::ofstream(path, std::ios::binary) << std::string("\x01\0\0\0\x02" "ab", 7);
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1345, "5");
    return false;
  });
  EXPECT_FALSE(editVersionFile(ui, path));
  EXPECT_EQ(contents(), std::string("\x01\0\0\0\x02" "ab", 7));

  // The length byte promises 9 bytes, but only 2 follow.
  std::ofstream(path, std::ios::binary) << std::string("\x01\0\0\0\x09" "ab", 7);
  EXPECT_FALSE(editVersionFile(ui, path));  // no dialog: the message only
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Attempted to access " + path + " past its end.");
  EXPECT_EQ(ui.dialogIds.size(), 1u);
}
