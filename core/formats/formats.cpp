#include "core/formats/formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/formats/version_file.h"
#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/formats/database_file.h"
#include "core/kinds/kinds.h"
#include "core/json/fields.h"
#include "core/formats/plain_file.h"
#include "core/engine/layout_import.h"
#include "core/archive/file_io.h"
#include "core/ui/file_messages.h"

namespace quillon {
namespace {

// A text of the file, for the summary.
std::string shown(const std::string& cp1251) { return printable(cp1251ToUtf8(cp1251)); }

// The stderr note and the summary's version line of a file that may have been converted on loading.
std::string conversionNote(const std::string& fileName, const std::string& from, const std::string& to) {
  // An empty `from` means that nothing was converted, and the note is then empty too.
  return from.empty() ? std::string() : "note: " + fileName + " converted from " + from + " to " + to;
}

std::string versionLine(const std::string& tag, const std::string& from) {
  return "version: " + shown(tag) + (from.empty() ? "" : " (converted from " + shown(from) + ")") + "\n";
}

// A threshold of 65536 bytes, not a limit: it is tested after a whole record has been appended, so
// a piece can be longer.
constexpr size_t kPiece = 1 << 16;

// Whether the layout holds a list's count, which writing back makes 0 where the file has it negative: its
// records are walked to find one.
bool hasCounts(const Layout& layout) {
  for (const Node& n : layout) {
    if (n.kind == Node::Kind::Count || n.kind == Node::Kind::List || hasCounts(n.item)) return true;
    for (const auto& c : n.cases)
      if (hasCounts(c.block)) return true;
  }
  return false;
}

// Output handed to a sink in pieces of about kPiece bytes.
class PieceWriter {
 public:
  explicit PieceWriter(const ByteSink& sink) : sink_(sink) {}
  ArchiveWriter& out() { return out_; }
  void maybeFlush() {
    if (out_.bytes().size() >= kPiece) flush();
  }
  // There is no destructor to send the rest, so the user of the class has to call this after the
  // last record. An empty buffer does not reach the sink.
  void flush() {
    if (!out_.bytes().empty()) sink_(out_.bytes());
    out_.clear();
  }

 private:
  // Held by reference, so the sink must outlive the writer.
  const ByteSink& sink_;
  ArchiveWriter out_;
};

// The JSON counterpart: members as the dump writes them, then the records one by one.
class DumpWriter {
 public:
  DumpWriter(const ByteSink& sink, const json::Object& members, const char* listKey) : sink_(sink), listKey_(listKey) {
    out_ = "{\n";
    // Each member can end in a comma because the list's key always follows. The list's bracket is
    // left to item() or finish(), which know whether there are items.
    for (const auto& [key, value] : members) {
      out_ += "  ";
      json::appendString(out_, key);
      out_ += ": ";
      json::append(out_, value, 1);
      out_ += ",\n";
    }
    out_ += "  ";
    json::appendString(out_, listKey_);
    out_ += ": ";
  }
  static constexpr int kItemDepth = 2;
  // `write(out)` appends the item's JSON text, kItemDepth levels deep.
  template <class Write>
  void item(Write&& write) {
    // The first item opens the list and later ones put a comma before themselves, so nobody has to
    // know which is the last. The flag is separate from the buffer, which may have been emptied
    // since.
    out_ += first_ ? "[\n    " : ",\n    ";
    first_ = false;
    write(out_);
    if (out_.size() >= kPiece) {
      sink_(out_);
      out_.clear();
    }
  }
  // Must be called once at the end, as the closing brackets and the unsent rest go out here.
  // Without items the list becomes "[]".
  void finish() {
    out_ += first_ ? "[]\n}\n" : "\n  ]\n}\n";
    sink_(out_);
  }

 private:
  const ByteSink& sink_;
  std::string listKey_;
  std::string out_;
  bool first_ = true;
};

// Writes a record of Windows-1251 texts and 32-bit integers, in the order of a flat layout's fields, straight
// from an item that is one as the tree path would take it. False, with nothing written, for any other
// item, which the tree path then reads or refuses.
class FlatImporter {
 public:
  explicit FlatImporter(const Layout& layout) {
    for (const Node& n : layout) {
      // A list or a choice goes through the tree.
      if ((n.kind != Node::Kind::Text && n.kind != Node::Kind::Int) || !n.name) usable_ = false;
      keys_.push_back(n.name);
      integers_.push_back(n.kind == Node::Kind::Int);
    }
    members_.resize(keys_.size());
    ends_.resize(keys_.size());
  }
  bool usable() const { return usable_; }
  bool operator()(const json::Item& item, ArchiveWriter& out) {
    if (!usable_ || !item.flat(keys_, members_)) return false;
    texts_.clear();
    for (size_t i = 0; i < keys_.size(); ++i) {
      const json::FlatMember& m = members_[i];
      if (m.isInt != static_cast<bool>(integers_[i])) return false;
      if (m.isInt ? m.integer < INT32_MIN || m.integer > INT32_MAX
                  : !m.ascii && !appendUtf8AsCp1251(texts_, m.text))
        return false;
      ends_[i] = texts_.size();
    }
    size_t start = 0;
    for (size_t i = 0; i < keys_.size(); ++i) {
      const json::FlatMember& m = members_[i];
      if (m.isInt) {
        out.writeInt(static_cast<int32_t>(m.integer));
      } else if (m.ascii) {
        out.writeString(m.text);
      } else {
        out.writeString(std::string_view(texts_).substr(start, ends_[i] - start));
      }
      start = ends_[i];
    }
    return true;
  }

 private:
  std::vector<std::string_view> keys_;
  std::vector<uint8_t> integers_;
  std::vector<json::FlatMember> members_;
  std::vector<size_t> ends_;
  std::string texts_;  // the texts that needed converting, one after another
  bool usable_ = true;
};

// The JSON text of a record of a flat layout straight from the file's bytes; what the previous layout
// lacks goes out as "" or 0. Gathered in a buffer of its own and appended to `out` whole.
class FlatDumper {
 public:
  FlatDumper(const Layout& layout, bool previousLayout, int depth) : text_(keysOf(layout), depth) {
    for (const Node& n : layout) {
      const bool held = n.inPrevious || !previousLayout;
      ops_.push_back(n.kind == Node::Kind::Int ? (held ? kInt : kZero) : (held ? kText : kEmpty));
    }
  }
  FlatDumper(const FlatDumper&) = delete;
  FlatDumper& operator=(const FlatDumper&) = delete;
  void operator()(ArchiveReader& in, std::string& out) {
    text_.begin();
    const size_t small = text_.room(0);
    for (const Op op : ops_) {
      switch (op) {
        case kText: {
          const std::string_view v = in.readText(scratch_);
          if (v.empty()) {
            p_ = text_.text(room(small, out), v);
          } else if (const size_t need = text_.room(v.size()); need <= sizeof buf_) {
            p_ = text_.text(room(need, out), v);
          } else {
            p_ = text_.lead(room(small, out));
            flush(out);
            json::appendCp1251String(out, v);
          }
          break;
        }
        case kInt: p_ = text_.integer(room(small, out), in.readInt()); break;
        case kEmpty: p_ = text_.text(room(small, out), {}); break;
        case kZero: p_ = text_.integer(room(small, out), 0); break;
      }
    }
    p_ = text_.end(room(small, out));
    flush(out);
  }

 private:
  enum Op : uint8_t { kText, kInt, kEmpty, kZero };
  static std::vector<const char*> keysOf(const Layout& layout) {
    std::vector<const char*> keys;
    for (const Node& n : layout) keys.push_back(n.name);
    return keys;
  }
  char* room(size_t n, std::string& out) {
    if (static_cast<size_t>(std::end(buf_) - p_) < n) flush(out);
    return p_;
  }
  void flush(std::string& out) {
    out.append(buf_, static_cast<size_t>(p_ - buf_));
    p_ = buf_;
  }
  std::vector<Op> ops_;  // what each field takes from the file: a text, an integer, or nothing
  json::FlatObjectText text_;
  std::string scratch_;
  char buf_[1 << 13];
  char* p_ = buf_;
};

// The three formats of records after a header, each described once for the generic walkers below.
struct DanFormat {
  struct Header {
    const KindHandler* kind = nullptr;
    DatabaseHeader file;
  };
  using Record = Element;
  static constexpr const char* kListKey = "elements";
  static const char* listKey(const Header&) { return kListKey; }
  static const char* itemWord(const Header&) { return "element"; }

  static Header read(ArchiveReader& in, const FileType&, std::string_view bytes, const std::string& fileName) {
    const KindHandler& h = databaseKind(bytes, fileName);
    return {&h, readDatabaseHeader(in, h)};
  }
  static int32_t count(const Header& h) { return h.file.elementCount; }
  static Record readRecord(ArchiveReader& in, const Header& h) { return h.kind->read(in, h.file.previousLayout()); }
  static void skipRecord(ArchiveReader& in, const Header& h) { h.kind->skip(in, h.file.previousLayout()); }
  static void copyRecord(ArchiveReader& in, const Header& h, ArchiveWriter& out) {
    h.kind->copy(in, h.file.previousLayout(), out);
  }
  static const RecordCodec& codec(const Header& h) { return h.kind->records(); }
  static bool previousLayout(const Header& h) { return h.file.previousLayout(); }
  // Writes the records' JSON text `depth` levels deep.
  class Dumper {
   public:
    Dumper(const Header& h, int depth) : h_(h), depth_(depth) {}
    void operator()(ArchiveReader& in, std::string& out) {
      h_.kind->dumpRecord(in, h_.file.previousLayout(), out, depth_);
    }

   private:
    const Header& h_;
    int depth_;
  };
  static void writeHeader(ArchiveWriter& out, const Header& h, int32_t count) {
    writeDatabaseHeader(out, h.file.versionTag, h.file.signature, count, h.file.databaseCode.value_or(0));
  }
  static void writeRecord(ArchiveWriter& out, const Header& h, const Record& r) { h.kind->write(out, r); }
  static std::string note(const Header& h, const std::string& fileName) {
    return conversionNote(fileName, h.file.convertedFrom, h.file.versionTag);
  }
  static std::string summary(const Header& h, int32_t count) {
    const ElementKind& k = h.kind->kind();
    return std::string("format: dan\nkind: ") + k.name + " (" + k.signature + ")\n" +
           versionLine(h.file.versionTag, h.file.convertedFrom) +
           "database code: " + std::to_string(h.file.databaseCode.value_or(0)) + "\nelements: " + std::to_string(count) +
           "\n";
  }
  static json::Object members(const Header& h) {
    json::Object doc{{"format", "dan"},
                     {"versionTag", cp1251ToUtf8(h.file.versionTag)},
                     {"signature", cp1251ToUtf8(h.file.signature)},
                     {"databaseCode", h.file.databaseCode.value_or(0)}};
    if (!h.file.convertedFrom.empty()) doc.emplace_back("convertedFrom", cp1251ToUtf8(h.file.convertedFrom));
    return doc;
  }
  static Header fromMembers(const FileType&, const json::Value& doc) {
    json::onlyKeys(doc, {"format", "versionTag", "signature", "databaseCode", "convertedFrom", "elements"});
    Header h;
    h.file.versionTag = json::cp1251Field(doc, "versionTag");
    h.file.signature = json::cp1251Field(doc, "signature");
    h.file.databaseCode = json::int32Field(doc, "databaseCode");
    h.kind = kindBySignature(h.file.signature);
    if (!h.kind) throw FormatError("unknown signature \"" + shown(h.file.signature) + "\"");
    const ElementKind* kind = &h.kind->kind();
    // Records are written in the current layout; under the previous tag they would be read back wrongly.
    if (*kind->previousTag && h.file.versionTag == kind->previousTag)
      throw FormatError("\"versionTag\" " + shown(h.file.versionTag) +
                        " is the tag of the previous layout; the records are written in " + kind->currentTag + "'s");
    return h;
  }
  static Record fromJson(const Header& h, const json::Value& v) { return h.kind->fromJson(v); }
  static void importRecord(const Header& h, const json::Value& v, ArchiveWriter& out) { h.kind->importRecord(v, out); }
  struct Importer {
    explicit Importer(const Header& h) : flat(h.kind->records().layout()), direct(h.kind->records().layout()) {}
    bool operator()(const json::Item& item, ArchiveWriter& out) {
      return flat.usable() ? flat(item, out) : direct(item.text(), out);
    }
    FlatImporter flat;
    DirectImporter direct;
  };
};

// Colour codes and price lists: records of a flat layout after a header of two texts and a count.
struct PlainFormat {
  struct Header {
    // A pointer rather than a reference, so that LoadedRecords can create an empty header before
    // reading the real one.
    const FileType* type = nullptr;
    PlainHeader file;
    // Needs `type` to be set and to have records; loadFile and importFile test for records before
    // they choose this format.
    const PlainRecords& records() const { return *type->records; }
  };

  static Header read(ArchiveReader& in, const FileType& type, std::string_view, const std::string&) {
    return {&type, readPlainHeader(in, *type.records)};
  }
  static const char* listKey(const Header& h) { return h.records().listKey; }
  static const char* itemWord(const Header& h) { return h.records().itemWord; }
  static int32_t count(const Header& h) { return h.file.count; }
  static void skipRecord(ArchiveReader& in, const Header& h) { h.records().codec.skip(in, h.file.previousLayout()); }
  static void copyRecord(ArchiveReader& in, const Header& h, ArchiveWriter& out) {
    h.records().codec.copy(in, h.file.previousLayout(), out);
  }
  static const RecordCodec& codec(const Header& h) { return h.records().codec; }
  static bool previousLayout(const Header& h) { return h.file.previousLayout(); }
  struct Dumper : FlatDumper {
    Dumper(const Header& h, int depth) : FlatDumper(h.records().codec.layout(), h.file.previousLayout(), depth) {}
  };
  static void writeHeader(ArchiveWriter& out, const Header& h, int32_t count) {
    writePlainHeader(out, h.file.versionTag, h.file.name, count);
  }
  static std::string note(const Header& h, const std::string& fileName) {
    return conversionNote(fileName, h.file.convertedFrom, h.file.versionTag);
  }
  static std::string summary(const Header& h, int32_t count) {
    return std::string("format: ") + h.type->name + "\n" + versionLine(h.file.versionTag, h.file.convertedFrom) +
           h.records().nameWord + ": " + shown(h.file.name) + "\n" + h.records().listKey + ": " +
           std::to_string(count) + "\n";
  }
  static json::Object members(const Header& h) { return plainHeaderToJson(h.records(), h.type->name, h.file); }
  static Header fromMembers(const FileType& type, const json::Value& doc) {
    return {&type, plainHeaderFromJson(*type.records, doc)};
  }
  static void importRecord(const Header& h, const json::Value& v, ArchiveWriter& out) {
    h.records().codec.importRecord(v, out);
  }
  struct Importer : FlatImporter {
    explicit Importer(const Header& h) : FlatImporter(h.records().codec.layout()) {}
  };
};

// A file of records, checked whole on loading, then walked again for each output.
template <class F>
class LoadedRecords final : public LoadedFile {
 public:
  LoadedRecords(const FileType& type, std::string bytes, const std::string& fileName, bool checkRecords)
      : bytes_(std::move(bytes)), fileName_(fileName) {
    try {
      // Works on the member, because the parameter `bytes` has already been moved from.
      ArchiveReader in(bytes_);
      header_ = F::read(in, type, bytes_, fileName);
      // The end of the header, from which each walk over the records starts.
      first_ = in.position();
    } catch (const ArchiveError& e) {
      throw FormatError(e.message(fileName));
    }
    // Skipping every record shows that all of them can be read, so a damaged file fails here.
    // Without this check the error comes from save or writeDump, when some pieces may already have
    // reached the sink.
    if (checkRecords) forEach([&](ArchiveReader& in) { F::skipRecord(in, header_); });
  }

  std::string note() const override { return F::note(header_, fileName_); }
  std::string summary() const override { return F::summary(header_, count()); }
  void save(const ByteSink& sink) const override {
    const RecordCodec& codec = F::codec(header_);
    if (!F::previousLayout(header_)) return saveAsRead(sink, codec);
    PieceWriter w(sink);
    F::writeHeader(w.out(), header_, count());
    forEach([&](ArchiveReader& in) {
      F::copyRecord(in, header_, w.out());
      w.maybeFlush();
    });
    w.flush();
  }
  void writeDump(const ByteSink& sink) const override {
    DumpWriter w(sink, F::members(header_), F::listKey(header_));
    typename F::Dumper dump(header_, DumpWriter::kItemDepth);
    forEach([&](ArchiveReader& in) { w.item([&](std::string& out) { dump(in, out); }); });
    w.finish();
  }

 private:
  int32_t count() const { return std::max<int32_t>(F::count(header_), 0); }
  // save's output where writing a record back gives the bytes it was read from: runs of records go out as
  // they stand in the file, cut into the same pieces as the walk that writes each value would cut them.
  // A record in another spelling (a long form of a length, 16-bit characters) or with a negative count is
  // written value by value.
  void saveAsRead(const ByteSink& sink, const RecordCodec& codec) const {
    ArchiveWriter written;  // the header, and records written value by value, before `in`'s run
    F::writeHeader(written, header_, count());
    const std::string_view records = std::string_view(bytes_).substr(first_);
    ArchiveReader in(records);
    size_t run = 0;  // where the run of records as read begins
    auto pending = [&] { return written.bytes().size() + (in.position() - run); };
    auto flush = [&] {
      const std::string_view asRead = records.substr(run, in.position() - run);
      if (written.bytes().empty()) {
        sink(asRead);
      } else {
        written.append(asRead);
        sink(written.bytes());
        written.clear();
      }
      run = in.position();
    };
    // A flat layout's fields, true for an integer (none for another layout): stepped over with no call
    // through the codec, which a file of a million short records feels.
    std::vector<uint8_t> flat;
    for (const Node& n : codec.layout()) flat.push_back(n.kind == Node::Kind::Int);
    for (const Node& n : codec.layout())
      if (n.kind != Node::Kind::Int && n.kind != Node::Kind::Text) flat.clear();
    const bool counts = hasCounts(codec.layout());
    try {
      for (int32_t i = 0; i < count(); ++i) {
        const size_t start = in.position();
        const size_t respelled = in.respelled();
        bool negative = false;
        if (!flat.empty()) {
          in.skipFields(flat);
        } else if (!counts) {
          codec.skip(in, false);
        } else {
          ArchiveSource src(in);
          NegativeCountSink check;
          walk(codec.layout(), src, check);
          negative = check.negative();
        }
        if (negative || in.respelled() != respelled) {
          written.append(records.substr(run, start - run));
          ArchiveReader again(records.substr(start));
          codec.copy(again, false, written);
          run = in.position();
        }
        if (pending() >= kPiece) flush();
      }
    } catch (const ArchiveError& e) {
      throw FormatError(e.message(fileName_));
    }
    if (pending()) flush();
  }
  // `fn(in)` takes one record from `in`, for each record.
  template <class Fn>
  void forEach(Fn&& fn) const {
    // The count is not trusted: records are read until it is reached or the bytes run out.
    ArchiveReader in(std::string_view(bytes_).substr(first_));
    try {
      for (int32_t i = 0; i < count(); ++i) fn(in);
    } catch (const ArchiveError& e) {
      throw FormatError(e.message(fileName_));
    }
  }

  std::string bytes_;
  std::string fileName_;
  typename F::Header header_;
  size_t first_ = 0;
};

// With no records to walk, the file is held parsed, and each output is made whole and given to the
// sink in one call.
class LoadedVersionInfo final : public LoadedFile {
 public:
  explicit LoadedVersionInfo(VersionInfo info) : info_(std::move(info)) {}
  std::string note() const override { return {}; }
  std::string summary() const override {
    return "format: infover\nversion number: " + std::to_string(info_.versionNumber) +
           "\nupdate size: " + shown(info_.updateSize) + "\n";
  }
  void save(const ByteSink& sink) const override { sink(serializeVersionInfo(info_)); }
  void writeDump(const ByteSink& sink) const override { sink(json::write(versionInfoToJson(info_))); }

 private:
  VersionInfo info_;
};

// The lists of every type's dump.
const std::vector<std::string_view>& listKeys() {
  static const std::vector<std::string_view> keys = [] {
    // The databases' key is added by hand because they have no PlainRecords to take it from. The
    // keys of all types are needed together, since an outline is read before the document's format
    // is known.
    std::vector<std::string_view> k{DanFormat::kListKey};
    for (const FileType& t : fileTypes())
      if (t.records) k.push_back(t.records->listKey);
    return k;
  }();
  return keys;
}

// The members of the outline, with the list standing in as an empty array, for the header's checks.
json::Value membersOf(const json::Outline& o) {
  json::Object members = o.members;
  // The array is empty however long the list is: the header's checks see that the key exists, and
  // the items themselves are read later.
  if (o.hasList) members.emplace_back(o.listKey, json::Array{});
  return json::Value(std::move(members));
}

// An import's records, made as the outline is read for the file type that the members before the list
// name. The import writes them when that is the type it writes and every item went in directly; else it
// reads the list again.
constexpr size_t kMadePiece = 1 << 20;

struct MadeRecords {
  FileFormat format{};
  const void* madeFor = nullptr;  // the kind, or the file type, whose layout wrote them
  // In pieces of about kMadePiece bytes: one growing buffer would be moved to fresh pages at each growth.
  std::vector<std::string> pieces;
  ArchiveWriter out;  // the last piece
  size_t held = 0;    // in pieces
  size_t count = 0;
  size_t textBytes = 0;  // the items' JSON, which bounds what is held
  bool valid = true;
};

json::ItemTextSink startMaking(const json::Object& members, std::string_view listKey,
                               std::shared_ptr<MadeRecords>& made) {
  const json::Value* format = nullptr;
  const json::Value* signature = nullptr;
  for (const auto& [key, value] : members) {
    if (key == "format") format = &value;
    if (key == "signature") signature = &value;
  }
  if (!format || !format->isString()) return {};
  const auto named = formatFromName(format->str());
  if (!named) return {};
  const FileType& type = fileType(*named);
  auto m = std::make_shared<MadeRecords>();
  m->format = *named;
  std::function<bool(const json::Item&, ArchiveWriter&)> importer;
  if (type.records) {
    if (listKey != type.records->listKey) return {};
    m->madeFor = &type;
    importer = [i = std::make_shared<PlainFormat::Importer>(PlainFormat::Header{&type, {}})](
                   const json::Item& item, ArchiveWriter& out) { return (*i)(item, out); };
  } else if (*named == FileFormat::Dan && listKey == DanFormat::kListKey && signature && signature->isString()) {
    const auto bytes = utf8ToCp1251(signature->str());
    const KindHandler* kind = bytes ? kindBySignature(*bytes) : nullptr;
    if (!kind) return {};
    m->madeFor = kind;
    DanFormat::Header h;
    h.kind = kind;
    importer = [i = std::make_shared<DanFormat::Importer>(h)](const json::Item& item, ArchiveWriter& out) {
      return (*i)(item, out);
    };
  } else {
    return {};
  }
  made = m;
  return [m, importer](const json::Item& item, size_t) {
    if (!m->valid) return;
    try {
      m->textBytes += item.text().size();
      // Past half the JSON (lists of small integers), holding them would cost more than reading again.
      if (importer(item, m->out) && m->held + m->out.bytes().size() <= m->textBytes / 2 + kPiece) {
        ++m->count;
        if (m->out.bytes().size() >= kMadePiece) {
          m->held += m->out.bytes().size();
          m->pieces.push_back(m->out.take());
          m->out.clear();
          m->out.reserve(kMadePiece + kPiece);
        }
        return;
      }
    } catch (...) {
      // Whatever failed here, the second pass meets it in its own words.
    }
    m->valid = false;
    m->pieces = {};
    m->out = ArchiveWriter();
  };
}

// The records made for this import, or nullptr.
const MadeRecords* madeRecords(const json::Outline& outline, FileFormat format, const void* madeFor) {
  const auto* m = static_cast<const MadeRecords*>(outline.madeOfItems.get());
  return m && m->valid && m->format == format && m->madeFor == madeFor && m->count == outline.listSize ? m : nullptr;
}

const void* madeFor(const DanFormat::Header& h) { return h.kind; }
const void* madeFor(const PlainFormat::Header& h) { return h.type; }

template <class F>
void importRecords(json::TextSource& source, const json::Outline& outline, const FileType& type, FileFormat format,
                   const ByteSink& sink) {
  const typename F::Header h = F::fromMembers(type, membersOf(outline));
  const char* listKey = F::listKey(h);
  if (!outline.hasList || outline.listKey != listKey) throw json::Error(json::Error::Reason::NotArray, listKey);
  if (outline.listSize > static_cast<size_t>(INT32_MAX)) throw json::Error(json::Error::Reason::TooMany, listKey);
  PieceWriter w(sink);
  F::writeHeader(w.out(), h, static_cast<int32_t>(outline.listSize));
  if (const MadeRecords* made = madeRecords(outline, format, madeFor(h))) {
    w.flush();
    for (const std::string& piece : made->pieces) sink(piece);
    if (!made->out.bytes().empty()) sink(made->out.bytes());
    return;
  }
  size_t written = 0;
  typename F::Importer direct(h);
  json::readItemTexts(source, listKeys(), [&](const json::Item& item, size_t i) {
    if (!direct(item, w.out())) {
      const json::Value v = item.value();  // a fault of its text is the document's, not the item's
      try {
        F::importRecord(h, v, w.out());
      } catch (const json::Error& e) {
        throw e.within(std::string(F::itemWord(h)) + " " + std::to_string(i));
      }
    }
    w.maybeFlush();
    ++written;
  });
  if (written != outline.listSize) throw json::Error("the document changed while it was read");
  w.flush();
}

// A missing member, a value that is not text and the name of another format all end in the same
// error.
void checkFormatMember(const json::Outline& o, FileFormat format) {
  for (const auto& [key, value] : o.members)
    if (key == "format" && value.isString() && value.str() == formatName(format)) return;
  throw FormatError(std::string("the document's \"format\" must be \"") + formatName(format) + "\"");
}

}  // namespace

const KindHandler& databaseKind(std::string_view bytes, const std::string& fileName) {
  const FileKind fk = readingFile(fileName, [&] { return readFileKind(bytes); });
  const KindHandler* h = kindBySignature(fk.signature);
  // An unknown signature is an error here, since without a kind there is no way to tell how long a
  // record is.
  if (!h) throw FormatError(fileName + ": unknown signature \"" + shown(fk.signature) + "\"");
  return *h;
}

std::optional<FileFormat> formatFromPath(const std::string& path) {
  if (const FileType* t = fileTypeOfPath(path)) return t->id;
  return std::nullopt;
}

std::optional<FileIdentity> identifyBytes(std::string_view start, bool whole, const std::string& path) {
  // The first type to accept wins. `recognise` is called without a test for null, so every type in
  // the table has to supply it.
  for (const FileType& t : fileTypes())
    if (auto id = t.recognise(start, whole, path)) return id;
  return std::nullopt;
}

std::optional<FileIdentity> identifyFile(const std::string& path) {
  std::string start;
  bool whole = false;
  // Headers and the first price-list items are well inside this.
  if (!readFileStart(path, size_t(1) << 16, start, whole)) return std::nullopt;
  return identifyBytes(start, whole, path);
}

std::optional<FileFormat> formatFromName(std::string_view name) {
  if (const FileType* t = fileTypeNamed(name)) return t->id;
  return std::nullopt;
}

const char* formatName(FileFormat f) { return fileType(f).name; }

std::string LoadedFile::saved() const {
  std::string out;
  // Gathers the pieces in order, so the complete file is in memory at the end.
  save([&](std::string_view part) { out.append(part); });
  return out;
}

// Parses the text of writeDump instead of building a tree separately, so the two cannot differ in
// content. The text and the tree are in memory together for a moment.
json::Value LoadedFile::dump() const {
  std::string text;
  writeDump([&](std::string_view part) { text.append(part); });
  return json::parse(text);
}

std::unique_ptr<LoadedFile> loadFile(std::string bytes, FileFormat format, const std::string& fileName,
                                     bool checkRecords) {
  // Refers to an entry of the static table, so a loaded file can keep a pointer to it.
  const FileType& type = fileType(format);
  if (type.records) return std::make_unique<LoadedRecords<PlainFormat>>(type, std::move(bytes), fileName, checkRecords);
  if (format == FileFormat::Dan)
    return std::make_unique<LoadedRecords<DanFormat>>(type, std::move(bytes), fileName, checkRecords);
  // What remains is the version file. It is parsed completely at once, so checkRecords makes no
  // difference to it.
  try {
    return std::make_unique<LoadedVersionInfo>(parseVersionInfo(bytes));
  } catch (const ArchiveError& e) {
    throw FormatError(e.message(fileName));
  }
}

json::Outline readOutline(json::TextSource& source) {
  std::shared_ptr<MadeRecords> made;
  json::Outline o = json::readOutline(source, listKeys(), [&](const json::Object& members, std::string_view key) {
    return startMaking(members, key, made);
  });
  if (made && made->valid && made->count == o.listSize) o.madeOfItems = std::move(made);
  return o;
}

std::optional<FileFormat> declaredFormat(const json::Outline& outline) {
  // The first "format" that is text decides. An unknown name gives nothing, the same as a document
  // without the member.
  for (const auto& [key, value] : outline.members)
    if (key == "format" && value.isString()) return formatFromName(value.str());
  return std::nullopt;
}

void importFile(json::TextSource& source, FileFormat format, const ByteSink& sink) {
  // Goes over the source once here and again for the items; a caller that already has the outline
  // can pass it to the other overload and save the first pass.
  importFile(source, readOutline(source), format, sink);
}

void importFile(json::TextSource& source, const json::Outline& outline, FileFormat format, const ByteSink& sink) {
  checkFormatMember(outline, format);
  const FileType& type = fileType(format);
  if (type.records) return importRecords<PlainFormat>(source, outline, type, format, sink);
  if (format == FileFormat::Dan) return importRecords<DanFormat>(source, outline, type, format, sink);
  // Its members are all it has: a list is an unknown key.
  sink(serializeVersionInfo(versionInfoFromJson(membersOf(outline))));
}

std::string importFile(std::string_view jsonText, FileFormat format) {
  json::StringSource source(jsonText);
  std::string out;
  importFile(source, format, [&](std::string_view part) { out.append(part); });
  return out;
}

}  // namespace quillon
