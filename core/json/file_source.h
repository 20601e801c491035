#pragma once
// A file read piece by piece, for JSON documents too large to hold whole.
#include <string>

#include "core/json/stream.h"

namespace quillon {

class FileTextSource final : public json::TextSource {
 public:
  // Throws json::Error naming the file when it cannot be opened or is no regular file (a FIFO would
  // block for ever, a device never end).
  explicit FileTextSource(const std::string& path);
  ~FileTextSource() override;
  FileTextSource(const FileTextSource&) = delete;
  FileTextSource& operator=(const FileTextSource&) = delete;

  size_t read(char* buffer, size_t capacity) override;
  void rewind() override;

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace quillon
