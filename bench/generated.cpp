#include "generated.h"

#include <vector>

#include "archive/archive.h"
#include "formats/code_file.h"
#include "formats/price_file.h"

namespace quillon::bench {

std::string zenerDatabase(int count) {
  ArchiveWriter w;
  w.writeString("TSR28");
  w.writeString("SPECIFIC_DAN_STAB");
  w.writeInt(count);
  w.writeInt(0);
  for (int i = 0; i < count; ++i) {
    w.writeString("BZX55C" + std::to_string(i));
    w.writeString(i % 3 ? "" : "KS" + std::to_string(i));
    for (const char* v : {"DO-35", "", "3.3", "3.1", "3.5", "100", "1", "500", "5", "28", "0.05", "-0.05", "25",
                          "OB", "E", "ST"})
      w.writeString(v);
  }
  return w.take();
}

std::string emptyCodeFile(int count) {
  return saveCodeFile(kCodeCurrentTag, "SPECIFIC_CODE_STAB", std::vector<CodeEntry>(static_cast<size_t>(count)));
}

std::string smallPriceList(int count) {
  std::vector<PriceItem> items;
  items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) items.push_back({"K" + std::to_string(i % 1000), "1", "R", i % 6});
  return savePriceFile("TSR10", "PRICE", items);
}

}  // namespace quillon::bench
