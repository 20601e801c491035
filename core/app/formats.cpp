/*
 * Turns whole files of four formats into JSON and back, and into the bytes their editors would
 * save. loadFile picks a parser by format and wraps the result in a LoadedFile subclass, whose
 * methods render the same held data as a note, a summary, file bytes or a dump. importFile runs
 * the other way, from a parsed JSON document straight to file bytes. For dan files the signature
 * in the data picks the kind handler, which both directions need before they can touch a record.
 * Parse errors that name no file become FormatError here, with the file name put in.
 */
#include "app/formats.h"

#include <algorithm>
#include <filesystem>

#include "app/version_file.h"
#include "archive/archive.h"
#include "archive/codec.h"
#include "colourcode/code_file.h"
#include "pricelist/price_file.h"
#include "database/database_file.h"
#include "database/kind_handler.h"
#include "json/fields.h"

namespace quillon {
namespace {

std::string lower(std::string s) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char from 0x80 up can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The stderr note and the summary's version line of a file that may have been converted on loading.
std::string conversionNote(const std::string& fileName, const std::string& from, const std::string& to) {
  return from.empty() ? std::string() : "note: " + fileName + " converted from " + from + " to " + to;
}

// A text of the file, for the summary.
std::string shown(const std::string& cp1251) { return printable(cp1251ToUtf8(cp1251)); }

// An empty `from` means nothing was converted. Tag B with `from` A gives "version: B (converted
// from A)", without it "version: B".
std::string versionLine(const std::string& tag, const std::string& from) {
  return "version: " + shown(tag) + (from.empty() ? "" : " (converted from " + shown(from) + ")") + "\n";
}

// Owns the loaded database but holds the handler by reference, so the handler must outlive this
// object.
class LoadedDan final : public LoadedFile {
 public:
  LoadedDan(const KindHandler& h, DatabaseFile db, std::string fileName)
      : h_(h), db_(std::move(db)), fileName_(std::move(fileName)) {}

  std::string note() const override {
    return conversionNote(fileName_, db_.convertedFrom, db_.versionTag);
  }
  std::string summary() const override {
    const ElementKind& k = h_.kind();
    return std::string("format: dan\nkind: ") + k.name + " (" + k.signature + ")\n" +
           versionLine(db_.versionTag, db_.convertedFrom) + "database code: " + std::to_string(code()) + "\nelements: " + std::to_string(db_.elements.size()) +
           "\n";
  }
  std::string saved() const override {
    // The tag is the one the database carries after loading, so a converted file is saved under
    // its new tag, not the one in convertedFrom.
    return saveDatabase(db_.versionTag, db_.signature, code(), db_.elements, h_);
  }
  json::Value dump() const override {
    // "elements" must come last: writeDump prints the header first and the elements after it, and
    // both have to give the same text.
    json::Object doc = header();
    json::Array elements;
    elements.reserve(db_.elements.size());
    for (const auto& e : db_.elements) elements.push_back(h_.toJson(e));
    doc.emplace_back("elements", std::move(elements));
    return doc;
  }
  // Lays out by hand what json::write would print for dump(), with header values at depth 1 and
  // elements at depth 2, turning one element at a time into JSON. A change to the indents or
  // separators of json::write has to be repeated here.
  void writeDump(const std::function<void(const std::string&)>& sink) const override {
    std::string out = "{\n";
    for (const auto& [key, value] : header()) {
      out += "  ";
      json::appendString(out, key);
      out += ": ";
      json::append(out, value, 1);
      // A comma is right even after the last header member, since "elements" follows in both
      // branches below.
      out += ",\n";
    }
    out += "  \"elements\": ";
    // An empty list is written as [] on the same line; the loop's form would put a line break
    // between the brackets.
    if (db_.elements.empty()) {
      sink(out + "[]\n}\n");
      return;
    }
    out += "[\n";
    for (size_t i = 0; i < db_.elements.size(); ++i) {
      out += "    ";
      json::append(out, h_.toJson(db_.elements[i]), 2);
      // Of three elements, those at 0 and 1 end in a comma and the one at 2 does not.
      out += i + 1 < db_.elements.size() ? ",\n" : "\n";
      // Past 65536 bytes the text is handed over, so the buffer holds little more than that plus
      // one element. Whatever is left goes out with the closing brackets.
      if (out.size() > (1 << 16)) {
        sink(out);
        out.clear();
      }
    }
    sink(out + "  ]\n}\n");
  }

 private:
  // A file without a database code is treated as having code 0, so the two cases look alike in the
  // summary, the dump and the saved bytes.
  int32_t code() const { return db_.databaseCode.value_or(0); }
  // Shared by dump and writeDump so that both give the same members in the same order. A member
  // added here must also be added to the keys importDan accepts, or its own dumps may no longer
  // import.
  json::Object header() const {
    json::Object doc{{"format", "dan"},
                     {"versionTag", cp1251ToUtf8(db_.versionTag)},
                     {"signature", cp1251ToUtf8(db_.signature)},
                     {"databaseCode", code()}};
    // Present just for converted files, so its absence tells a reader that the tag is the file's
    // own.
    if (!db_.convertedFrom.empty()) doc.emplace_back("convertedFrom", cp1251ToUtf8(db_.convertedFrom));
    return doc;
  }

  const KindHandler& h_;
  DatabaseFile db_;
  std::string fileName_;
};

// There is no conversion for this format, so the note is empty and the file name need not be kept.
class LoadedVersionInfo final : public LoadedFile {
 public:
  explicit LoadedVersionInfo(VersionInfo info) : info_(std::move(info)) {}
  std::string note() const override { return {}; }
  std::string summary() const override {
    return "format: infover\nversion number: " + std::to_string(info_.versionNumber) +
           "\nupdate size: " + shown(info_.updateSize) + "\n";
  }
  std::string saved() const override { return serializeVersionInfo(info_); }
  json::Value dump() const override { return versionInfoToJson(info_); }

 private:
  VersionInfo info_;
};

class LoadedCod final : public LoadedFile {
 public:
  LoadedCod(CodeFile f, std::string fileName) : f_(std::move(f)), fileName_(std::move(fileName)) {}
  std::string note() const override {
    return conversionNote(fileName_, f_.convertedFrom, f_.versionTag);
  }
  std::string summary() const override {
    return "format: cod\n" + versionLine(f_.versionTag, f_.convertedFrom) + "family: " + shown(f_.familySignature) + "\nentries: " + std::to_string(f_.entries.size()) +
           "\n";
  }
  // convertedFrom is not passed on: it serves the note and the summary, while the bytes carry the
  // current tag.
  std::string saved() const override { return saveCodeFile(f_.versionTag, f_.familySignature, f_.entries); }
  json::Value dump() const override { return codeFileToJson(f_); }

 private:
  CodeFile f_;
  std::string fileName_;
};

class LoadedPrice final : public LoadedFile {
 public:
  explicit LoadedPrice(PriceFile f) : f_(std::move(f)) {}
  std::string note() const override { return {}; }
  std::string summary() const override {
    return "format: pl\nversion: " + shown(f_.versionTag) + "\nspecification: " + shown(f_.specification) +
           "\nitems: " + std::to_string(f_.items.size()) + "\n";
  }
  std::string saved() const override { return savePriceFile(f_.versionTag, f_.specification, f_.items); }
  json::Value dump() const override { return priceFileToJson(f_); }

 private:
  PriceFile f_;
};

std::unique_ptr<LoadedFile> loadDan(std::string_view bytes, const std::string& fileName) {
  FileKind fk;
  try {
    // The signature has to be read ahead of the full load, because loadDatabase needs the handler
    // that it selects.
    fk = readFileKind(bytes);
  } catch (const ArchiveError& e) {
    throw FormatError(e.message(fileName));
  }
  const ElementKind* kind = kindBySignature(fk.signature);
  if (!kind) throw FormatError(fileName + ": unknown signature \"" + cp1251ToUtf8(fk.signature) + "\"");
  // A kind can be declared and still have no handler; that gets its own message, apart from an
  // unknown signature.
  const KindHandler* h = kindHandler(kind->index);
  if (!h) throw FormatError(fileName + ": element kind " + kind->name + " (" + kind->signature + ") is not supported yet");
  LoadResult r = loadDatabase(bytes, *h);
  // loadDatabase returns this error in its result instead of throwing, so it must be tested before
  // r.db is used.
  if (r.error) throw FormatError(r.error->message(fileName));
  return std::make_unique<LoadedDan>(*h, std::move(r.db), fileName);
}

// Resolves the signature to a handler before reading any element, since the handler does the
// reading. A kind with an empty previousTag skips the check on the tag.
std::string importDan(const json::Value& doc) {
  // "convertedFrom" is allowed because a dump of a converted file has it, but its value is not
  // used: the elements in such a dump are already converted.
  json::onlyKeys(doc, {"format", "versionTag", "signature", "databaseCode", "convertedFrom", "elements"});
  const std::string tag = json::cp1251Field(doc, "versionTag");
  const std::string signature = json::cp1251Field(doc, "signature");
  const int32_t code = json::int32Field(doc, "databaseCode");
  const ElementKind* kind = kindBySignature(signature);
  if (!kind) throw FormatError("unknown signature \"" + cp1251ToUtf8(signature) + "\"");
  const KindHandler* h = kindHandler(kind->index);
  if (!h) throw FormatError(std::string("element kind ") + kind->name + " is not supported yet");
  // Records are written in the current layout; under the previous tag they would be read back wrongly.
  if (*kind->previousTag && tag == kind->previousTag)
    throw FormatError("\"versionTag\" " + cp1251ToUtf8(tag) + " is the tag of the previous layout; the records are written in " +
                      kind->currentTag + "'s");
  const json::Array& elements = json::arrayField(doc, "elements");
  std::vector<Element> list;
  list.reserve(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    try {
      list.push_back(h->fromJson(elements[i]));
    } catch (const json::Error& e) {
      // The index counts from zero, so a fault in the third element reads "element 2: ...".
      throw json::Error("element " + std::to_string(i) + ": " + e.what());
    }
  }
  return saveDatabase(tag, signature, code, list, *h);
}

}  // namespace

std::optional<FileFormat> formatFromPath(const std::string& path) {
  const std::filesystem::path p(path);
  // Must come before the extension test, as this name also ends in ".dan". "data/INFOVER.DAN"
  // gives InfoVer, "walls.DAN" gives Dan and "notes.txt" gives nothing.
  if (lower(p.filename().string()) == "infover.dan") return FileFormat::InfoVer;
  const std::string ext = lower(p.extension().string());
  if (ext == ".dan") return FileFormat::Dan;
  if (ext == ".cod") return FileFormat::Cod;
  if (ext == ".pl") return FileFormat::Pl;
  return std::nullopt;
}

// Matches exact lower case, unlike formatFromPath. The names must stay the same as those
// formatName returns.
std::optional<FileFormat> formatFromName(std::string_view name) {
  if (name == "dan") return FileFormat::Dan;
  if (name == "cod") return FileFormat::Cod;
  if (name == "pl") return FileFormat::Pl;
  if (name == "infover") return FileFormat::InfoVer;
  return std::nullopt;
}

// importFile compares a document's "format" with these names, so changing one would make existing
// dumps of that format refused.
const char* formatName(FileFormat f) {
  switch (f) {
    case FileFormat::Dan: return "dan";
    case FileFormat::Cod: return "cod";
    case FileFormat::Pl: return "pl";
    case FileFormat::InfoVer: return "infover";
  }
  // Reached just for a value outside the enumerators, as the four cases above return.
  return "";
}

std::string printable(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  auto escape = [&](char kind, unsigned v, int digits) {
    out += '\\';
    out += kind;
    for (int d = digits - 1; d >= 0; --d) out += hex[(v >> (4 * d)) & 15];
  };
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c == '\t') out += "\\t";
      else if (c < 0x20 || c == 0x7F) escape('u', c, 4);
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed sequence passes, but for the C1 controls (U+0080 to U+009F).
    const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? (c <= 0xEF ? 3 : 0) : c >= 0xC2 ? 2 : 0;
    // n is 0 for a byte that cannot start a sequence: 0x80 to 0xC1, and 0xF5 and up. The length
    // test comes first so that the loop below never reads past the end.
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    // Just the first byte is escaped and the scan resumes at the next one, so the bytes E2 41 give
    // \xe2A and the letter survives.
    if (!ok) {
      escape('x', c, 2);
      ++i;
      continue;
    }
    if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) escape('u', static_cast<unsigned char>(s[i + 1]), 4);
    else out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

// The default passes the whole text in a single piece; a format whose files grow large overrides
// it, as LoadedDan does.
void LoadedFile::writeDump(const std::function<void(const std::string&)>& sink) const { sink(json::write(dump())); }

std::unique_ptr<LoadedFile> loadFile(std::string_view bytes, FileFormat format, const std::string& fileName) {
  switch (format) {
    case FileFormat::Dan: return loadDan(bytes, fileName);
    case FileFormat::InfoVer:
      try {
        return std::make_unique<LoadedVersionInfo>(parseVersionInfo(bytes));
      } catch (const ArchiveError& e) {
        throw FormatError(e.message(fileName));
      }
    case FileFormat::Cod: {
      // This loader and the price one return their error in the result, while parseVersionInfo
      // throws; callers see FormatError either way.
      CodeLoad r = loadCodeFile(bytes);
      if (r.error) throw FormatError(r.error->message(fileName));
      return std::make_unique<LoadedCod>(std::move(r.file), fileName);
    }
    case FileFormat::Pl: {
      PriceLoad r = loadPriceFile(bytes);
      if (r.error) throw FormatError(r.error->message(fileName));
      return std::make_unique<LoadedPrice>(std::move(r.file));
    }
  }
  throw FormatError(fileName + ": unknown file type");
}

std::string importFile(const json::Value& doc, FileFormat format) {
  // Tested first because the lookup of "format" below needs an object.
  if (!doc.isObject()) throw json::Error("the document must be an object");
  const json::Value* f = doc.find("format");
  // The document must name the format the caller asked for: a "cod" dump is refused when a "pl"
  // file is to be written.
  if (!f || !f->isString() || f->str() != formatName(format))
    throw FormatError(std::string("the document's \"format\" must be \"") + formatName(format) + "\"");
  switch (format) {
    case FileFormat::Dan: return importDan(doc);
    case FileFormat::InfoVer: return serializeVersionInfo(versionInfoFromJson(doc));
    case FileFormat::Cod: return codeFileFromJson(doc);
    case FileFormat::Pl: return priceFileFromJson(doc);
  }
  throw FormatError("unknown file type");
}

}  // namespace quillon
