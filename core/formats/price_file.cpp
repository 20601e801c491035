/*
 * Declares the price list as data (fields, item layout, category range, item dialog) and
 * recognises one from its bytes. The recogniser reads items through the codec held in the
 * declaration, so both follow one layout. The declaration, the categories and the form are static
 * locals, built on first call and returned by reference afterwards.
 */
#include "core/formats/price_file.h"

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/formats/file_type.h"
#include "core/ui/file_messages.h"
#include "core/ui/form.h"

namespace quillon {
namespace {

// Both bounds are inclusive: six categories give 0 to 5. Other fields have no range.
std::optional<std::pair<int32_t, int32_t>> priceRange(std::string_view, std::string_view field) {
  if (field != "category") return std::nullopt;
  return std::pair<int32_t, int32_t>(0, static_cast<int32_t>(priceCategories().size()) - 1);
}

// A price list has nothing to name it: two texts and a count, then its items must read as items, to the
// end when all of it is here.
std::optional<FileIdentity> recognisePl(std::string_view start, bool whole, const std::string&) {
  const RecordCodec& items = priceItems().codec;
  try {
    ArchiveReader in(start);
    const std::string tag = in.readString();
    const std::string specification = in.readString();
    const int32_t count = in.readInt();
    // A negative count must be refused here, because the loop below would run zero times and let
    // it through.
    if (binaryText(tag) || binaryText(specification) || count < 0) return std::nullopt;
    // Has its own catch because a fault among the items can mean just a cut-off start, while one
    // in the header always refuses. With a count of 3 and bytes for two and a half items, a
    // partial start is accepted and a whole file is not.
    try {
      for (int32_t i = 0; i < count; ++i) {
        const Element item = items.read(in, false);
        for (const char* text : {"elementName", "price", "standard"})
          if (binaryText(items.text(item, text))) return std::nullopt;
      }
    } catch (const ArchiveError&) {
      if (whole) return std::nullopt;
      return FileIdentity{FileFormat::Pl, {}};  // the rest lies beyond what was read
    }
    // Bytes left after the last item refuse a whole file; in a partial start they prove nothing.
    if (!whole || in.remaining() == 0) return FileIdentity{FileFormat::Pl, {}};
  } catch (const ArchiveError&) {
  }
  return std::nullopt;
}

}  // namespace

// A category's position is its number, so reordering would relabel the items of existing files;
// appending widens what priceRange allows.
const std::vector<std::string>& priceCategories() {
  static const std::vector<std::string> categories = {"Резисторы",    "Транзисторы", "Диоды",
                                                      "Стабилитроны", "Варикапы",    "Другое"};
  return categories;
}

const FormDecl& priceItemForm() {
  using T = ControlDecl::Type;
  static const FormDecl form{180,
                             "Добавить элемент в прайс лист",
                             {{kPriceElement, T::Edit, "Элемент"},
                              {kPricePrice, T::Edit, "Цена"},
                              {kPriceStandard, T::Combo, "Стандарт", tableItems(standardTable())}}};
  return form;
}

// Relies on priceListType() setting `records`.
const PlainRecords& priceItems() { return *priceListType().records; }

const FileType& priceListType() {
  static const FileType type = [] {
    using namespace layout;
    // These names are looked up as strings by recognisePl and priceRange, so rename them together.
    Layout item = texts({"elementName", "price", "standard"});
    item.push_back(integer("category"));
    return FileType{
        .id = FileFormat::Pl,
        .name = "pl",
        .title = "Прайс лист",
        .noun = "прайс лист",
        .filterName = "Прайс лист",
        .notOne = "прайс листом",
        .extensions = {".pl"},
        .header = {{"versionTag", "Версия"}, {"specification", "Спецификация"}},
        .fields = {{"elementName", "Элемент"}, {"price", "Цена"}, {"standard", "Стандарт", standardTable}, {"category", "Категория"}},
        .records = PlainRecords{.nameMember = "specification",
                                .nameWord = "specification",
                                .listKey = "items",
                                .itemWord = "item",
                                .typeField = "elementName",
                                .previousTag = "",
                                .currentTag = "",
                                .codec = RecordCodec(std::move(item)),
                                .range = priceRange},
        .recognise = recognisePl,
    };
  }();
  return type;
}

}  // namespace quillon
