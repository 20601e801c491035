#include "core/archive/file_lock.h"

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
// - A file system without flock (ENOLCK, EOPNOTSUPP): the lock file is made with O_EXCL, which NFS (v3 and
//   later) and SMB do atomically, and whoever made it holds the file; one of this host whose process no
//   longer runs is moved aside and taken over, one of another host is respected.
// - Anything else that keeps a lock from being had (a link, FIFO or folder planted at the lock path, an I/O
//   error) is said, never passed over: the front end asks or refuses.
// The lock is advisory: it keeps Quillon and quillon-cli apart, and other programs are caught by the
// comparison of the file with what was read before each save.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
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
#include <time.h>
#include <unistd.h>

#include "core/archive/file_io.h"
#include "core/archive/file_stamp.h"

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
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      const int err = errno;
      (void)!::ftruncate(fd, 0);  // no half a holder: a process id cut short names another process
      errno = err;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool runs(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// The descriptor still names what stands at the path: a releaser may have removed the file between our
// open and our flock, and a new lock file may stand there since.
bool stillThere(int fd, const std::string& path) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool folderWritable(const std::string& lockPath) {
  const std::string folder = std::filesystem::path(lockPath).parent_path().string();
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// What stands at the lock path when it is no regular file (a link, a FIFO, a folder), else `err`.
FileError lockError(const std::string& lockPath, int err) {
  FileError e;
  struct stat st {};
  if (::lstat(lockPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    e.kind = FileError::Kind::NotRegular;
    e.fileType = st.st_mode & S_IFMT;
  } else {
    e.code = err ? err : EIO;
  }
  return e;
}

// Without flock, whether the lock file open at `fd` is a leftover to take over: its process, of this
// host, no longer runs; or it never got its holder written, long ago (its maker writes it at once).
bool leftOver(int fd, const LockHolder& h, const LockHolder& self) {
  if (h.pid > 0) return h.host == self.host && (h.pid == self.pid || !runs(h.pid));
  struct stat st {};
  timespec now {};
  if (::fstat(fd, &st) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  return now.tv_sec - st.st_mtim.tv_sec > 10;
}

// Moves the leftover open at `fd` away from the lock path and removes it. When another taker was first
// and a live lock stands there by now, that one is put back.
void moveAside(int fd, const std::string& lockPath) {
  struct stat mine {}, moved {};
  if (::fstat(fd, &mine) != 0) return;
  // A name of this process's own, short enough beside any lock path.
  static std::atomic<unsigned> serial{0};
  const std::string aside = (std::filesystem::path(lockPath).parent_path() /
                             (".quillon-lock-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".old"))
                                .string();
  if (::rename(lockPath.c_str(), aside.c_str()) != 0) return;
  if (::lstat(aside.c_str(), &moved) == 0 && (moved.st_dev != mine.st_dev || moved.st_ino != mine.st_ino)) {
    if (::rename(aside.c_str(), lockPath.c_str()) == 0) return;
  }
  ::unlink(aside.c_str());
}

}  // namespace

std::string lockPathFor(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Through links and relative names, so that every way of naming one file finds the same lock.
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec || p.empty()) p = fs::path(path);
  const std::string file = p.filename().string();
  std::string name = "." + file + ".quillon-lock";
  // A name near the file system's limit leaves no room for the lock's: its start, and a hash of the whole.
  if (name.size() > NAME_MAX) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(contentHash(file)));
    name = "." + file.substr(0, 200) + "~" + hash + ".quillon-lock";
  }
  return (p.parent_path() / name).string();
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

FileLock::Outcome FileLock::acquire(const std::string& path, const std::string& program, LockHolder* holder,
                                    FileError* failure) {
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
  const auto held = [&](int fd, const LockHolder& h) {
    ::close(fd);
    if (holder) *holder = h;
    return give_up(Outcome::Held);
  };
  // In a folder the user cannot write no save can go either: nothing to guard there.
  const auto fail = [&](int err) {
    if (!folderWritable(lockPath)) return give_up(Outcome::Unneeded);
    if (failure) *failure = lockError(lockPath, err);
    return give_up(Outcome::Failed);
  };
  const auto taken = [&](int fd, bool flocked) {
    fd_ = fd;
    flocked_ = flocked;
    path_ = path;
    lockPath_ = lockPath;
    return Outcome::Taken;
  };
  const LockHolder self = ourselves(program);
  // A few rounds: each lost race with a releaser, or with another taker of a leftover, costs one.
  for (int round = 0; round < 8; ++round) {
    bool created = true, writable = true;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      // Never through a link, and never opening a FIFO or device planted there.
      struct stat st {};
      if (::lstat(lockPath.c_str(), &st) != 0) {
        if (errno == ENOENT) continue;
        return fail(errno);
      }
      if (!S_ISREG(st.st_mode)) return fail(0);
      constexpr int kExisting = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
      fd = ::open(lockPath.c_str(), O_RDWR | kExisting);
      if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // Perhaps another user's lock, or a folder we may only read: still worth asking who holds it.
        writable = false;
        fd = ::open(lockPath.c_str(), O_RDONLY | kExisting);
      }
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return held(fd, readHolder(fd));
      // No flock on this file system: the lock file made is the lock; one found is a live holder's, or a
      // leftover to move aside.
      if (!created) {
        const LockHolder h = readHolder(fd);
        if (!leftOver(fd, h, self)) return held(fd, h);
        moveAside(fd, lockPath);
        ::close(fd);
        continue;
      }
      if (!writeHolder(fd, self)) {
        const int err = errno;
        ::unlink(lockPath.c_str());
        ::close(fd);
        return fail(err);
      }
      return taken(fd, false);
    }
    if (!stillThere(fd, lockPath)) {
      ::close(fd);
      continue;
    }
    if (!writable) {
      // A dead holder's file we may not write: removed (still locked) for a fresh one, if the folder lets us.
      const bool removed = ::unlink(lockPath.c_str()) == 0;
      const int err = errno;
      ::close(fd);
      if (removed) continue;
      return fail(err);
    }
    // The flock is the lock; the holder written is for the others' messages, who do without it when the
    // disk is full.
    (void)writeHolder(fd, self);
    return taken(fd, true);
  }
  // Others kept taking and dropping it: as good as held.
  if (holder) *holder = LockHolder{};
  return give_up(Outcome::Held);
}

void FileLock::release() {
  if (fd_ < 0) return;
  if (flocked_) {
    if (stillThere(fd_, lockPath_)) ::unlink(lockPath_.c_str());
  } else if (stillThere(fd_, lockPath_) && readHolder(fd_).pid == static_cast<long>(::getpid())) {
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
