#include "review/dan_bytes.h"

#include <algorithm>

#include "engine/kind.h"
#include "engine/layout.h"
#include "formats/database_file.h"
#include "formats/formats.h"

namespace quillon {
namespace {

// Takes the first value of a record, its type name.
class NameSink final : public Sink {
 public:
  explicit NameSink(std::string& name) : names_(name) {}
  void text(const Node&, std::string_view v) override {
    if (!got_) names_.append(v);
    got_ = true;
  }
  void integer(const Node&, int32_t) override { got_ = true; }

 private:
  std::string& names_;
  bool got_ = false;
};

}  // namespace

DanBytes::DanBytes(std::string bytes, const std::string& fileName)
    : kind_(&databaseKind(bytes, fileName)), bytes_(std::move(bytes)) {
  readingFile(fileName, [&] {
    ArchiveReader in(bytes_);
    header_ = readDatabaseHeader(in, *kind_);
    if (header_.previousLayout()) {
      // The bytes the editor would save after opening it, read again.
      std::string converted;
      loadFile(std::move(bytes_), databaseFileType().id, fileName, false)->save([&](std::string_view part) {
        converted.append(part);
      });
      bytes_ = std::move(converted);
      in = ArchiveReader(bytes_);
      DatabaseHeader old = std::move(header_);
      header_ = readDatabaseHeader(in, *kind_);
      header_.convertedFrom = std::move(old.convertedFrom);
      header_.databaseCode = old.databaseCode;
    }
    index(in);
  });
}

// The count is not trusted: records are read until it is reached or the bytes run out (an error).
void DanBytes::index(ArchiveReader& in) {
  starts_.push_back(in.position());
  std::string name;
  for (int32_t i = 0; i < header_.elementCount; ++i) {
    ArchiveSource src(in);
    name.clear();
    NameSink names(name);
    walk(kind_->declaration().layout, src, names);
    starts_.push_back(in.position());
    if (plainName(record(static_cast<size_t>(i))) != name) odd_.emplace_back(i, name);
  }
}

const std::string* DanBytes::oddName(size_t i) const {
  const auto it = std::lower_bound(odd_.begin(), odd_.end(), i, [](const auto& odd, size_t at) { return odd.first < at; });
  return it != odd_.end() && it->first == i ? &it->second : nullptr;
}

Element DanBytes::element(size_t i) const {
  ArchiveReader in(record(i));
  return kind_->read(in, false);
}

}  // namespace quillon
