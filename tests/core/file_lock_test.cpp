#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/archive/file_io.h"
#include "core/archive/file_lock.h"
#include "no_flock.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;
using Outcome = FileLock::Outcome;

namespace {

// Each test runs twice: with the file system's flock, and on one without it (ENOLCK), where the lock
// file's exclusive creation must keep the same promises.
class FileLockTest : public TempDirTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (withoutFlock()) noFlock.emplace();
  }
  void TearDown() override {
    noFlock.reset();
    TempDirTest::TearDown();
  }
  bool withoutFlock() const { return GetParam(); }
  std::optional<NoFlock> noFlock;

  // A child process that takes the lock of `path`, says so through a pipe and waits to be killed.
  pid_t holdInChild(const std::string& path) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeFds[0]);
      FileLock lock;
      const char taken = lock.acquire(path, "quillon-cli") == Outcome::Taken ? 'y' : 'n';
      (void)!::write(pipeFds[1], &taken, 1);
      for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    char taken = 0;
    EXPECT_EQ(::read(pipeFds[0], &taken, 1), 1);
    ::close(pipeFds[0]);
    EXPECT_EQ(taken, 'y');
    return child;
  }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Flock, FileLockTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithoutFlock" : "WithFlock"; });

TEST_P(FileLockTest, OneHolderAtATimeInThisProcess) {
  const std::string path = put("a.dan", "x");
  const std::string lockFile = (dir / ".a.dan.quillon-lock").string();
  FileLock first, second;
  ASSERT_EQ(first.acquire(path, "quillon"), Outcome::Taken);
  EXPECT_TRUE(std::filesystem::exists(lockFile));
  // Another name of the same file finds the same lock, and names this very process.
  std::filesystem::create_symlink(path, dir / "link.dan");
  LockHolder holder;
  EXPECT_EQ(second.acquire(pathOf("link.dan"), "quillon", &holder), Outcome::Held);
  EXPECT_EQ(holder.pid, ::getpid());
  EXPECT_EQ(holder.program, "quillon");
  EXPECT_FALSE(second.held());
  // The data file written atomically (its temp files cleaned on the way) leaves the lock file alone.
  std::string error;
  ASSERT_TRUE(writeFileAtomic(path, "y", error)) << error;
  EXPECT_TRUE(std::filesystem::exists(lockFile));
  EXPECT_EQ(second.acquire(path, "quillon"), Outcome::Held);
  first.release();
  EXPECT_FALSE(std::filesystem::exists(lockFile));
  EXPECT_EQ(second.acquire(path, "quillon"), Outcome::Taken);
  // Moved, it is still held, and released once.
  FileLock moved = std::move(second);
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(first.acquire(path, "quillon"), Outcome::Held);
}

TEST_P(FileLockTest, AnotherProcessHoldsItUntilItIsKilled) {
  const std::string path = put("b.dan", "x");
  const pid_t child = holdInChild(path);
  FileLock lock;
  LockHolder holder;
  EXPECT_EQ(lock.acquire(path, "quillon", &holder), Outcome::Held);
  EXPECT_EQ(holder.pid, child);
  EXPECT_EQ(holder.program, "quillon-cli");
  EXPECT_FALSE(holder.host.empty());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The dead holder's file is still there; its lock is not, and it is taken over.
  ASSERT_TRUE(std::filesystem::exists(dir / ".b.dan.quillon-lock"));
  ASSERT_EQ(lock.acquire(path, "quillon"), Outcome::Taken);
  FileLock other;
  EXPECT_EQ(other.acquire(path, "quillon", &holder), Outcome::Held);
  EXPECT_EQ(holder.pid, ::getpid());
}

TEST_P(FileLockTest, NoLockWhereNoneCanBeMade) {
  const std::string path = put("c.dan", "x");
  ::chmod(dir.c_str(), 0555);
  // Root writes anywhere: the folder is tried by a user that cannot.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    FileLock lock;
    ::_exit(lock.acquire(path, "quillon") == Outcome::Unneeded && !lock.held() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(dir.c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / ".c.dan.quillon-lock"));
  // A folder that is not there: nothing to guard either.
  FileLock lock;
  EXPECT_EQ(lock.acquire(pathOf("absent/d.dan"), "quillon"), Outcome::Unneeded);
}

// Processes taking turns at one file, each adding one to a count it reads and writes back: none of them
// may read before the previous one wrote.
TEST_P(FileLockTest, ProcessesAtOnceTakeTurns) {
  const std::string path = put("n.dan", "0");
  constexpr int kProcesses = 6, kTurns = 25;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      for (int turn = 0; turn < kTurns; ++turn) {
        FileLock lock;
        while (lock.acquire(path, "quillon-cli") != Outcome::Taken) ::usleep(200);
        int count = 0;
        std::ifstream(path) >> count;
        ::usleep(300);
        std::ofstream(path, std::ios::trunc) << count + 1;
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(contents(path), std::to_string(kProcesses * kTurns));
  EXPECT_FALSE(std::filesystem::exists(dir / ".n.dan.quillon-lock"));
}

// A link, a FIFO or a folder at the lock path is never followed, written or waited on: the lock fails,
// saying what stands there, and that thing stays as it was.
TEST_P(FileLockTest, ALockPathThatIsNoRegularFileFails) {
  const std::string target = put("target", "not to be written");
  const struct {
    const char* name;
    std::function<void(const std::string&)> plant;
    unsigned type;
  } cases[] = {
      {"link", [&](const std::string& at) { std::filesystem::create_symlink(target, at); }, S_IFLNK},
      {"dangling link", [&](const std::string& at) { std::filesystem::create_symlink(pathOf("nowhere"), at); },
       S_IFLNK},
      {"FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, S_IFIFO},
      {"folder", [](const std::string& at) { std::filesystem::create_directory(at); }, S_IFDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = put(std::string(c.name) + ".dan", "x");
    const std::string lockFile = lockPathFor(path);
    c.plant(lockFile);
    FileLock lock;
    FileError failure;
    EXPECT_EQ(lock.acquire(path, "quillon", nullptr, &failure), Outcome::Failed);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(failure.kind, FileError::Kind::NotRegular);
    EXPECT_EQ(failure.fileType, c.type);
    struct stat st {};
    ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    // Failed, it holds nothing: the same process may try again.
    EXPECT_EQ(lock.acquire(path, "quillon"), Outcome::Failed);
  }
  EXPECT_EQ(contents(target), "not to be written");
  EXPECT_FALSE(std::filesystem::exists(pathOf("nowhere")));
}

// A lock file that cannot be written (a full disk; here a file size limit, which stops root too). With
// flock the flock is the lock and the holder's name only a courtesy; without it the lock is that name.
TEST_P(FileLockTest, ALockFileThatCannotBeWritten) {
  const std::string path = put("w.dan", "x");
  struct rlimit saved {}, small {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  small = saved;
  small.rlim_cur = 1;
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  FileLock lock;
  FileError failure;
  const Outcome outcome = lock.acquire(path, "quillon", nullptr, &failure);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  if (withoutFlock()) {
    EXPECT_EQ(outcome, Outcome::Failed);
    EXPECT_EQ(failure.kind, FileError::Kind::System);
    EXPECT_EQ(failure.code, EFBIG);
    EXPECT_FALSE(std::filesystem::exists(dir / ".w.dan.quillon-lock"));
  } else {
    EXPECT_EQ(outcome, Outcome::Taken);
    FileLock other;
    LockHolder holder;
    EXPECT_EQ(other.acquire(path, "quillon", &holder), Outcome::Held);
  }
}

// Lock files found with nobody's flock on them: with flock every one is a leftover; without it, one
// whose process of this host has gone, or that was never written and is old, is taken over, and the rest
// are respected.
TEST_P(FileLockTest, LeftoverLockFilesAreTakenOver) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const struct {
    const char* name;
    std::string text;
    int ageSeconds;
    bool heldWithoutFlock;
  } cases[] = {
      {"process gone", std::to_string(gone) + "\n" + host + "\nu\nquillon\n", 0, false},
      {"process running", std::to_string(::getppid()) + "\n" + host + "\nu\nquillon\n", 0, true},
      {"another host", std::to_string(gone) + "\nelsewhere.example\nu\nquillon\n", 0, true},
      {"being written", "", 0, true},
      {"never written", "", 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = put(std::string(c.name) + ".dan", "x");
    const std::string lockFile = lockPathFor(path);
    put(std::filesystem::path(lockFile).filename().string(), c.text);
    const timespec times[2] = {{::time(nullptr) - c.ageSeconds, 0}, {::time(nullptr) - c.ageSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, lockFile.c_str(), times, 0), 0);
    FileLock lock;
    const bool held = withoutFlock() && c.heldWithoutFlock;
    EXPECT_EQ(lock.acquire(path, "quillon"), held ? Outcome::Held : Outcome::Taken);
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    if (held) {
      EXPECT_EQ(contents(lockFile), c.text);
    } else {
      EXPECT_EQ(contents(lockFile).rfind(std::to_string(::getpid()) + "\n", 0), 0u) << contents(lockFile);
      lock.release();
      EXPECT_FALSE(std::filesystem::exists(lockFile));
    }
  }
  // Nothing moved aside is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find(".old"), std::string::npos) << entry.path();
}

// A name as long as the file system allows has a lock of a shorter name, one of its own.
TEST_P(FileLockTest, ALongNameHasALockOfItsOwn) {
  const std::string stem(240, 'n');
  const std::string a = put(stem + "a.dan", "x"), b = put(stem + "b.dan", "x");
  EXPECT_NE(lockPathFor(a), lockPathFor(b));
  FileLock first, second;
  EXPECT_EQ(first.acquire(a, "quillon"), Outcome::Taken);
  EXPECT_EQ(second.acquire(b, "quillon"), Outcome::Taken);
  EXPECT_TRUE(std::filesystem::exists(lockPathFor(a)));
  EXPECT_LE(std::filesystem::path(lockPathFor(a)).filename().string().size(), 255u);
  FileLock again;
  EXPECT_EQ(again.acquire(a, "quillon"), Outcome::Held);
}
