#pragma once
// A database kept as its bytes in the current layout and where each record starts, each record read
// only when it is asked for: what diff and check hold of a large file, little more than the file.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engine/element.h"
#include "core/formats/database_file.h"

namespace quillon {

class KindHandler;

class DanBytes {
 public:
  // A file in the previous layout is kept as converted. Throws FormatError naming `fileName`.
  DanBytes(std::string bytes, const std::string& fileName);
  const KindHandler& kind() const { return *kind_; }
  // As read: `databaseCode` is none where an old header lacks it.
  const DatabaseHeader& header() const { return header_; }
  size_t size() const { return ends_.size(); }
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
    const size_t start = first_ + (i ? ends_[i - 1] : 0);
    return std::string_view(bytes_).substr(start, first_ + ends_[i] - start);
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
  // Where each record ends, counted from the first record's start: half the room of a size_t each.
  size_t first_ = 0;
  std::vector<uint32_t> ends_;
  // The names plainName does not give (a long or UTF-16 text, a record that starts with no text), by
  // record, in their order.
  std::vector<std::pair<size_t, std::string>> odd_;
};

// A database read record by record from its bytes handed over in pieces, holding little more than the
// record read: for a file only compared with others held whole. A file in the previous layout is read
// whole and kept as converted.
class DanRecordStream {
 public:
  // Up to `n` bytes of the file into `to`; 0 at its end. A failed read throws.
  using Source = std::function<size_t(char* to, size_t n)>;
  // Reads the header. Throws FormatError naming `fileName`.
  DanRecordStream(Source source, const std::string& fileName);
  ~DanRecordStream();
  const KindHandler& kind() const { return *kind_; }
  const DatabaseHeader& header() const { return header_; }
  // The next record's type name (Windows-1251) and bytes in the current layout, both valid until the next
  // call; false after the last. Throws FormatError naming the file.
  bool next(std::string_view& name, std::string_view& record);

 private:
  bool more();  // more of the file read in; false at its end
  Source source_;
  std::string fileName_;
  const KindHandler* kind_ = nullptr;
  DatabaseHeader header_;
  std::string buffer_;
  size_t at_ = 0;  // in buffer_, the next record's start
  int32_t read_ = 0;
  std::string name_, scratch_;
  std::unique_ptr<DanBytes> whole_;  // a file in the previous layout
};

}  // namespace quillon
