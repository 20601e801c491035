#pragma once
// What the CSV reader, its first pass and the writer share.
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLON_CSV_SSE2 1
#endif

namespace quillon {

// Whether a value is written after the formula guard in the style "для Excel", and so whether a cell read
// from such a file carries one to take off: the one rule both ways.
bool needsGuard(std::string_view v);

}  // namespace quillon
