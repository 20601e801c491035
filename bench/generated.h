#pragma once
// Generated files for the benchmarks: large, of known shape, built with the program's own writer.
#include <string>

namespace quillon::bench {

// A zener-diode database of `count` elements, as the editor writes it.
std::string zenerDatabase(int count);
// A colour-code file of `count` entries with empty texts.
std::string emptyCodeFile(int count);
// A price list of `count` short items.
std::string smallPriceList(int count);

}  // namespace quillon::bench
