/*
 * Feeds a regular file to the JSON reader through a raw descriptor, raising json::Error with the
 * path when a system call fails.
 */
#include "core/json/file_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {
[[noreturn]] void fail(const std::string& path, const std::string& why) { throw json::Error("cannot read " + path + ": " + why); }
}  // namespace

FileTextSource::FileTextSource(const std::string& path) : path_(path) {
  // O_NONBLOCK makes opening a FIFO without a writer return at once, so that the type check below
  // gets to refuse it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) fail(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    // No destructor runs for a constructor that throws, so the descriptor is closed here.
    fd_ = -1;
    fail(path, "not a regular file");
  }
}

FileTextSource::~FileTextSource() {
  if (fd_ >= 0) ::close(fd_);
}

size_t FileTextSource::read(char* buffer, size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) fail(path_, std::strerror(errno));
  }
}

void FileTextSource::rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) fail(path_, std::strerror(errno));
}

}  // namespace quillon
