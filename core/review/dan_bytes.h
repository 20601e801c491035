#pragma once
// A database kept as its bytes in the current layout and where each record starts, each record read
// only when it is asked for: what diff and check hold of a large file, little more than the file.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/element.h"
#include "formats/database_file.h"

namespace quillon {

class KindHandler;

class DanBytes {
 public:
  // A file in the previous layout is kept as converted. Throws FormatError naming `fileName`.
  DanBytes(std::string bytes, const std::string& fileName);
  const KindHandler& kind() const { return *kind_; }
  // As read: `databaseCode` is none where an old header lacks it.
  const DatabaseHeader& header() const { return header_; }
  size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  // The type name of record `i`, Windows-1251.
  std::string_view key(size_t i) const {
    if (!odd_.empty())
      if (const std::string* name = oddName(i)) return *name;
    return plainName(record(i));
  }
  // Equal bytes are equal records; unequal bytes may still read as equal records.
  bool same(size_t i, const DanBytes& other, size_t j) const { return record(i) == other.record(j); }
  Element element(size_t i) const;
  // Record `i` as written in the current layout.
  std::string_view record(size_t i) const {
    return std::string_view(bytes_).substr(starts_[i], starts_[i + 1] - starts_[i]);
  }

 private:
  void index(ArchiveReader& in);
  // A record's first value read as a text of a one-byte length, as nearly every type name is stored: the
  // name, kept in the file's bytes and not again.
  static std::string_view plainName(std::string_view record) {
    const size_t n = record.empty() ? 0 : static_cast<unsigned char>(record[0]);
    return n < 0xFF && n < record.size() ? record.substr(1, n) : std::string_view();
  }
  const std::string* oddName(size_t i) const;
  const KindHandler* kind_;
  DatabaseHeader header_;
  std::string bytes_;
  std::vector<size_t> starts_;
  // The names plainName does not give (a long or UTF-16 text, a record that starts with no text), by
  // record, in their order.
  std::vector<std::pair<size_t, std::string>> odd_;
};

}  // namespace quillon
