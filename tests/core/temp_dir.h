#pragma once
// A fresh folder per test, removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "core/archive/file_io.h"

namespace quillon::test {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = std::string("quillon-") + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');  // of a parameterized test
    dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Each test's recovery journals in a folder of its own, gone with it; the tests after it journal where
    // they did before, not into the folder again.
    if (const char* was = std::getenv("XDG_STATE_HOME")) stateHomeBefore = was;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  }
  void TearDown() override {
    if (stateHomeBefore) {
      ::setenv("XDG_STATE_HOME", stateHomeBefore->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
  }
  std::string put(const std::string& name, const std::string& bytes) {
    const auto p = (dir / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string contents(const std::string& path) {
    std::string b, err;
    readWholeFile(path, b, err);
    return b;
  }
  std::string pathOf(const std::string& name) const { return (dir / name).string(); }

  std::filesystem::path dir;
  std::optional<std::string> stateHomeBefore;
};

}  // namespace quillon::test
