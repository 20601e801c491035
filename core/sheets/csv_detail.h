#pragma once
// What the CSV reader, its first pass and the writer share.
#include <cstdint>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLON_CSV_SSE2 1
#endif

namespace quillon {

// Whether a value is written after the formula guard in the style "для Excel", and so whether a cell read
// from such a file carries one to take off: the one rule both ways.
bool needsGuard(std::string_view v);

// Bit i set where the i-th of 64 bytes is a quote, a line end, the separator.
struct LineMasks {
  uint64_t quotes = 0, ends = 0, separators = 0;
};

inline LineMasks lineMasks(const char* p, char separator) {
  LineMasks m;
#ifdef QUILLON_CSV_SSE2
  const __m128i quote = _mm_set1_epi8('"'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  const __m128i sep = _mm_set1_epi8(separator);
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto bits = [i](__m128i equal) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(equal))) << (16 * i);
    };
    m.quotes |= bits(_mm_cmpeq_epi8(v, quote));
    m.ends |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    m.separators |= bits(_mm_cmpeq_epi8(v, sep));
  }
#else
  for (int i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    m.quotes |= p[i] == '"' ? bit : 0;
    m.ends |= p[i] == '\n' || p[i] == '\r' ? bit : 0;
    m.separators |= p[i] == separator ? bit : 0;
  }
#endif
  return m;
}

// Bit i is the parity of the bits up to i: set from an opening quote up to its closing one, excluded.
constexpr uint64_t prefixXor(uint64_t x) {
  for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}

}  // namespace quillon
