#pragma once
// Colour-code files (".cod"): the colour bands printed on small zener diodes, diodes and varicaps.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "json/json.h"

namespace quillon {

struct CodeEntry {
  std::string typeName, band1, band2, band3, reserved1, reserved2, reserved3;
  int32_t appearance = 0;
  std::string group;
  bool operator==(const CodeEntry&) const = default;
};

struct CodeFile {
  std::string versionTag;  // "TSR23" after converting a "TSR22" file
  std::string familySignature;
  std::string convertedFrom;  // "TSR22" when converted, else empty
  std::vector<CodeEntry> entries;
};

struct CodeLoad {
  CodeFile file;
  std::optional<ArchiveError> error;  // the entries read before it are kept
};

inline constexpr const char* kCodePreviousTag = "TSR22";
inline constexpr const char* kCodeCurrentTag = "TSR23";

// The file piece by piece, for readers and writers that stream. `readCodeHeader` converts a previous
// tag to the current one and notes it in `convertedFrom`; `count` is the count as the file claims it.
struct CodeHeader {
  std::string versionTag, familySignature, convertedFrom;
  int32_t count = 0;
};
CodeHeader readCodeHeader(ArchiveReader& in);
void writeCodeHeader(ArchiveWriter& out, std::string_view versionTag, std::string_view familySignature, int32_t count);
CodeEntry readCodeEntry(ArchiveReader& in, bool previousLayout);
void skipCodeEntry(ArchiveReader& in, bool previousLayout);
// writeCodeEntry of readCodeEntry, without building the entry.
void copyCodeEntry(ArchiveReader& in, bool previousLayout, ArchiveWriter& out);
void writeCodeEntry(ArchiveWriter& out, const CodeEntry& e);
// The dump's members besides "entries", and back (refusing the previous tag, which would misread).
json::Object codeHeaderToJson(const CodeHeader& h);
CodeHeader codeHeaderFromJson(const json::Value& members);
json::Value codeEntryToJson(const CodeEntry& e);
// The members of an entry in the dump, in order.
inline constexpr const char* kCodeEntryKeys[] = {"typeName",  "band1",     "band2",      "band3", "reserved1",
                                                 "reserved2", "reserved3", "appearance", "group"};
// The next entry's text as codeEntryToJson's, straight from the file's bytes; `text` is made of kCodeEntryKeys.
void dumpCodeEntry(ArchiveReader& in, bool previousLayout, json::FlatObjectText& text, std::string& out);
CodeEntry codeEntryFromJson(const json::Value& v);

CodeLoad loadCodeFile(std::string_view bytes);
std::string saveCodeFile(std::string_view versionTag, std::string_view familySignature,
                         const std::vector<CodeEntry>& entries);
// type, a space, band1, then "+band2" and "+band3" for those that are set.
std::string codeListLine(const CodeEntry& e);

}  // namespace quillon
