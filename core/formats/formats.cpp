#include "formats/formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>

#include "formats/version_file.h"
#include "archive/archive.h"
#include "archive/codec.h"
#include "formats/code_file.h"
#include "formats/database_file.h"
#include "kinds/kinds.h"
#include "json/fields.h"
#include "formats/price_file.h"
#include "archive/file_io.h"
#include "ui/file_messages.h"

namespace quillon {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A text of the file, for the summary.
std::string shown(const std::string& cp1251) { return printable(cp1251ToUtf8(cp1251)); }

// The stderr note and the summary's version line of a file that may have been converted on loading.
std::string conversionNote(const std::string& fileName, const std::string& from, const std::string& to) {
  return from.empty() ? std::string() : "note: " + fileName + " converted from " + from + " to " + to;
}

std::string versionLine(const std::string& tag, const std::string& from) {
  return "version: " + shown(tag) + (from.empty() ? "" : " (converted from " + shown(from) + ")") + "\n";
}

constexpr size_t kPiece = 1 << 16;

// Output handed to a sink in pieces of about kPiece bytes.
class PieceWriter {
 public:
  explicit PieceWriter(const ByteSink& sink) : sink_(sink) {}
  ArchiveWriter& out() { return out_; }
  void maybeFlush() {
    if (out_.bytes().size() >= kPiece) flush();
  }
  void flush() {
    if (!out_.bytes().empty()) sink_(out_.bytes());
    out_.clear();
  }

 private:
  const ByteSink& sink_;
  ArchiveWriter out_;
};

// The JSON counterpart: members as the dump writes them, then the records one by one.
class DumpWriter {
 public:
  DumpWriter(const ByteSink& sink, const json::Object& members, const char* listKey) : sink_(sink), listKey_(listKey) {
    out_ = "{\n";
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
    out_ += first_ ? "[\n    " : ",\n    ";
    first_ = false;
    write(out_);
    if (out_.size() >= kPiece) {
      sink_(out_);
      out_.clear();
    }
  }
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

// Writes a record of Windows-1251 texts and 32-bit integers, in the order of its members' `keys`, straight
// from an item that is one as the tree path would take it: `integers` marks the integers' keys. False, with
// nothing written, for any other item, which the tree path then reads or refuses.
template <size_t N>
class FlatImporter {
 public:
  FlatImporter(const char* const (&keys)[N], uint64_t integers) : integers_(integers) {
    for (size_t i = 0; i < N; ++i) keys_[i] = keys[i];
  }
  bool operator()(const json::Item& item, ArchiveWriter& out) {
    if (!item.flat(keys_, members_)) return false;
    texts_.clear();
    for (size_t i = 0; i < N; ++i) {
      const json::FlatMember& m = members_[i];
      if (m.isInt != (integers_ >> i & 1)) return false;
      const bool taken =
          m.isInt ? m.integer >= INT32_MIN && m.integer <= INT32_MAX : appendUtf8AsCp1251(texts_, m.text);
      if (!taken) return false;
      ends_[i] = texts_.size();
    }
    size_t start = 0;
    for (size_t i = 0; i < N; ++i) {
      if (integers_ >> i & 1) {
        out.writeInt(static_cast<int32_t>(members_[i].integer));
      } else {
        out.writeString(std::string_view(texts_).substr(start, ends_[i] - start));
        start = ends_[i];
      }
    }
    return true;
  }

 private:
  std::array<std::string_view, N> keys_;
  std::array<json::FlatMember, N> members_;
  std::array<size_t, N> ends_{};
  std::string texts_;  // the texts converted, one after another
  uint64_t integers_;
};

// The three formats of records after a header, each described once for the generic walkers below.
struct DanFormat {
  struct Header {
    const KindHandler* kind = nullptr;
    DatabaseHeader file;
  };
  using Record = Element;
  static constexpr const char* kListKey = "elements";
  static constexpr const char* kItemWord = "element";

  static Header read(ArchiveReader& in, std::string_view bytes, const std::string& fileName) {
    const KindHandler& h = databaseKind(bytes, fileName);
    return {&h, readDatabaseHeader(in, h)};
  }
  static int32_t count(const Header& h) { return h.file.elementCount; }
  static Record readRecord(ArchiveReader& in, const Header& h) { return h.kind->read(in, h.file.previousLayout()); }
  static void skipRecord(ArchiveReader& in, const Header& h) { h.kind->skip(in, h.file.previousLayout()); }
  static void copyRecord(ArchiveReader& in, const Header& h, ArchiveWriter& out) {
    h.kind->copy(in, h.file.previousLayout(), out);
  }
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
  static Header fromMembers(const json::Value& doc) {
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
  // Every element goes through the tree.
  struct Importer {
    explicit Importer(const Header&) {}
    bool operator()(const json::Item&, ArchiveWriter&) { return false; }
  };
};

struct CodFormat {
  using Header = CodeHeader;
  static constexpr const char* kListKey = "entries";
  static constexpr const char* kItemWord = "entry";

  static Header read(ArchiveReader& in, std::string_view, const std::string&) { return readCodeHeader(in); }
  static int32_t count(const Header& h) { return h.count; }
  static void skipRecord(ArchiveReader& in, const Header& h) { skipCodeEntry(in, !h.convertedFrom.empty()); }
  static void copyRecord(ArchiveReader& in, const Header& h, ArchiveWriter& out) {
    copyCodeEntry(in, !h.convertedFrom.empty(), out);
  }
  class Dumper {
   public:
    Dumper(const Header& h, int depth) : previous_(!h.convertedFrom.empty()), text_(kCodeEntryKeys, depth) {}
    void operator()(ArchiveReader& in, std::string& out) { dumpCodeEntry(in, previous_, text_, out); }

   private:
    bool previous_;
    json::FlatObjectText text_;
  };
  static void writeHeader(ArchiveWriter& out, const Header& h, int32_t count) {
    writeCodeHeader(out, h.versionTag, h.familySignature, count);
  }
  static std::string note(const Header& h, const std::string& fileName) {
    return conversionNote(fileName, h.convertedFrom, h.versionTag);
  }
  static std::string summary(const Header& h, int32_t count) {
    return "format: cod\n" + versionLine(h.versionTag, h.convertedFrom) + "family: " + shown(h.familySignature) +
           "\nentries: " + std::to_string(count) + "\n";
  }
  static json::Object members(const Header& h) { return codeHeaderToJson(h); }
  static Header fromMembers(const json::Value& doc) { return codeHeaderFromJson(doc); }
  static void importRecord(const Header&, const json::Value& v, ArchiveWriter& out) {
    writeCodeEntry(out, codeEntryFromJson(v));
  }
  struct Importer : FlatImporter<9> {
    explicit Importer(const Header&) : FlatImporter(kCodeEntryKeys, 1 << 7) {}
  };
};

struct PlFormat {
  using Header = PriceHeader;
  static constexpr const char* kListKey = "items";
  static constexpr const char* kItemWord = "item";

  static Header read(ArchiveReader& in, std::string_view, const std::string&) { return readPriceHeader(in); }
  static int32_t count(const Header& h) { return h.count; }
  static void skipRecord(ArchiveReader& in, const Header&) { skipPriceItem(in); }
  static void copyRecord(ArchiveReader& in, const Header&, ArchiveWriter& out) { copyPriceItem(in, out); }
  class Dumper {
   public:
    Dumper(const Header&, int depth) : text_(kPriceItemKeys, depth) {}
    void operator()(ArchiveReader& in, std::string& out) { dumpPriceItem(in, text_, out); }

   private:
    json::FlatObjectText text_;
  };
  static void writeHeader(ArchiveWriter& out, const Header& h, int32_t count) {
    writePriceHeader(out, h.versionTag, h.specification, count);
  }
  static std::string note(const Header&, const std::string&) { return {}; }
  static std::string summary(const Header& h, int32_t count) {
    return "format: pl\nversion: " + shown(h.versionTag) + "\nspecification: " + shown(h.specification) +
           "\nitems: " + std::to_string(count) + "\n";
  }
  static json::Object members(const Header& h) { return priceHeaderToJson(h); }
  static Header fromMembers(const json::Value& doc) { return priceHeaderFromJson(doc); }
  static void importRecord(const Header&, const json::Value& v, ArchiveWriter& out) {
    writePriceItem(out, priceItemFromJson(v));
  }
  struct Importer : FlatImporter<4> {
    explicit Importer(const Header&) : FlatImporter(kPriceItemKeys, 1 << 3) {}
  };
};

// A file of records, checked whole on loading, then walked again for each output.
template <class F>
class LoadedRecords final : public LoadedFile {
 public:
  LoadedRecords(std::string bytes, const std::string& fileName, bool checkRecords)
      : bytes_(std::move(bytes)), fileName_(fileName) {
    try {
      ArchiveReader in(bytes_);
      header_ = F::read(in, bytes_, fileName);
      first_ = in.position();
    } catch (const ArchiveError& e) {
      throw FormatError(e.message(fileName));
    }
    if (checkRecords) forEach([&](ArchiveReader& in) { F::skipRecord(in, header_); });
  }

  std::string note() const override { return F::note(header_, fileName_); }
  std::string summary() const override { return F::summary(header_, count()); }
  void save(const ByteSink& sink) const override {
    PieceWriter w(sink);
    F::writeHeader(w.out(), header_, count());
    forEach([&](ArchiveReader& in) {
      F::copyRecord(in, header_, w.out());
      w.maybeFlush();
    });
    w.flush();
  }
  void writeDump(const ByteSink& sink) const override {
    DumpWriter w(sink, F::members(header_), F::kListKey);
    typename F::Dumper dump(header_, DumpWriter::kItemDepth);
    forEach([&](ArchiveReader& in) { w.item([&](std::string& out) { dump(in, out); }); });
    w.finish();
  }

 private:
  int32_t count() const { return std::max<int32_t>(F::count(header_), 0); }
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

constexpr std::string_view kListKeys[] = {DanFormat::kListKey, CodFormat::kListKey, PlFormat::kListKey};

// The members of the outline, with the list standing in as an empty array, for the header's checks.
json::Value membersOf(const json::Outline& o) {
  json::Object members = o.members;
  if (o.hasList) members.emplace_back(o.listKey, json::Array{});
  return json::Value(std::move(members));
}

template <class F>
void importRecords(json::TextSource& source, const json::Outline& outline, const ByteSink& sink) {
  const typename F::Header h = F::fromMembers(membersOf(outline));
  if (!outline.hasList || outline.listKey != F::kListKey)
    throw json::Error(std::string("\"") + F::kListKey + "\" must be an array");
  if (outline.listSize > static_cast<size_t>(INT32_MAX)) throw json::Error(std::string("too many ") + F::kListKey);
  PieceWriter w(sink);
  F::writeHeader(w.out(), h, static_cast<int32_t>(outline.listSize));
  size_t written = 0;
  typename F::Importer direct(h);
  json::readItemTexts(source, kListKeys, [&](const json::Item& item, size_t i) {
    if (!direct(item, w.out())) {
      const json::Value v = item.value();  // a fault of its text is the document's, not the item's
      try {
        F::importRecord(h, v, w.out());
      } catch (const json::Error& e) {
        throw json::Error(std::string(F::kItemWord) + " " + std::to_string(i) + ": " + e.what());
      }
    }
    w.maybeFlush();
    ++written;
  });
  if (written != outline.listSize) throw json::Error("the document changed while it was read");
  w.flush();
}

void checkFormatMember(const json::Outline& o, FileFormat format) {
  for (const auto& [key, value] : o.members)
    if (key == "format" && value.isString() && value.str() == formatName(format)) return;
  throw FormatError(std::string("the document's \"format\" must be \"") + formatName(format) + "\"");
}

}  // namespace

const KindHandler& databaseKind(std::string_view bytes, const std::string& fileName) {
  const FileKind fk = readingFile(fileName, [&] { return readFileKind(bytes); });
  const KindHandler* h = kindBySignature(fk.signature);
  if (!h) throw FormatError(fileName + ": unknown signature \"" + shown(fk.signature) + "\"");
  return *h;
}

std::optional<FileFormat> formatFromPath(const std::string& path) {
  const std::filesystem::path p(path);
  if (lower(p.filename().string()) == "infover.dan") return FileFormat::InfoVer;
  const std::string ext = lower(p.extension().string());
  if (ext == ".dan") return FileFormat::Dan;
  if (ext == ".cod") return FileFormat::Cod;
  if (ext == ".pl") return FileFormat::Pl;
  return std::nullopt;
}

namespace {

// A file that begins with two texts and a count, as databases, colour codes and price lists do.
std::optional<FileIdentity> archiveIdentity(std::string_view start, bool whole) {
  try {
    ArchiveReader in(start);
    const CodeHeader h = readCodeHeader(in);
    if (binaryText(h.versionTag) || binaryText(h.familySignature)) return std::nullopt;
    if (kindBySignature(h.familySignature)) return FileIdentity{FileFormat::Dan, h.familySignature};
    if (h.versionTag == kCodeCurrentTag || !h.convertedFrom.empty() ||
        h.familySignature.rfind("SPECIFIC_CODE_", 0) == 0)
      return FileIdentity{FileFormat::Cod, h.familySignature};
    // A price list has nothing to name it: its items must read as items, to the end when all is here.
    if (h.count < 0) return std::nullopt;
    try {
      for (int32_t i = 0; i < h.count; ++i) {
        const PriceItem item = readPriceItem(in);
        if (binaryText(item.elementName) || binaryText(item.price) || binaryText(item.standard)) return std::nullopt;
      }
    } catch (const ArchiveError&) {
      if (whole) return std::nullopt;
      return FileIdentity{FileFormat::Pl, {}};  // the rest lies beyond what was read
    }
    if (!whole || in.remaining() == 0) return FileIdentity{FileFormat::Pl, {}};
  } catch (const ArchiveError&) {
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileIdentity> identifyBytes(std::string_view start, bool whole, const std::string& path) {
  if (auto id = archiveIdentity(start, whole)) return id;
  // The version file is a number and a text: only its name tells it from any other few bytes.
  if (whole && formatFromPath(path) == FileFormat::InfoVer) {
    try {
      ArchiveReader in(start);
      in.readInt();
      if (!binaryText(in.readString()) && in.remaining() == 0) return FileIdentity{FileFormat::InfoVer, {}};
    } catch (const ArchiveError&) {
    }
  }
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
  if (name == "dan") return FileFormat::Dan;
  if (name == "cod") return FileFormat::Cod;
  if (name == "pl") return FileFormat::Pl;
  if (name == "infover") return FileFormat::InfoVer;
  return std::nullopt;
}

const char* formatName(FileFormat f) {
  switch (f) {
    case FileFormat::Dan: return "dan";
    case FileFormat::Cod: return "cod";
    case FileFormat::Pl: return "pl";
    case FileFormat::InfoVer: return "infover";
  }
  return "";
}

std::string LoadedFile::saved() const {
  std::string out;
  save([&](std::string_view part) { out.append(part); });
  return out;
}

json::Value LoadedFile::dump() const {
  std::string text;
  writeDump([&](std::string_view part) { text.append(part); });
  return json::parse(text);
}

std::unique_ptr<LoadedFile> loadFile(std::string bytes, FileFormat format, const std::string& fileName,
                                     bool checkRecords) {
  switch (format) {
    case FileFormat::Dan: return std::make_unique<LoadedRecords<DanFormat>>(std::move(bytes), fileName, checkRecords);
    case FileFormat::Cod: return std::make_unique<LoadedRecords<CodFormat>>(std::move(bytes), fileName, checkRecords);
    case FileFormat::Pl: return std::make_unique<LoadedRecords<PlFormat>>(std::move(bytes), fileName, checkRecords);
    case FileFormat::InfoVer:
      try {
        return std::make_unique<LoadedVersionInfo>(parseVersionInfo(bytes));
      } catch (const ArchiveError& e) {
        throw FormatError(e.message(fileName));
      }
  }
  throw FormatError(fileName + ": unknown file type");
}

json::Outline readOutline(json::TextSource& source) { return json::readOutline(source, kListKeys); }

std::optional<FileFormat> declaredFormat(const json::Outline& outline) {
  for (const auto& [key, value] : outline.members)
    if (key == "format" && value.isString()) return formatFromName(value.str());
  return std::nullopt;
}

void importFile(json::TextSource& source, FileFormat format, const ByteSink& sink) {
  importFile(source, readOutline(source), format, sink);
}

void importFile(json::TextSource& source, const json::Outline& outline, FileFormat format, const ByteSink& sink) {
  checkFormatMember(outline, format);
  switch (format) {
    case FileFormat::Dan: return importRecords<DanFormat>(source, outline, sink);
    case FileFormat::Cod: return importRecords<CodFormat>(source, outline, sink);
    case FileFormat::Pl: return importRecords<PlFormat>(source, outline, sink);
    case FileFormat::InfoVer:
      // Its members are all it has: a list is an unknown key.
      return sink(serializeVersionInfo(versionInfoFromJson(membersOf(outline))));
  }
  throw FormatError("unknown file type");
}

std::string importFile(std::string_view jsonText, FileFormat format) {
  json::StringSource source(jsonText);
  std::string out;
  importFile(source, format, [&](std::string_view part) { out.append(part); });
  return out;
}

}  // namespace quillon
