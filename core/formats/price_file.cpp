#include "formats/price_file.h"

#include "archive/codec.h"
#include "json/fields.h"

namespace quillon {

PriceHeader readPriceHeader(ArchiveReader& in) {
  PriceHeader h;
  h.versionTag = in.readString();
  h.specification = in.readString();
  h.count = in.readInt();
  return h;
}

void writePriceHeader(ArchiveWriter& out, std::string_view versionTag, std::string_view specification,
                      int32_t count) {
  out.writeString(versionTag);
  out.writeString(specification);
  out.writeInt(count);
}

PriceItem readPriceItem(ArchiveReader& in) {
  PriceItem item;
  item.elementName = in.readString();
  item.price = in.readString();
  item.standard = in.readString();
  item.category = in.readInt();
  return item;
}

void skipPriceItem(ArchiveReader& in) {
  std::string scratch;
  for (int f = 0; f < 3; ++f) in.readText(scratch);
  in.readInt();
}

void copyPriceItem(ArchiveReader& in, ArchiveWriter& out) {
  std::string scratch;
  for (int f = 0; f < 3; ++f) out.writeString(in.readText(scratch));
  out.writeInt(in.readInt());
}

void dumpPriceItem(ArchiveReader& in, json::FlatObjectText& text, std::string& out) {
  std::string scratch;
  text.begin();
  for (int f = 0; f < 3; ++f) text.text(out, in.readText(scratch));
  text.integer(out, in.readInt());
  text.end(out);
}

void writePriceItem(ArchiveWriter& out, const PriceItem& item) {
  out.writeString(item.elementName);
  out.writeString(item.price);
  out.writeString(item.standard);
  out.writeInt(item.category);
}

PriceLoad loadPriceFile(std::string_view bytes) {
  PriceLoad r;
  ArchiveReader in(bytes);
  try {
    const PriceHeader h = readPriceHeader(in);
    r.file.versionTag = h.versionTag;
    r.file.specification = h.specification;
    for (int32_t i = 0; i < h.count; ++i) r.file.items.push_back(readPriceItem(in));
  } catch (const ArchiveError& e) {
    r.error = e;
  }
  return r;
}

std::string savePriceFile(std::string_view versionTag, std::string_view specification,
                          const std::vector<PriceItem>& items) {
  ArchiveWriter out;
  writePriceHeader(out, versionTag, specification, static_cast<int32_t>(items.size()));
  for (const auto& item : items) writePriceItem(out, item);
  return out.take();
}

json::Object priceHeaderToJson(const PriceHeader& h) {
  return json::Object{{"format", "pl"},
                      {"versionTag", cp1251ToUtf8(h.versionTag)},
                      {"specification", cp1251ToUtf8(h.specification)}};
}

PriceHeader priceHeaderFromJson(const json::Value& members) {
  json::onlyKeys(members, {"format", "versionTag", "specification", "items"});
  PriceHeader h;
  h.versionTag = json::cp1251Field(members, "versionTag");
  h.specification = json::cp1251Field(members, "specification");
  return h;
}

json::Value priceItemToJson(const PriceItem& item) {
  return json::Object{{"elementName", cp1251ToUtf8(item.elementName)},
                      {"price", cp1251ToUtf8(item.price)},
                      {"standard", cp1251ToUtf8(item.standard)},
                      {"category", item.category}};
}

PriceItem priceItemFromJson(const json::Value& o) {
  json::onlyKeys(o, {"elementName", "price", "standard", "category"});
  return {json::cp1251Field(o, "elementName"), json::cp1251Field(o, "price"), json::cp1251Field(o, "standard"),
          json::int32Field(o, "category")};
}

}  // namespace quillon
