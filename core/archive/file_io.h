#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct FileStamp;

// Why a file could not be read or written. Each front end words it in its own language.
struct FileError {
  enum class Kind {
    System,      // `code` is the errno value
    NotRegular,  // a FIFO, device or socket: `fileType` is its S_IFMT bits
    TooLarge,    // above kMaxFileSize
    OutOfMemory,
    ReadOnly,  // a write onto a file its mode marks read-only, refused
  };
  Kind kind = Kind::System;
  int code = 0;
  unsigned fileType = 0;
  // A write only: a regular file stood at the path, and it is unchanged.
  bool oldFileKept = false;
};

// Beyond any database whose counts and lengths are 32-bit, so a bigger file would only exhaust memory; a
// 2 GB database still converts.
inline constexpr uint64_t kMaxFileSize = uint64_t(4) << 30;

// The reason in English, for the command-line tool.
std::string englishReason(const FileError& error);

// A regular file read in pieces, under readWholeFile's rules.
class FileReader {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();
  bool open(const std::string& path, FileError& error);
  uint64_t size() const { return size_; }  // when opened
  int64_t modified() const { return modified_; }  // when opened, in nanoseconds since the epoch
  // Up to `n` bytes into `to`; `got` 0 at the end.
  bool read(char* to, size_t n, size_t& got, FileError& error);

 private:
  int fd_ = -1;
  uint64_t size_ = 0, read_ = 0;
  int64_t modified_ = 0;
};

// Reads a whole regular file. Never blocks on a FIFO or device: those are refused.
// `stamp`, when given, is what the file was as it was read.
bool readWholeFile(const std::string& path, std::string& bytes, FileError& error, FileStamp* stamp = nullptr);
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);
// At most `limit` bytes from the start of a regular file, under the same rules; `whole` tells whether
// they are all of it.
bool readFileStart(const std::string& path, size_t limit, std::string& bytes, bool& whole);

// Whether a write may replace a file whose mode marks it read-only for the running user (no write bit of
// its class; for root, no write bit at all). Refused unless the user said to replace it.
enum class ReadOnly { Refuse, Replace };

// Writes a temp file beside `path`, syncs it and renames it over `path`. On any failure the old file is
// untouched and the temp file removed. A symbolic link is written through; anything but a regular file at
// the path is refused, and so is a read-only one unless `readOnly` says to replace it. The new file keeps
// the old one's owner and group where the writer may set them, and its permissions without the setuid,
// setgid and sticky bits.
// Temp files in that folder left by writers that no longer run (killed mid-write) are removed first, and
// their paths added to `removedLeftovers`, for the front end to tell the user: only a regular file named
// as this writer names them, the running user's, with one link, that nobody has open or locked.
// `written`, when given, is what the new file is once it stands at the path.
bool writeFileAtomic(const std::string& path, std::string_view bytes, FileError& error,
                     std::vector<std::string>* removedLeftovers = nullptr, ReadOnly readOnly = ReadOnly::Refuse,
                     FileStamp* written = nullptr);
// The same, with the bytes handed over piece by piece as `produce` makes them, so that no whole copy of
// a large output is held. An exception from `produce` removes the temp file and passes on.
using PieceSink = std::function<void(std::string_view)>;
using PieceProducer = std::function<void(const PieceSink& put)>;
bool writeFileAtomic(const std::string& path, const PieceProducer& produce, FileError& error,
                     std::vector<std::string>* removedLeftovers = nullptr, ReadOnly readOnly = ReadOnly::Refuse,
                     FileStamp* written = nullptr);
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string& error);

// Removes the temp file of a write in progress, if any. Async-signal-safe: for a SIGINT or SIGTERM handler
// that then ends the process.
void removePendingTempFile();

// Both paths name the same existing file, or are the same text.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace quillon
