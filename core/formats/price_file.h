#pragma once
// Price-list files (".pl"): elements with a price, a standard and one of six categories. The item is a
// layout (see priceListType); here are what its editor knows of it: the categories and the item's dialog.
#include <string>
#include <vector>

namespace quillon {

struct FileType;
struct FormDecl;
struct PlainRecords;

// The type's declaration, and its items' records: their layout and the jobs on it.
const FileType& priceListType();
const PlainRecords& priceItems();

const std::vector<std::string>& priceCategories();  // UTF-8, list 1147 in index order
const FormDecl& priceItemForm();                    // dialog 180

enum PriceControl : int { kPriceElement = 1009, kPricePrice = 1085, kPriceStandard = 1090 };

}  // namespace quillon
