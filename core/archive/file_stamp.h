#pragma once
// What a file was when an editor read or wrote it: enough to tell later that somebody else changed it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

struct FileStamp {
  uint64_t size = 0;
  int64_t modified = 0;  // the modification time, in nanoseconds since the epoch
  uint64_t hash = 0;     // contentHash of the bytes
  bool operator==(const FileStamp&) const = default;
};

// A 64-bit hash of the bytes (XXH3): fast enough to take of every file opened or saved.
uint64_t contentHash(std::string_view bytes);

// The regular file at `path` as it is now, read through. Nothing when there is none or it cannot be read.
std::optional<FileStamp> stampFile(const std::string& path);

// A hash taken piece by piece, for a file written as it is produced.
class ContentHasher {
 public:
  ContentHasher();
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;
  void add(std::string_view piece);
  uint64_t hash() const;

 private:
  void* state_;
};

}  // namespace quillon
