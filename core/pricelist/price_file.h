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

PriceLoad loadPriceFile(std::string_view bytes);
std::string savePriceFile(std::string_view versionTag, std::string_view specification,
                          const std::vector<PriceItem>& items);

json::Value priceFileToJson(const PriceFile& f);
std::string priceFileFromJson(const json::Value& doc);  // the file's bytes; throws json::Error

}  // namespace quillon
