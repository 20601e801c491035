#include "core/archive/file_io.h"

#include "core/archive/file_stamp.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {
namespace {

bool systemError(FileError& error, int code) {
  error.kind = FileError::Kind::System;
  error.code = code;
  return false;
}

bool notRegular(FileError& error, mode_t mode) {
  if (S_ISDIR(mode)) return systemError(error, EISDIR);
  error.kind = FileError::Kind::NotRegular;
  error.fileType = mode & S_IFMT;
  return false;
}

// The temp file of the write in progress, for removePendingTempFile. A fixed buffer, as a signal handler
// may read it.
char pendingTemp[8192];
volatile sig_atomic_t pendingSet = 0;

// Holds off the signals whose handler removes the temp file, so that the file and its record appear and
// disappear together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool readLink(const std::string& path, std::string& target, FileError& error) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return systemError(error, errno);
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      target = std::move(buf);
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}

// Follows a chain of symbolic links from `path` to the name that is finally replaced; `exists` and `st`
// describe what stands there.
bool resolveTarget(const std::string& path, std::string& target, bool& exists, struct stat& st, FileError& error) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) return systemError(error, errno);
      exists = false;
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    if (hops == 40) return systemError(error, ELOOP);
    std::string link;
    if (!readLink(p, link, error)) return false;
    if (link.empty()) return systemError(error, ENOENT);
    p = link[0] == '/' ? link : folderOf(p) + link;
  }
  const std::string name = p.substr(folderOf(p).size());
  if (name.empty() || name == "." || name == "..") return systemError(error, EISDIR);
  target = std::move(p);
  return true;
}

// Temp files are named kTempPrefix, six characters of mkstemp's and kTempSuffix, and their writer holds an
// flock on them until the rename.
constexpr std::string_view kTempPrefix = ".quillon-";
constexpr std::string_view kTempSuffix = ".tmp";

bool tempName(std::string_view name) {
  if (name.size() != kTempPrefix.size() + 6 + kTempSuffix.size() || !name.starts_with(kTempPrefix) ||
      !name.ends_with(kTempSuffix))
    return false;
  for (const char c : name.substr(kTempPrefix.size(), 6))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What only a writer of ours that died (kill -9, a crash, a power cut) leaves: a regular file of the
// running user's with no other name, that nobody has open or locked. A file someone else made, or still
// uses, under a name like ours is kept.
bool ownLeftover(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

// No flock, POSIX (lockf, fcntl) or open-file lock on the file, by this process or another.
bool unlocked(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
}

// Removes the leftover at `path` if it is one. A write lease is granted only while no other descriptor of
// the file is open anywhere, which no lock can tell: a process writing it without locking keeps it. Where
// the file system grants no leases, nothing is removed.
bool removeIfAbandoned(const std::string& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !ownLeftover(named)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held {};
  if (::fstat(fd, &held) == 0 && sameInode(held, named) && ownLeftover(held) && unlocked(fd) &&
      ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    // The name is checked to still be the file held, as a writer renames its file away the moment it is done.
    if (::lstat(path.c_str(), &named) == 0 && sameInode(held, named) && ownLeftover(named))
      removed = ::unlink(path.c_str()) == 0;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  ::close(fd);
  return removed;
}

void removeAbandonedTempFiles(const std::string& folder, std::vector<std::string>* removed) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    if (!tempName(e->d_name)) continue;
    const std::string path = folder + e->d_name;
    if (removeIfAbandoned(path) && removed) removed->push_back(path);
  }
  ::closedir(d);
}

// Read-only by its mode for the running user: the write bit of the class the user is in (owner, group,
// others), and for root, whom no bit stops, the lack of any write bit. The mode, not access(): a file
// marked read-only is one its owner means to keep, whoever writes.
bool inGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

bool readOnlyFor(const struct stat& st) {
  const uid_t uid = ::geteuid();
  if (uid == 0) return (st.st_mode & 0222) == 0;
  if (st.st_uid == uid) return (st.st_mode & S_IWUSR) == 0;
  return (st.st_mode & (inGroup(st.st_gid) ? S_IWGRP : S_IWOTH)) == 0;
}

// A new temp file in `tmpl`'s place, locked. A cleaner that found the file before the lock was set may hold
// its flock a moment: then the file is dropped and a fresh name made.
int createLockedTemp(std::string& tmpl, int& err) {
  const std::string pattern = tmpl;
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd;
    {
      SignalsHeld held;
      std::memcpy(pendingTemp, pattern.c_str(), pattern.size() + 1);
      fd = ::mkostemps(pendingTemp, static_cast<int>(kTempSuffix.size()), O_CLOEXEC);
      if (fd < 0) {
        err = errno;
        return -1;
      }
      pendingSet = 1;
    }
    tmpl = pendingTemp;
    struct stat mine {}, named {};
    const bool ours = ::fstat(fd, &mine) == 0 && ::lstat(tmpl.c_str(), &named) == 0 && sameInode(mine, named);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // A file system without flock: the file stays unlocked, and no cleaner can lock it either.
      if (errno != EWOULDBLOCK) return fd;
    } else if (ours) {
      return fd;
    }
    // No cleaner removes a file this writer still has open: it is removed here.
    SignalsHeld held;
    if (ours) ::unlink(tmpl.c_str());
    ::close(fd);
    pendingSet = 0;
  }
  err = EEXIST;
  return -1;
}

bool writeAll(int fd, std::string_view bytes, int& err) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string englishReason(const FileError& error) {
  switch (error.kind) {
    case FileError::Kind::System: return std::strerror(error.code);
    case FileError::Kind::NotRegular:
      switch (error.fileType) {
        case S_IFIFO: return "not a regular file but a FIFO";
        case S_IFCHR:
        case S_IFBLK: return "not a regular file but a device";
        case S_IFSOCK: return "not a regular file but a socket";
        case S_IFLNK: return "not a regular file but a symbolic link";
        case S_IFDIR: return "not a regular file but a folder";
        default: return "not a regular file";
      }
    case FileError::Kind::TooLarge: return "larger than 4 GiB, far beyond any file of the handbook";
    case FileError::Kind::OutOfMemory: return "out of memory";
    case FileError::Kind::ReadOnly: return "read-only";
  }
  return "unknown error";
}

namespace {
// A large buffer is first touched as it is filled: in huge pages that is a few hundred faults fewer per
// megabyte (a hint; the kernel may say no).
void backWithHugePages(char* data, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
}  // namespace

namespace {
int64_t modifiedNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
}  // namespace

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileReader::open(const std::string& path, FileError& error) {
  error = {};
  // A device is refused before it is opened, as opening one can have effects; fstat below closes the race.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return systemError(error, errno);
  if (!S_ISREG(st.st_mode)) return notRegular(error, st.st_mode);
  // O_NONBLOCK: a FIFO swapped in meanwhile must not block the open.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return systemError(error, errno);
  if (::fstat(fd_, &st) != 0) return systemError(error, errno);
  if (!S_ISREG(st.st_mode)) return notRegular(error, st.st_mode);
  size_ = static_cast<uint64_t>(st.st_size);
  modified_ = modifiedNs(st);
  if (size_ > kMaxFileSize) {
    error.kind = FileError::Kind::TooLarge;
    return false;
  }
  return true;
}

bool FileReader::read(char* to, size_t n, size_t& got, FileError& error) {
  for (;;) {
    const ssize_t r = ::read(fd_, to, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return systemError(error, errno);
    }
    got = static_cast<size_t>(r);
    read_ += got;
    if (read_ > kMaxFileSize) {
      error.kind = FileError::Kind::TooLarge;
      return false;
    }
    return true;
  }
}

bool readWholeFile(const std::string& path, std::string& bytes, FileError& error, FileStamp* stamp) {
  FileReader file;
  if (!file.open(path, error)) return false;
  try {
    // The size is only a hint (the file may change while it is read), but within the cap it saves the
    // doubling of a growing buffer.
    std::string out;
    out.reserve(static_cast<size_t>(file.size()));
    backWithHugePages(out.data(), out.capacity());
    // Hashed piece by piece as it is read, while each piece is still in the cache.
    std::optional<ContentHasher> hasher;
    if (stamp) hasher.emplace();
    char buf[1 << 16];
    for (size_t n = 0;;) {
      if (!file.read(buf, sizeof buf, n, error)) return false;
      if (n == 0) break;
      out.append(buf, n);
      if (hasher) hasher->add({buf, n});
    }
    if (stamp) *stamp = {out.size(), file.modified(), hasher->hash()};
    bytes = std::move(out);
  } catch (const std::bad_alloc&) {
    error.kind = FileError::Kind::OutOfMemory;
    return false;
  }
  return true;
}

bool readFileStart(const std::string& path, size_t limit, std::string& bytes, bool& whole) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bytes.assign(std::min<uint64_t>(limit, static_cast<uint64_t>(st.st_size)), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  whole = static_cast<uint64_t>(got) == static_cast<uint64_t>(st.st_size);
  return true;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  FileError e;
  if (readWholeFile(path, bytes, e)) return true;
  error = englishReason(e);
  return false;
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, FileError& error,
                     std::vector<std::string>* removedLeftovers, ReadOnly readOnly, FileStamp* written) {
  return writeFileAtomic(path, [bytes](const PieceSink& put) { put(bytes); }, error, removedLeftovers, readOnly,
                         written);
}

namespace {
// A failed write of a piece, carried out of the producer.
struct PieceWriteFailed {
  int err;
};
}  // namespace

bool writeFileAtomic(const std::string& path, const PieceProducer& produce, FileError& error,
                     std::vector<std::string>* removedLeftovers, ReadOnly readOnly, FileStamp* written) {
  error = {};
  std::string target;
  bool exists = false;
  struct stat st {};
  if (!resolveTarget(path, target, exists, st, error)) return false;
  if (exists && !S_ISREG(st.st_mode)) return notRegular(error, st.st_mode);
  error.oldFileKept = exists;
  if (exists && readOnly == ReadOnly::Refuse && readOnlyFor(st)) {
    error.kind = FileError::Kind::ReadOnly;
    return false;
  }

  const std::string folder = folderOf(target);
  removeAbandonedTempFiles(folder, removedLeftovers);
  // A short name of its own, so that a target name of any length the file system takes leaves room for it.
  std::string tmpl = folder + std::string(kTempPrefix) + "XXXXXX" + std::string(kTempSuffix);
  if (tmpl.size() >= sizeof pendingTemp) return systemError(error, ENAMETOOLONG);
  int createErr = 0;
  int fd = createLockedTemp(tmpl, createErr);
  if (fd < 0) return systemError(error, createErr);
  auto fail = [&](int err) {
    ::close(fd);
    SignalsHeld held;
    ::unlink(tmpl.c_str());
    pendingSet = 0;
    return systemError(error, err);
  };

  mode_t mode;
  if (exists) {
    // Keep the owner and group where permitted (root, or a group the writer is in); else the writer's.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    // Never carry setuid, setgid or sticky over: the new owner may differ from the one they were set for.
    mode = st.st_mode & 0777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) return fail(errno);
  int err = 0;
  std::optional<ContentHasher> hasher;
  if (written) hasher.emplace();
  uint64_t size = 0;
  try {
    produce([&](std::string_view piece) {
      if (!writeAll(fd, piece, err)) throw PieceWriteFailed{err};
      if (hasher) hasher->add(piece);
      size += piece.size();
    });
  } catch (const PieceWriteFailed& f) {
    return fail(f.err);
  } catch (...) {
    // The producer's own failure (a bad record, say): no file, and the caller hears why.
    fail(0);
    error = {};
    throw;
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (written) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return fail(errno);
    *written = {size, modifiedNs(now), hasher->hash()};
  }
  // The lock lives on in a duplicate until the rename, so that closing (and hearing of a late write error)
  // comes first and no cleaner takes the file meanwhile.
  const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lock < 0) return fail(errno);
  const int closed = ::close(fd);
  fd = -1;
  {
    SignalsHeld held;
    if (closed != 0 || ::rename(tmpl.c_str(), target.c_str()) != 0) {
      err = errno;
      ::unlink(tmpl.c_str());
      ::close(lock);
      pendingSet = 0;
      return systemError(error, err);
    }
    ::close(lock);
    pendingSet = 0;
  }
  // Make the rename itself durable.
  const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  error = {};
  return true;
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string& error) {
  FileError e;
  if (writeFileAtomic(path, bytes, e)) return true;
  error = englishReason(e);
  return false;
}

void removePendingTempFile() {
  if (pendingSet) ::unlink(pendingTemp);
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

}  // namespace quillon
