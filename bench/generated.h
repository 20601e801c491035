#pragma once
// Generated files for the benchmarks: large, of known shape, built with the program's own writer.
#include <string>

namespace quillon::bench {

// `count` times QUILLON_BENCH_SCALE (unset: 1), at least 1: the benches' own test runs them on small inputs
// and on inputs four times larger.
int scaled(int count);

// A zener-diode database of `count` elements, as the editor writes it; `revised`: a later version of it,
// with a few elements renamed and more changed.
std::string zenerDatabase(int count, bool revised = false);
// A database of `count` elements of the kind with `signature`, every field filled and each family in
// turn (or only `family`, a code of the field that chooses blocks): "E<n>" type names, short texts, three
// items in every list.
std::string sampleDatabase(const std::string& signature, int count, const std::string& family = "");
// A colour-code file of `count` entries with empty texts.
std::string emptyCodeFile(int count);
// A colour-code file of `count` entries as the editor fills them: a type name, Cyrillic colour names for
// the bands and a group.
std::string colourCodeFile(int count);
// A price list of `count` short items.
std::string smallPriceList(int count);

}  // namespace quillon::bench
