#pragma once
// One editor per file: an advisory lock beside the file, held for as long as the file is open.
#include <string>

namespace quillon {

struct FileError;

// Who holds a lock, as its lock file says.
struct LockHolder {
  long pid = 0;  // 0: not known (a lock file still being written)
  std::string host, user, program;
};

// The lock of a data file: ".<name>.quillon-lock" in its folder, holding the holder's process id, host,
// user and program as text, with flock(LOCK_EX) taken on it. The flock dies with its holder, so a lock
// file left behind by a killed process is taken over without a word. Where the file system has no flock,
// the lock file's exclusive creation is the lock, and one of a process of this host that no longer runs is
// taken over.
class FileLock {
 public:
  enum class Outcome {
    Taken,     // this lock holds the file now
    Held,      // another process, or another lock of this one, holds it
    Unneeded,  // the folder cannot be written (read-only, not there): no save can go there either
    Failed,    // no lock could be had (the lock path is not a regular file, an I/O error): not guarded
  };
  FileLock() = default;
  ~FileLock() { release(); }
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Drops the lock held, then locks `path` for `program` ("quillon", "quillon-cli"). When it is Held,
  // `holder` receives who holds it; when it Failed, `failure` says why (of the lock file).
  Outcome acquire(const std::string& path, const std::string& program, LockHolder* holder = nullptr,
                  FileError* failure = nullptr);
  // Removes the lock file (while still holding it, so that nobody takes a file about to vanish) and
  // lets go. Nothing when none is held.
  void release();
  bool held() const { return fd_ >= 0; }
  // The path locked, as given to acquire; empty when none is held.
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  bool flocked_ = false;  // false: the file system has no flock, and the lock file's existence guards it
  std::string path_, lockPath_;
};

// The lock file of `path`.
std::string lockPathFor(const std::string& path);

}  // namespace quillon
