#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive/file_io.h"
#include "archive/file_lock.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;
using Outcome = FileLock::Outcome;

namespace {

class FileLockTest : public TempDirTest {
 protected:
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

TEST_F(FileLockTest, OneHolderAtATimeInThisProcess) {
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

TEST_F(FileLockTest, AnotherProcessHoldsItUntilItIsKilled) {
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

TEST_F(FileLockTest, NoLockWhereNoneCanBeMade) {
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
