/*
 * Describes the .cod file format, a database of colour band codes, to the rest of the program. A
 * static table of component families supplies each family's signature, entry form, radio button
 * count and picture names; the signature stored in a file selects the row. colourCodeType bundles
 * the record layout, labels and callbacks into one FileType, and those callbacks look the family
 * up again whenever they need a range, a description or a known name. The tables are
 * function-local statics, built on first use and then handed out by reference.
 */
#include "core/formats/code_file.h"

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/formats/file_type.h"
#include "core/ui/file_messages.h"

namespace quillon {
namespace {

// Controls are appended in a fixed order: type, bands, group, then one radio button per pair in
// radios. With band3 false the third combo is left out altogether, not added empty.
FormDecl entryForm(int id, const char* caption, bool band3, const std::vector<std::pair<int, const char*>>& radios) {
  using T = ControlDecl::Type;
  FormDecl f{id, caption, {{kCodeType, T::Edit, "Тип"}}};
  f.controls.push_back({kCodeBand1, T::Combo, "1 Полоска", bandColours()});
  f.controls.push_back({kCodeBand2, T::Combo, "2 Полоска", bandColours()});
  if (band3) f.controls.push_back({kCodeBand3, T::Combo, "3 Полоска", bandColours()});
  f.controls.push_back({kCodeGroup, T::Combo, "Группа", tableItems(codeGroups())});
  for (const auto& [rid, label] : radios) f.controls.push_back({rid, T::Radio, label});
  return f;
}

// Keeps the shape of rows, so a cell's position still gives its row and column. A true cell
// becomes dialog-row-column counted from zero, and a false one an empty string: for 134, {false,
// true} in the second row gives "" and "134-1-1".
std::vector<std::vector<std::string>> pictureNames(int dialog, const std::vector<std::vector<bool>>& rows) {
  std::vector<std::vector<std::string>> out;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<std::string> row;
    for (size_t c = 0; c < rows[r].size(); ++c)
      row.push_back(rows[r][c] ? std::to_string(dialog) + "-" + std::to_string(r) + "-" + std::to_string(c) : "");
    out.push_back(std::move(row));
  }
  return out;
}

// The radio buttons of the family's dialog, none ticked being -1.
std::optional<std::pair<int32_t, int32_t>> codeRange(std::string_view family, std::string_view field) {
  const CodeFamily* f = codeFamilyBySignature(family);
  if (field != "appearance" || !f) return std::nullopt;
  // Four radio buttons give -1 to 3.
  return std::pair<int32_t, int32_t>(-1, f->radioCount - 1);
}

// A file that begins with two texts and a count.
std::optional<FileIdentity> recogniseCod(std::string_view start, bool, const std::string&) {
  try {
    ArchiveReader in(start);
    const std::string tag = in.readString();
    const std::string family = in.readString();
    // The value is dropped; the read only checks that a number follows the two texts.
    in.readInt();
    // Needed before the prefix test below, which looks only at the start of the family and would
    // accept unreadable bytes after it.
    if (binaryText(tag) || binaryText(family)) return std::nullopt;
    // Either a known version tag or the family prefix is enough, so a file with an unfamiliar tag
    // or a family absent from codeFamilies() can still be recognised.
    if (tag == kCodeCurrentTag || tag == kCodePreviousTag || family.rfind("SPECIFIC_CODE_", 0) == 0)
      return FileIdentity{FileFormat::Cod, family};
  } catch (const ArchiveError&) {
  }
  // Input that raises ArchiveError ends here too, so a failed read means "not this format" rather
  // than an error for the caller.
  return std::nullopt;
}

std::string describeCod(std::string_view signature) {
  const CodeFamily* f = codeFamilyBySignature(signature);
  return f ? std::string("база кодировок «") + f->buttonText + "»" : std::string("база кодировок");
}

}  // namespace

const std::vector<std::string>& bandColours() {
  static const std::vector<std::string> colours = {"Синий",   "Серый",     "Желтый",  "Белый",  "Зеленый",
                                                   "Черный",  "Оранжевый", "Красный", "Голубой"};
  return colours;
}

const CodeTable& codeGroups() {
  static const CodeTable groups = {{"G1", "Группа 1"}, {"G2", "Группа 2"}, {"G3", "Группа 3"}};
  return groups;
}

const std::vector<CodeFamily>& codeFamilies() {
  // In each row the bool after the form repeats the band3 argument of entryForm, and the number
  // after it equals the length of the radio list. Change them together: codeRange takes its upper
  // limit from that number, not from the form.
  static const std::vector<CodeFamily> families = {
      {1019, "Стабилитроны", "SPECIFIC_CODE_STAB",
       entryForm(134, "Стабилитроны", false, {{1013, "1"}, {1014, "2"}, {1114, "3"}, {1192, "4"}}), false, 4,
       "Группа 2", pictureNames(134, {{true, true}, {false, true}, {false, true}, {false, true}})},
      {1020, "Диоды", "SPECIFIC_CODE_DIOD",
       entryForm(136, "Диоды", true,
                 {{1013, "1"}, {1014, "2"}, {1114, "3"}, {1192, "4"}, {1193, "Radio5"}, {1194, "Radio6"},
                  {1195, "Radio7"}, {1196, "Radio8"}, {1197, "Radio9"}, {1198, "Radio10"}, {1199, "Radio11"}}),
       true, 11, "Группа 1",
       pictureNames(136, {{true, true, true}, {true, true, true}, {true, false, false}, {true, false, false}})},
      {1115, "Варикапы", "SPECIFIC_CODE_VAR", entryForm(157, "Варикапы", false, {{1013, "0"}, {1014, "1"}}), false,
       2, "Группа 1", pictureNames(157, {{true, true}, {true, false}})},
  };
  return families;
}

// Needs an exact match and returns null for an unknown signature, which callers must check. The
// pointer refers into the static table, so it stays valid after the call.
const CodeFamily* codeFamilyBySignature(std::string_view signature) {
  for (const auto& f : codeFamilies())
    if (signature == f.signature) return &f;
  return nullptr;
}

const PlainRecords& codeEntries() { return *colourCodeType().records; }

// Joins the type and first band with a space and puts "+" before each later band that isn't empty.
// Type A with bands Синий, Серый and no third gives "A Синий+Серый".
std::string codeListLine(const Element& e) {
  const RecordCodec& c = codeEntries().codec;
  std::string line = std::string(c.text(e, "typeName")) + " " + std::string(c.text(e, "band1"));
  for (const char* band : {"band2", "band3"})
    if (const std::string_view b = c.text(e, band); !b.empty()) line.append("+").append(b);
  return line;
}

const FileType& colourCodeType() {
  // The initialiser must not reach codeEntries() or codeListLine(), which call back into this
  // function while the static is still being built. Callbacks and codeGroups are therefore only
  // stored here, not called.
  static const FileType type = [] {
    using namespace layout;
    // The reserved texts belong to the record layout but get no label in .fields below.
    Layout entry = texts({"typeName", "band1", "band2", "band3", "reserved1", "reserved2", "reserved3"});
    entry.push_back(integer("appearance"));
    entry.push_back(added(text("group")));
    return FileType{
        .id = FileFormat::Cod,
        .name = "cod",
        .title = "База кодировок",
        .noun = "база кодировок",
        .filterName = "Кодировка",
        .notOne = "базой кодировок",
        .extensions = {".cod"},
        .header = {{"versionTag", "Версия"}, {"familySignature", "Спецификация"}},
        // The entry dialogs' labels; the radio buttons stand in the group box "Вид".
        .fields = {{"typeName", "Тип"},
                   {"band1", "1 Полоска"},
                   {"band2", "2 Полоска"},
                   {"band3", "3 Полоска"},
                   {"group", "Группа", codeGroups},
                   {"appearance", "Вид"}},
        .records = PlainRecords{.nameMember = "familySignature",
                                .nameWord = "family",
                                .listKey = "entries",
                                .itemWord = "entry",
                                .typeField = "typeName",
                                .previousTag = kCodePreviousTag,
                                .currentTag = kCodeCurrentTag,
                                .codec = RecordCodec(std::move(entry)),
                                .range = codeRange,
                                .knownName = [](std::string_view family) { return codeFamilyBySignature(family) != nullptr; }},
        .recognise = recogniseCod,
        .describe = describeCod,
    };
  }();
  return type;
}

}  // namespace quillon
