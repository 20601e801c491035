#pragma once
// The fifteen element kinds of the database editor and their subgroups.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct Subgroup {
  const char* text;  // UTF-8
  int code;          // SubgroupCode, 0..49
};

struct ElementKind {
  int index;
  const char* name;         // last word of the signature: STAB, DIOD, ...
  const char* signature;    // "SPECIFIC_DAN_STAB"
  const char* listText;     // UTF-8, the kind list's text
  const char* previousTag;  // empty: no previous layout
  const char* currentTag;
  std::vector<Subgroup> subgroups;
};

constexpr int kKindCount = 15;
const std::array<ElementKind, kKindCount>& elementKinds();
// The kind whose signature equals `signature` byte for byte, or nullptr.
const ElementKind* kindBySignature(std::string_view signature);
// The position of a subgroup code in a kind's subgroup list; -1 for a code the kind does not have.
int subgroupPosition(const ElementKind& kind, int subgroupCode);

}  // namespace quillon
