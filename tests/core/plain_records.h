/*
 * Builds colour-code and price-list files by hand with ArchiveWriter and turns the records the
 * engine loads into plain structs that compare with ==. codFile and priceFile fix the byte order
 * themselves, while the load helpers go through loadPlainFile and read each record's fields by
 * name. A test can thus write a file one way, read it the other and compare values. No state is
 * kept between calls.
 */
#pragma once
// Colour-code and price-list files spelt out field by field, for the core and the GUI tests: an account of
// the bytes that does not come from the engine's layouts, so that the tests check them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/archive.h"
#include "core/engine/records.h"
#include "core/formats/code_file.h"
#include "core/formats/file_type.h"
#include "core/formats/plain_file.h"
#include "core/formats/price_file.h"

namespace quillon::test {

// Filled by position in the tests and in codeEntry, so the order of the members matters: swapping
// two of the strings would still compile and put values in the wrong fields. It is also the order
// codFile writes.
struct CodeEntry {
  std::string typeName, band1, band2, band3, reserved1, reserved2, reserved3;
  int32_t appearance = 0;
  std::string group;
  bool operator==(const CodeEntry&) const = default;
};

struct PriceItem {
  std::string elementName, price, standard;
  int32_t category = 0;
  bool operator==(const PriceItem&) const = default;
};

inline CodeEntry codeEntry(const Element& e) {
  const RecordCodec& c = codeEntries().codec;
  // The text is copied into a string of its own, so the entry does not depend on the element after
  // the call.
  auto t = [&](const char* f) { return std::string(c.text(e, f)); };
  return {t("typeName"), t("band1"),     t("band2"),     t("band3"), t("reserved1"),
          t("reserved2"), t("reserved3"), c.integer(e, "appearance"), t("group")};
}

inline PriceItem priceItem(const Element& e) {
  const RecordCodec& c = priceItems().codec;
  auto t = [&](const char* f) { return std::string(c.text(e, f)); };
  return {t("elementName"), t("price"), t("standard"), c.integer(e, "category")};
}

inline std::vector<CodeEntry> codeEntriesOf(const std::vector<Element>& records) {
  std::vector<CodeEntry> out;
  for (const Element& e : records) out.push_back(codeEntry(e));
  return out;
}

inline std::vector<PriceItem> priceItemsOf(const std::vector<Element>& records) {
  std::vector<PriceItem> out;
  for (const Element& e : records) out.push_back(priceItem(e));
  return out;
}

// A colour-code file; the old layout has no group.
inline std::string codFile(const std::string& tag, const std::string& family, const std::vector<CodeEntry>& entries,
                           bool old = false) {
  // The order is the format: tag, family, the number of entries as a 32-bit integer, then the
  // entries with no separator. With no entries the file ends after a count of 0.
  ArchiveWriter w;
  w.writeString(tag);
  w.writeString(family);
  w.writeInt(static_cast<int32_t>(entries.size()));
  for (const auto& e : entries) {
    for (const auto* f : {&e.typeName, &e.band1, &e.band2, &e.band3, &e.reserved1, &e.reserved2, &e.reserved3})
      w.writeString(*f);
    w.writeInt(e.appearance);
    // The old layout drops the group even if the entry has one, so a test that loads such a file
    // should expect the group to be lost.
    if (!old) w.writeString(e.group);
  }
  return w.bytes();
}

// The entry as the editor holds it.
inline Element codeRecord(const CodeEntry& e) { return loadPlainFile(codeEntries(), codFile("TSR23", "F", {e})).records.at(0); }

inline std::string saveCodeFile(const std::string& tag, const std::string& family, const std::vector<CodeEntry>& entries) {
  return codFile(tag, family, entries);
}

// A colour-code file as the editor loads it.
struct CodeLoad {
  struct {
    std::string versionTag, familySignature, convertedFrom;
    std::vector<CodeEntry> entries;
  } file;
  std::optional<ArchiveError> error;
};

// An error comes back beside whatever records were read before it, so check error before relying
// on entries. The header's name holds the family here; in loadPriceFile the same member holds the
// specification.
inline CodeLoad loadCodeFile(std::string_view bytes) {
  const PlainFile f = loadPlainFile(codeEntries(), bytes);
  return {{f.header.versionTag, f.header.name, f.header.convertedFrom, codeEntriesOf(f.records)}, f.error};
}

inline std::string priceFile(const std::string& tag, const std::string& specification,
                             const std::vector<PriceItem>& items) {
  ArchiveWriter w;
  w.writeString(tag);
  w.writeString(specification);
  w.writeInt(static_cast<int32_t>(items.size()));
  for (const auto& i : items) {
    for (const auto* f : {&i.elementName, &i.price, &i.standard}) w.writeString(*f);
    // The category comes last, after the three texts, and is written as given, so tests can store
    // values outside the editor's range, such as 9.
    w.writeInt(i.category);
  }
  return w.bytes();
}

inline std::string savePriceFile(const std::string& tag, const std::string& specification,
                                 const std::vector<PriceItem>& items) {
  return priceFile(tag, specification, items);
}

struct PriceLoad {
  struct {
    std::string versionTag, specification;
    std::vector<PriceItem> items;
  } file;
  std::optional<ArchiveError> error;
};

inline PriceLoad loadPriceFile(std::string_view bytes) {
  const PlainFile f = loadPlainFile(priceItems(), bytes);
  return {{f.header.versionTag, f.header.name, priceItemsOf(f.records)}, f.error};
}

}  // namespace quillon::test
