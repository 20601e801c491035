#pragma once
// The copy of the file a journal's changes start from, made ahead of the first change: the bytes the
// editor read or saved, written in the background to an unnamed file in the recovery folder while the user
// has changed nothing yet, and given the copy's name when the journal begins.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/archive/file_stamp.h"

namespace quillon {

// The folders down to `path` made (for their owner only) where they are missing.
bool makeFolders(const std::string& path);
// All of `bytes` written to `fd`.
bool writeAll(int fd, std::string_view bytes);

class BaseCopy {
 public:
  // Starts writing `bytes`, the file at `path` as `stamp` describes it, into `folder` (made here, not by
  // the writer, so that nothing is made in it once the editor goes on).
  BaseCopy(std::string path, const FileStamp& stamp, std::string folder, std::shared_ptr<const std::string> bytes);
  ~BaseCopy();
  BaseCopy(const BaseCopy&) = delete;
  BaseCopy& operator=(const BaseCopy&) = delete;

  // Whether it is the copy of that file in that state.
  bool of(const std::string& path, const std::optional<FileStamp>& stamp) const {
    return stamp && path == path_ && *stamp == stamp_;
  }
  // The copy at `to`, once written: the unnamed file linked there, or, when it could not be made, the
  // bytes written now. Its descriptor, or -1 when there is none.
  int place(const std::string& to);

 private:
  void write();

  std::string path_;
  FileStamp stamp_;
  std::string folder_;
  std::shared_ptr<const std::string> bytes_;  // kept until they are on the disk
  int fd_ = -1;                               // the unnamed file, synced
  std::thread writer_;
};

}  // namespace quillon
