/*
 * A background thread fills the unnamed file and hands it over by setting fd_ and dropping bytes_.
 * place() joins that thread before reading either, so they need no lock. Bytes still held after
 * the join mean no unnamed file was made, and place() writes them itself.
 */
#include "core/document/base_copy.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/archive/file_io.h"

namespace quillon {

// Makes each prefix in turn: "/a/b" gives "/a", then "/a/b"; starting at 1 skips the root's slash.
bool makeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the bytes; the next round continues from there.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

BaseCopy::BaseCopy(std::string path, const FileStamp& stamp, std::string folder, std::shared_ptr<const std::string> bytes)
    : path_(std::move(path)), stamp_(stamp), folder_(std::move(folder)), bytes_(std::move(bytes)) {
  if (makeFolders(folder_)) writer_ = std::thread([this] { write(); });
}

BaseCopy::~BaseCopy() {
  // Destroying a joinable std::thread would terminate the program, and the writer still uses the
  // members.
  if (writer_.joinable()) writer_.join();
  if (fd_ >= 0) ::close(fd_);
}

void BaseCopy::write() {
  // The mode a new file is written with (the umask applies), as any other copy.
  const int f = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (f < 0) return;
  if (!writeAll(f, *bytes_) || ::fsync(f) != 0) {
    ::close(f);
    return;
  }
  // Set only after fsync, so a descriptor here means a complete copy.
  fd_ = f;
  bytes_.reset();
}

int BaseCopy::place(const std::string& to) {
  if (writer_.joinable()) writer_.join();
  if (fd_ >= 0) {
    // Linking by the descriptor itself needs a privilege; through /proc it needs none.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(fd_, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0 ||
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return std::exchange(fd_, -1);
    // bytes_ is already released; fd_ stays for the destructor to close.
    return -1;
  }
  FileError error;
  if (!bytes_ || !writeFileAtomic(to, *bytes_, error)) return -1;
  return ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace quillon
