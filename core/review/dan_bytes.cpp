#include "core/review/dan_bytes.h"

#include <algorithm>

#include "core/archive/archive.h"
#include "core/engine/kind.h"
#include "core/engine/layout.h"
#include "core/formats/database_file.h"
#include "core/formats/formats.h"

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

// Walks one record, leaving `in` at its end, and gives its first value as its type name. Where the layout
// starts with a text, as every kind's does, the name is read straight from the bytes and the walk takes
// nothing: its calls are bound when compiled.
void walkRecord(const Layout& layout, ArchiveReader& in, std::string& name, std::string& scratch) {
  name.clear();
  if (!layout.empty() && layout.front().kind == Node::Kind::Text) {
    ArchiveReader first = in;
    name.assign(first.readText(scratch));
    ArchiveSource src(in);
    NullSink none;
    walk(layout, src, none);
    return;
  }
  ArchiveSource src(in);
  NameSink names(name);
  walk(layout, src, names);
}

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
  first_ = in.position();
  // A converted file grown past what a 32-bit count reaches.
  if (bytes_.size() - first_ > UINT32_MAX) throw FormatError("too large a database");
  std::string name, scratch;
  for (int32_t i = 0; i < header_.elementCount; ++i) {
    walkRecord(kind_->declaration().layout, in, name, scratch);
    ends_.push_back(static_cast<uint32_t>(in.position() - first_));
    if (plainName(record(static_cast<size_t>(i))) != name) odd_.emplace_back(i, name);
  }
  ends_.shrink_to_fit();  // the count is not trusted with room, and what doubling left over is let go
}

const std::string* DanBytes::oddName(size_t i) const {
  const auto it = std::lower_bound(odd_.begin(), odd_.end(), i, [](const auto& odd, size_t at) { return odd.first < at; });
  return it != odd_.end() && it->first == i ? &it->second : nullptr;
}

Element DanBytes::element(size_t i) const {
  ArchiveReader in(record(i));
  return kind_->read(in, false);
}

DanRecordStream::DanRecordStream(Source source, const std::string& fileName)
    : source_(std::move(source)), fileName_(fileName) {
  // The header whole in the buffer: what names the kind is read first, then the rest of the header.
  for (;;) {
    try {
      readFileKind(buffer_);
      break;
    } catch (const ArchiveError&) {
      if (!more()) break;  // databaseKind says what is wrong
    }
  }
  kind_ = &databaseKind(buffer_, fileName_);
  readingFile(fileName_, [&] {
    for (;;) {
      try {
        ArchiveReader in(buffer_);
        header_ = readDatabaseHeader(in, *kind_);
        at_ = in.position();
        return;
      } catch (const ArchiveError&) {
        if (!more()) throw;
      }
    }
  });
  if (header_.previousLayout()) {
    at_ = 0;  // the header stays, for the file read again whole
    while (more()) {
    }
    whole_ = std::make_unique<DanBytes>(std::move(buffer_), fileName_);
    header_ = whole_->header();
  }
}

DanRecordStream::~DanRecordStream() = default;

bool DanRecordStream::more() {
  buffer_.erase(0, at_);
  at_ = 0;
  // Pieces no smaller than what is held: a record longer than a piece costs few reads again.
  const size_t piece = std::max<size_t>(size_t(1) << 18, buffer_.size());
  const size_t had = buffer_.size();
  buffer_.resize(had + piece);
  const size_t got = source_(buffer_.data() + had, piece);
  buffer_.resize(had + got);
  return got > 0;
}

bool DanRecordStream::next(std::string_view& name, std::string_view& record) {
  if (whole_) {
    if (static_cast<size_t>(read_) >= whole_->size()) return false;
    name = whole_->key(static_cast<size_t>(read_));
    record = whole_->record(static_cast<size_t>(read_));
    ++read_;
    return true;
  }
  // The count is not trusted: a record the bytes end within is an error.
  if (read_ >= header_.elementCount) return false;
  readingFile(fileName_, [&] {
    for (;;) {
      try {
        ArchiveReader in(std::string_view(buffer_).substr(at_));
        walkRecord(kind_->declaration().layout, in, name_, scratch_);
        record = std::string_view(buffer_).substr(at_, in.position());
        at_ += in.position();
        return;
      } catch (const ArchiveError&) {
        if (!more()) throw;
      }
    }
  });
  name = name_;
  ++read_;
  return true;
}

}  // namespace quillon
