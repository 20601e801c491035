#include "archive/file_lock.h"

// Why this is safe where people keep these files:
// - Local file systems (ext4, btrfs, xfs, NTFS through ntfs-3g): flock is the kernel's, released when the
//   last descriptor of the holder closes, which the kernel does when the process dies by any signal.
// - NFS: the Linux client emulates flock with a whole-file POSIX lock held by the server (NLM or NFSv4);
//   the client releases it when the process dies, and a dead client's lock goes when its lease runs out
//   or its statd reports the reboot. POSIX locks are per process, not per descriptor, and closing any
//   descriptor of the file drops them: hence the table of locks held in this process below, which
//   decides between two editors of one process before the lock file is even opened.
// - SMB/CIFS: flock becomes an SMB byte-range lock on the server, freed when the handle closes or the
//   session dies. Mounted with nobrl, locks are local to the client: two machines are then not kept
//   apart, but nothing is lost that the save's check for others' changes would not catch.
// - A file system without flock (ENOLCK, EOPNOTSUPP): the lock file's process id and host decide; a lock
//   of this host whose process no longer runs is taken over, one of another host is respected.
// The lock is advisory: it keeps Quillon and quillon-cli apart, and other programs are caught by the
// comparison of the file with what was read before each save.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {
namespace {

// The lock files held in this process, with the program holding each.
std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& heldHere() {
  static std::map<std::string, std::string> table;
  return table;
}

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string userName() {
  if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
  if (const char* u = std::getenv("USER")) return u;
  return std::to_string(::getuid());
}

LockHolder ourselves(const std::string& program) {
  return {static_cast<long>(::getpid()), hostName(), userName(), program};
}

LockHolder readHolder(int fd) {
  LockHolder h;
  char buf[1024];
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return h;
  std::istringstream in(std::string(buf, static_cast<size_t>(n)));
  std::string pid;
  std::getline(in, pid);
  std::getline(in, h.host);
  std::getline(in, h.user);
  std::getline(in, h.program);
  char* end = nullptr;
  const long value = std::strtol(pid.c_str(), &end, 10);
  if (end != pid.c_str() && *end == '\0' && value > 0) h.pid = value;
  return h;
}

bool writeHolder(int fd, const LockHolder& h) {
  const std::string text = std::to_string(h.pid) + "\n" + h.host + "\n" + h.user + "\n" + h.program + "\n";
  if (::ftruncate(fd, 0) != 0) return false;
  return ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

bool runs(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// The descriptor still names what stands at the path: a releaser may have removed the file between our
// open and our flock, and a new lock file may stand there since.
bool stillThere(int fd, const std::string& path) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string lockPathFor(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Through links and relative names, so that every way of naming one file finds the same lock.
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec || p.empty()) p = fs::path(path);
  return (p.parent_path() / ("." + p.filename().string() + ".quillon-lock")).string();
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      flocked_(other.flocked_),
      path_(std::move(other.path_)),
      lockPath_(std::move(other.lockPath_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    flocked_ = other.flocked_;
    path_ = std::move(other.path_);
    lockPath_ = std::move(other.lockPath_);
  }
  return *this;
}

FileLock::Outcome FileLock::acquire(const std::string& path, const std::string& program, LockHolder* holder) {
  release();
  const std::string lockPath = lockPathFor(path);
  {
    std::lock_guard<std::mutex> g(tableMutex());
    auto [at, fresh] = heldHere().emplace(lockPath, program);
    if (!fresh) {
      if (holder) *holder = ourselves(at->second);
      return Outcome::Held;
    }
  }
  const auto give_up = [&](Outcome o) {
    std::lock_guard<std::mutex> g(tableMutex());
    heldHere().erase(lockPath);
    return o;
  };
  const LockHolder self = ourselves(program);
  // A few rounds: each lost race with a releaser costs one.
  for (int round = 0; round < 8; ++round) {
    bool writable = true;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      // Perhaps another user's lock, or a folder we may only read: still worth asking who holds it.
      writable = false;
      fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    // No lock file can be made: a save there could not work either, so there is nothing to guard.
    if (fd < 0) return give_up(Outcome::Unneeded);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      const LockHolder h = readHolder(fd);
      if (err == EWOULDBLOCK) {
        ::close(fd);
        if (holder) *holder = h;
        return give_up(Outcome::Held);
      }
      // No flock on this file system: a live process of ours, or any of another host, holds it.
      const bool dead = h.host == self.host && (h.pid == self.pid || !runs(h.pid));
      if (h.pid > 0 && !dead) {
        ::close(fd);
        if (holder) *holder = h;
        return give_up(Outcome::Held);
      }
      if (!writable || !writeHolder(fd, self)) {
        ::close(fd);
        return give_up(Outcome::Unneeded);
      }
      fd_ = fd;
      flocked_ = false;
      path_ = path;
      lockPath_ = lockPath;
      return Outcome::Taken;
    }
    if (!stillThere(fd, lockPath)) {
      ::close(fd);
      continue;
    }
    if (!writable) {
      // A dead holder's file we may not write: removed (still locked) for a fresh one, if the folder lets us.
      const bool removed = ::unlink(lockPath.c_str()) == 0;
      ::close(fd);
      if (removed) continue;
      return give_up(Outcome::Unneeded);
    }
    if (!writeHolder(fd, self)) {
      ::unlink(lockPath.c_str());
      ::close(fd);
      return give_up(Outcome::Unneeded);
    }
    fd_ = fd;
    flocked_ = true;
    path_ = path;
    lockPath_ = lockPath;
    return Outcome::Taken;
  }
  return give_up(Outcome::Unneeded);
}

void FileLock::release() {
  if (fd_ < 0) return;
  if (flocked_) {
    if (stillThere(fd_, lockPath_)) ::unlink(lockPath_.c_str());
  } else if (readHolder(fd_).pid == static_cast<long>(::getpid())) {
    ::unlink(lockPath_.c_str());
  }
  ::close(fd_);
  fd_ = -1;
  {
    std::lock_guard<std::mutex> g(tableMutex());
    heldHere().erase(lockPath_);
  }
  path_.clear();
  lockPath_.clear();
}

}  // namespace quillon
