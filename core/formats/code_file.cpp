#include "formats/code_file.h"

#include "archive/codec.h"
#include "json/fields.h"

namespace quillon {
namespace {

constexpr const char* kTextFields[] = {"typeName", "band1", "band2", "band3", "reserved1", "reserved2", "reserved3"};

template <class E>
auto& textField(E& e, int i) {
  decltype(&e.typeName) fields[] = {&e.typeName, &e.band1,     &e.band2,    &e.band3,
                                    &e.reserved1, &e.reserved2, &e.reserved3};
  return *fields[i];
}

}  // namespace

CodeHeader readCodeHeader(ArchiveReader& in) {
  CodeHeader h;
  h.versionTag = in.readString();
  if (h.versionTag == kCodePreviousTag) {
    h.convertedFrom = h.versionTag;
    h.versionTag = kCodeCurrentTag;
  }
  h.familySignature = in.readString();
  h.count = in.readInt();
  return h;
}

void writeCodeHeader(ArchiveWriter& out, std::string_view versionTag, std::string_view familySignature,
                     int32_t count) {
  out.writeString(versionTag);
  out.writeString(familySignature);
  out.writeInt(count);
}

CodeEntry readCodeEntry(ArchiveReader& in, bool previousLayout) {
  CodeEntry e;
  for (int f = 0; f < 7; ++f) textField(e, f) = in.readString();
  e.appearance = in.readInt();
  if (!previousLayout) e.group = in.readString();
  return e;
}

void skipCodeEntry(ArchiveReader& in, bool previousLayout) {
  std::string scratch;
  for (int f = 0; f < 7; ++f) in.readText(scratch);
  in.readInt();
  if (!previousLayout) in.readText(scratch);
}

void copyCodeEntry(ArchiveReader& in, bool previousLayout, ArchiveWriter& out) {
  std::string scratch;
  for (int f = 0; f < 7; ++f) out.writeString(in.readText(scratch));
  out.writeInt(in.readInt());
  out.writeString(previousLayout ? std::string_view() : in.readText(scratch));
}

void dumpCodeEntry(ArchiveReader& in, bool previousLayout, json::FlatObjectText& text, std::string& out) {
  std::string scratch;
  text.begin();
  for (int f = 0; f < 7; ++f) text.text(out, in.readText(scratch));
  text.integer(out, in.readInt());
  text.text(out, previousLayout ? std::string_view() : in.readText(scratch));
  text.end(out);
}

void writeCodeEntry(ArchiveWriter& out, const CodeEntry& e) {
  for (int f = 0; f < 7; ++f) out.writeString(textField(e, f));
  out.writeInt(e.appearance);
  out.writeString(e.group);
}

CodeLoad loadCodeFile(std::string_view bytes) {
  CodeLoad r;
  ArchiveReader in(bytes);
  try {
    CodeHeader h = readCodeHeader(in);
    r.file.versionTag = std::move(h.versionTag);
    r.file.familySignature = std::move(h.familySignature);
    r.file.convertedFrom = std::move(h.convertedFrom);
    const bool old = !r.file.convertedFrom.empty();
    for (int32_t i = 0; i < h.count; ++i) r.file.entries.push_back(readCodeEntry(in, old));
  } catch (const ArchiveError& e) {
    r.error = e;
  }
  return r;
}

std::string saveCodeFile(std::string_view versionTag, std::string_view familySignature,
                         const std::vector<CodeEntry>& entries) {
  ArchiveWriter out;
  writeCodeHeader(out, versionTag, familySignature, static_cast<int32_t>(entries.size()));
  for (const auto& e : entries) writeCodeEntry(out, e);
  return out.take();
}

std::string codeListLine(const CodeEntry& e) {
  std::string line = e.typeName + " " + e.band1;
  if (!e.band2.empty()) line += "+" + e.band2;
  if (!e.band3.empty()) line += "+" + e.band3;
  return line;
}

json::Object codeHeaderToJson(const CodeHeader& h) {
  json::Object doc{{"format", "cod"},
                   {"versionTag", cp1251ToUtf8(h.versionTag)},
                   {"familySignature", cp1251ToUtf8(h.familySignature)}};
  if (!h.convertedFrom.empty()) doc.emplace_back("convertedFrom", cp1251ToUtf8(h.convertedFrom));
  return doc;
}

CodeHeader codeHeaderFromJson(const json::Value& members) {
  json::onlyKeys(members, {"format", "versionTag", "familySignature", "convertedFrom", "entries"});
  CodeHeader h;
  h.versionTag = json::cp1251Field(members, "versionTag");
  if (h.versionTag == kCodePreviousTag)
    throw json::Error("\"versionTag\" TSR22 is the tag of the previous layout; entries are written in TSR23's");
  h.familySignature = json::cp1251Field(members, "familySignature");
  return h;
}

json::Value codeEntryToJson(const CodeEntry& e) {
  json::Object o;
  for (int i = 0; i < 7; ++i) o.emplace_back(kTextFields[i], cp1251ToUtf8(textField(e, i)));
  o.emplace_back("appearance", e.appearance);
  o.emplace_back("group", cp1251ToUtf8(e.group));
  return o;
}

CodeEntry codeEntryFromJson(const json::Value& o) {
  json::onlyKeys(o, {"typeName", "band1", "band2", "band3", "reserved1", "reserved2", "reserved3", "appearance", "group"});
  CodeEntry e;
  for (int i = 0; i < 7; ++i) textField(e, i) = json::cp1251Field(o, kTextFields[i]);
  e.appearance = json::int32Field(o, "appearance");
  e.group = json::cp1251Field(o, "group");
  return e;
}

}  // namespace quillon
