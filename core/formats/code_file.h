#pragma once
// Colour-code files (".cod"): the colour bands printed on small zener diodes, diodes and varicaps. The
// entry is a layout (see colourCodeType); here are what its editor and dialogs know of it: the families
// a file is for, with their entry dialogs, the band colours and the code groups.
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/element.h"
#include "core/ui/code_table.h"
#include "core/ui/form.h"

namespace quillon {

struct FileType;
struct PlainRecords;

inline constexpr const char* kCodePreviousTag = "TSR22";
inline constexpr const char* kCodeCurrentTag = "TSR23";

// The type's declaration, and its entries' records: their layout and the jobs on it.
const FileType& colourCodeType();
const PlainRecords& codeEntries();

struct CodeFamily {
  int buttonId;  // 1019, 1020, 1115 in dialog 131
  const char* buttonText;
  const char* signature;
  FormDecl form;  // the entry dialog: 134, 136 or 157
  bool hasBand3;
  int radioCount;
  const char* groupPreset;  // UTF-8
  // The marked-part pictures beside the radio buttons: one row per button, one name per group column
  // ("" where the column has none).
  std::vector<std::vector<std::string>> pictures;
};

const std::vector<CodeFamily>& codeFamilies();
const CodeFamily* codeFamilyBySignature(std::string_view signature);
const std::vector<std::string>& bandColours();  // UTF-8, in the combos' order
const CodeTable& codeGroups();                  // the group combo's codes and texts

// Entry dialog controls.
enum CodeControl : int {
  kCodeType = 1009,
  kCodeBand1 = 1010,
  kCodeBand2 = 1011,
  kCodeBand3 = 1021,
  kCodeGroup = 1093,
  kCodeAppearance = 1013,  // the radio group's integer
};

// type, a space, band1, then "+band2" and "+band3" for those that are set.
std::string codeListLine(const Element& e);

}  // namespace quillon
