#pragma once
// A spreadsheet file as a zip archive (libzip), its parts unpacked under a limit, whatever the archive
// claims of their sizes.
#include <functional>
#include <string>
#include <string_view>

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

// Whether the bytes begin as a zip archive does.
bool isZip(std::string_view bytes);

}  // namespace quillon::sheet
