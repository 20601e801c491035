/*
 * Converts price lists between archive bytes, structs and JSON. The archive has no field names, so
 * loadPriceFile and savePriceFile must take the fields in the same order. Text is in code page
 * 1251 in bytes and structs and becomes UTF-8 in JSON. JSON input goes straight to archive bytes
 * through savePriceFile.
 */
#include "pricelist/price_file.h"

#include "archive/codec.h"
#include "json/fields.h"

namespace quillon {

PriceLoad loadPriceFile(std::string_view bytes) {
  PriceLoad r;
  ArchiveReader in(bytes);
  try {
    r.file.versionTag = in.readString();
    r.file.specification = in.readString();
    // The count is not used to reserve memory: one that is too large runs into the end of the
    // bytes and sets the error, and zero or a negative one gives an empty list.
    const int32_t count = in.readInt();
    for (int32_t i = 0; i < count; ++i) {
      PriceItem item;
      item.elementName = in.readString();
      item.price = in.readString();
      item.standard = in.readString();
      item.category = in.readInt();
      // An item is added after its last field is read, so with a count of 5 and bytes that end
      // inside the third item, two whole items are kept.
      r.file.items.push_back(std::move(item));
    }
  } catch (const ArchiveError& e) {
    r.error = e;
  }
  return r;
}

std::string savePriceFile(std::string_view versionTag, std::string_view specification,
                          const std::vector<PriceItem>& items) {
  ArchiveWriter out;
  out.writeString(versionTag);
  out.writeString(specification);
  out.writeInt(static_cast<int32_t>(items.size()));
  for (const auto& item : items) {
    out.writeString(item.elementName);
    out.writeString(item.price);
    out.writeString(item.standard);
    out.writeInt(item.category);
  }
  return out.take();
}

json::Value priceFileToJson(const PriceFile& f) {
  json::Array items;
  for (const auto& item : f.items)
    items.emplace_back(json::Object{{"elementName", cp1251ToUtf8(item.elementName)},
                                    {"price", cp1251ToUtf8(item.price)},
                                    {"standard", cp1251ToUtf8(item.standard)},
                                    {"category", item.category}});
  return json::Object{{"format", "pl"},
                      {"versionTag", cp1251ToUtf8(f.versionTag)},
                      {"specification", cp1251ToUtf8(f.specification)},
                      {"items", std::move(items)}};
}

std::string priceFileFromJson(const json::Value& doc) {
  json::onlyKeys(doc, {"format", "versionTag", "specification", "items"});
  const json::Array& items = json::arrayField(doc, "items");
  std::vector<PriceItem> list;
  for (size_t n = 0; n < items.size(); ++n) {
    const json::Value& o = items[n];
    try {
      json::onlyKeys(o, {"elementName", "price", "standard", "category"});
      list.push_back({json::cp1251Field(o, "elementName"), json::cp1251Field(o, "price"),
                      json::cp1251Field(o, "standard"), json::int32Field(o, "category")});
    } catch (const json::Error& err) {
      // Items are numbered from zero, so a bad first item is reported as "item 0".
      throw json::Error("item " + std::to_string(n) + ": " + err.what());
    }
  }
  return savePriceFile(json::cp1251Field(doc, "versionTag"), json::cp1251Field(doc, "specification"), list);
}

}  // namespace quillon
