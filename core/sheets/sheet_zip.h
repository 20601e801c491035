#pragma once
// A spreadsheet file as a zip archive: read with libzip, its parts unpacked under a limit, whatever the
// archive claims of their sizes; written part by part, deflated with zlib.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace quillon::sheet {

// Refuses the file: every fault of an archive, its XML or its numbers is worded so.
[[noreturn]] void damaged(const std::string& why);

class Zip {
 public:
  explicit Zip(std::string_view bytes);
  ~Zip();
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  bool has(const std::string& name) const;
  // The parts' names, in the archive's order.
  std::vector<std::string> names() const;

  // The part's bytes, in pieces as they are unpacked; past `limit` it is refused, whatever the archive
  // claims of its size.
  void read(const std::string& name, size_t limit, const std::function<void(std::string_view)>& take) const;
  // The same, unpacked straight into the buffers `room` lends (`size` bytes each), each handed back filled
  // to `filled`; `room` may lend the same one each time.
  void read(const std::string& name, size_t limit, const std::function<char*(size_t size)>& room,
            const std::function<void(size_t filled)>& filled) const;

 private:
  [[noreturn]] static void tooLarge(const std::string& name, size_t limit);
  ::zip* zip_ = nullptr;
};

// A raw deflate stream made at the level chosen for speed (a book is written once, read by a person's
// spreadsheet, and its text squeezes well at any level), handed to `out` as it comes. Streams that end
// with flush() and one that ends with finish() make one stream when put one after the other.
class Deflater {
 public:
  explicit Deflater(std::function<void(std::string_view)> out);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  void add(std::string_view bytes);
  void flush();   // to a byte's end, the stream left open for more
  void finish();  // the stream's last block
  uint32_t crc() const { return crc_; }
  uint64_t size() const { return in_; }
  uint64_t packed() const { return out_; }

 private:
  void run(const char* p, size_t n, int mode);
  struct State;
  std::unique_ptr<State> z_;
  std::function<void(std::string_view)> put_;
  std::vector<char> buffer_;
  uint32_t crc_ = 0;
  uint64_t in_ = 0, out_ = 0;
};

// A zip archive written in order, part by part, to `put`; every part deflated.
class ZipWriter {
 public:
  explicit ZipWriter(const std::function<void(std::string_view)>& put) : put_(put) {}
  void add(const std::string& name, std::string_view bytes);
  // A part whose deflated bytes `write` hands to the archive: `size` bytes, `packed` once deflated.
  void add(const std::string& name, uint32_t crc, uint64_t size, uint64_t packed,
           const std::function<void(const std::function<void(std::string_view)>&)>& write);
  void finish();  // the directory

 private:
  void emit(std::string_view bytes);
  struct Entry {
    std::string name;
    uint32_t crc;
    uint64_t size, packed, offset;
  };
  const std::function<void(std::string_view)>& put_;
  std::vector<Entry> entries_;
  uint64_t at_ = 0;
};

// Whether the bytes begin as a zip archive does.
bool isZip(std::string_view bytes);

}  // namespace quillon::sheet
