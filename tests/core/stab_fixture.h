#pragma once
// Zener-diode database bytes built field by field, in either layout.
#include <string>
#include <vector>

#include "archive/archive.h"

namespace quillon::test {

// 18 values in file order; the old layout drops the fourth (`scheme`).
inline std::vector<std::string> stabFields(const std::string& type, const std::string& analog = "A") {
  return {type, analog, "KD-2", "scheme", "3.3", "3.1", "3.5", "100", "1", "500", "5", "28", "0.05", "-0.05",
          "25", "OB", "E", "ST"};
}

inline std::string stabFile(const std::string& tag, const std::vector<std::vector<std::string>>& elements,
                            int32_t code = 7, int32_t count = -1, bool oldLayout = false) {
  ArchiveWriter w;
  w.writeString(tag);
  w.writeString("SPECIFIC_DAN_STAB");
  w.writeInt(count < 0 ? static_cast<int32_t>(elements.size()) : count);
  w.writeInt(code);
  for (const auto& e : elements)
    for (size_t i = 0; i < e.size(); ++i)
      if (!(oldLayout && i == 3)) w.writeString(e[i]);
  return w.bytes();
}

}  // namespace quillon::test
