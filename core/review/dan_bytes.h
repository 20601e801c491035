#pragma once
// A database kept as its bytes in the current layout and where each record starts, each record read
// only when it is asked for: what diff and check hold of a large file, little more than the file.
#include <cstdint>
#include <string>
#include <string_view>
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
    const uint32_t begin = i == 0 ? 0 : nameEnds_[i - 1];
    return std::string_view(names_).substr(begin, nameEnds_[i] - begin);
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
  const KindHandler* kind_;
  DatabaseHeader header_;
  std::string bytes_;
  std::vector<size_t> starts_;
  std::string names_;
  std::vector<uint32_t> nameEnds_;
};

}  // namespace quillon
