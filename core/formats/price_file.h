#pragma once
// Price-list files (".pl"): elements with a price, a standard and one of six categories.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "json/json.h"

namespace quillon {

struct PriceItem {
  std::string elementName, price, standard;
  int32_t category = 0;
  bool operator==(const PriceItem&) const = default;
};

struct PriceFile {
  std::string versionTag;
  std::string specification;
  std::vector<PriceItem> items;
};

struct PriceLoad {
  PriceFile file;
  std::optional<ArchiveError> error;  // the items read before it are kept
};

// The file piece by piece, for readers and writers that stream; `count` as the file claims it.
struct PriceHeader {
  std::string versionTag, specification;
  int32_t count = 0;
};
PriceHeader readPriceHeader(ArchiveReader& in);
void writePriceHeader(ArchiveWriter& out, std::string_view versionTag, std::string_view specification, int32_t count);
PriceItem readPriceItem(ArchiveReader& in);
void skipPriceItem(ArchiveReader& in);
// writePriceItem of readPriceItem, without building the item.
void copyPriceItem(ArchiveReader& in, ArchiveWriter& out);
void writePriceItem(ArchiveWriter& out, const PriceItem& item);
// The dump's members besides "items", and back.
json::Object priceHeaderToJson(const PriceHeader& h);
PriceHeader priceHeaderFromJson(const json::Value& members);
json::Value priceItemToJson(const PriceItem& item);
// The members of an item in the dump, in order.
inline constexpr const char* kPriceItemKeys[] = {"elementName", "price", "standard", "category"};
// The next item's text as priceItemToJson's, straight from the file's bytes; `text` is made of kPriceItemKeys.
void dumpPriceItem(ArchiveReader& in, json::FlatObjectText& text, std::string& out);
PriceItem priceItemFromJson(const json::Value& v);

PriceLoad loadPriceFile(std::string_view bytes);
std::string savePriceFile(std::string_view versionTag, std::string_view specification,
                          const std::vector<PriceItem>& items);

}  // namespace quillon
