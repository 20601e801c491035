/*
 * Converts colour-code files between archive bytes, a CodeFile in memory and a JSON document.
 * loadCodeFile reads two layouts, told apart by the version tag, while saveCodeFile writes the one
 * with a group in each entry. codeFileFromJson checks the document and goes through saveCodeFile,
 * so it yields file bytes rather than a CodeFile.
 */
#include "colourcode/code_file.h"

#include "archive/codec.h"
#include "json/fields.h"

namespace quillon {
namespace {

// Position i must name the member that textField returns for i; the JSON loops pair the two. It is
// also the order of the strings in the file, so reordering would change the format.
constexpr const char* kTextFields[] = {"typeName", "band1", "band2", "band3", "reserved1", "reserved2", "reserved3"};

// The pointer type follows from `e`, so the one template serves const entries when writing and
// mutable ones when reading.
template <class E>
auto& textField(E& e, int i) {
  decltype(&e.typeName) fields[] = {&e.typeName, &e.band1,     &e.band2,    &e.band3,
                                    &e.reserved1, &e.reserved2, &e.reserved3};
  return *fields[i];
}

}  // namespace

// A read error is returned in r.error beside the entries completed before it; the half-read entry
// is dropped, as push_back comes last.
CodeLoad loadCodeFile(std::string_view bytes) {
  CodeLoad r;
  ArchiveReader in(bytes);
  try {
    r.file.versionTag = in.readString();
    // Decided before the tag is replaced, because each entry's layout depends on it: old entries
    // have no group string.
    const bool old = r.file.versionTag == kCodePreviousTag;
    if (old) {
      r.file.convertedFrom = r.file.versionTag;
      r.file.versionTag = kCodeCurrentTag;
    }
    r.file.familySignature = in.readString();
    const int32_t count = in.readInt();
    for (int32_t i = 0; i < count; ++i) {
      CodeEntry e;
      for (int f = 0; f < 7; ++f) textField(e, f) = in.readString();
      e.appearance = in.readInt();
      if (!old) e.group = in.readString();
      r.file.entries.push_back(std::move(e));
    }
  } catch (const ArchiveError& e) {
    r.error = e;
  }
  return r;
}

std::string saveCodeFile(std::string_view versionTag, std::string_view familySignature,
                         const std::vector<CodeEntry>& entries) {
  ArchiveWriter out;
  out.writeString(versionTag);
  out.writeString(familySignature);
  out.writeInt(static_cast<int32_t>(entries.size()));
  for (const auto& e : entries) {
    for (int f = 0; f < 7; ++f) out.writeString(textField(e, f));
    out.writeInt(e.appearance);
    out.writeString(e.group);
  }
  return out.take();
}

// Empty bands are skipped: type "A" with bands "red", "" and "blue" gives "A red+blue".
std::string codeListLine(const CodeEntry& e) {
  std::string line = e.typeName + " " + e.band1;
  if (!e.band2.empty()) line += "+" + e.band2;
  if (!e.band3.empty()) line += "+" + e.band3;
  return line;
}

json::Value codeFileToJson(const CodeFile& f) {
  json::Object doc{{"format", "cod"},
                   {"versionTag", cp1251ToUtf8(f.versionTag)},
                   {"familySignature", cp1251ToUtf8(f.familySignature)}};
  if (!f.convertedFrom.empty()) doc.emplace_back("convertedFrom", cp1251ToUtf8(f.convertedFrom));
  json::Array entries;
  for (const auto& e : f.entries) {
    json::Object o;
    for (int i = 0; i < 7; ++i) o.emplace_back(kTextFields[i], cp1251ToUtf8(textField(e, i)));
    o.emplace_back("appearance", e.appearance);
    o.emplace_back("group", cp1251ToUtf8(e.group));
    entries.emplace_back(std::move(o));
  }
  doc.emplace_back("entries", std::move(entries));
  return doc;
}

std::string codeFileFromJson(const json::Value& doc) {
  json::onlyKeys(doc, {"format", "versionTag", "familySignature", "convertedFrom", "entries"});
  const std::string tag = json::cp1251Field(doc, "versionTag");
  // The bytes would carry the old tag over entries that include a group, which loadCodeFile would
  // then not expect, misreading what follows.
  if (tag == kCodePreviousTag)
    throw json::Error("\"versionTag\" TSR22 is the tag of the previous layout; entries are written in TSR23's");
  const json::Array& entries = json::arrayField(doc, "entries");
  std::vector<CodeEntry> list;
  for (size_t n = 0; n < entries.size(); ++n) {
    const json::Value& o = entries[n];
    try {
      json::onlyKeys(o, {"typeName", "band1", "band2", "band3", "reserved1", "reserved2", "reserved3", "appearance", "group"});
      CodeEntry e;
      for (int i = 0; i < 7; ++i) textField(e, i) = json::cp1251Field(o, kTextFields[i]);
      e.appearance = json::int32Field(o, "appearance");
      e.group = json::cp1251Field(o, "group");
      list.push_back(std::move(e));
    } catch (const json::Error& err) {
      // The position counts from zero, so a fault in the first entry reads "entry 0: ...".
      throw json::Error("entry " + std::to_string(n) + ": " + err.what());
    }
  }
  return saveCodeFile(tag, json::cp1251Field(doc, "familySignature"), list);
}

}  // namespace quillon
