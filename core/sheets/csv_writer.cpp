#include "core/sheets/csv.h"

#include <algorithm>
#include <bit>

#include "core/sheets/csv_detail.h"

namespace quillon {

bool needsGuard(std::string_view v) {
  if (v.empty()) return false;
  if (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@') return true;
  // The apostrophe tested first: a long run of them costs no deep recursion.
  return v[0] == kFormulaGuard && v.size() > 1 && (v[1] == kFormulaGuard || needsGuard(v.substr(1)));
}

namespace {

// Whether a cell goes out as it is: none of its characters is a quote, a line end, NUL (a text may hold
// it, and the quotes keep it a character of its cell) or the separator.
bool plainCell(std::string_view v, char separator) {
  const char* p = v.data();
  const char* const end = p + v.size();
#ifdef QUILLON_CSV_SSE2
  const __m128i quote = _mm_set1_epi8('"'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128(), sep = _mm_set1_epi8(separator);
  for (; end - p >= 16; p += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, sep)),
                                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(b, cr)),
                                                  _mm_cmpeq_epi8(b, nul)));
    if (_mm_movemask_epi8(hit)) return false;
  }
#endif
  for (; p < end; ++p)
    if (*p == '"' || *p == separator || *p == '\n' || *p == '\r' || *p == '\0') return false;
  return true;
}

// plainCell of a cell too short for its vector test, the most of an export's, without a call. A string's
// buffer holds at least 16 bytes (its own, or one from the heap past 15 characters): one load tests it,
// the bytes past its end masked off.
inline bool shortPlainCell(const std::string& v, char separator) {
#ifdef QUILLON_CSV_SSE2
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data()));
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')), _mm_cmpeq_epi8(b, _mm_set1_epi8(separator))),
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\r'))),
                   _mm_cmpeq_epi8(b, _mm_setzero_si128())));
  return !(static_cast<unsigned>(_mm_movemask_epi8(hit)) & ((1u << v.size()) - 1));
#else
  unsigned hits = 0;
  for (const char c : v) hits |= (c == '"') | (c == separator) | (c == '\n') | (c == '\r') | (c == '\0');
  return !hits;
#endif
}

// The cell in quotes, each quote doubled, at `d`, which has room for every character doubled and the
// quotes; returns its end.
char* writeQuoted(char* d, std::string_view v) {
  *d++ = '"';
  const char* p = v.data();
  const char* const end = p + v.size();
#ifdef QUILLON_CSV_SSE2
  // Sixteen bytes stored at once, kept up to the first quote in them, which is doubled: the room for
  // every character doubled holds what is stored past that.
  const __m128i quote = _mm_set1_epi8('"');
  while (end - p >= 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), b);
    const unsigned quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, quote)));
    if (!quotes) {
      d += 16;
      p += 16;
      continue;
    }
    if (quotes & (quotes - 1)) {  // quotes close together (a JSON cell's): a byte at a time beats a load per quote
      for (const char* const stop = p + 16; p < stop; ++p) {
        *d = '"';
        d += *p == '"';
        *d++ = *p;
      }
      continue;
    }
    const unsigned kept = static_cast<unsigned>(std::countr_zero(quotes)) + 1;
    d += kept;
    *d++ = '"';
    p += kept;
  }
#endif
  for (; p < end; ++p) {
    *d = '"';
    d += *p == '"';
    *d++ = *p;
  }
  *d++ = '"';
  return d;
}

}  // namespace

void appendCell(std::string& out, std::string_view v, char separator) {
  if (plainCell(v, separator)) {
    out.append(v);
    return;
  }
  // Room for every character doubled, written through a pointer, then cut to what was written.
  const size_t at = out.size();
  out.resize(at + 2 * v.size() + 2);
  out.resize(static_cast<size_t>(writeQuoted(out.data() + at, v) - out.data()));
}

CsvWriter::CsvWriter(CsvStyle style) : separator_(style == CsvStyle::Excel ? ';' : ','), guard_(style == CsvStyle::Excel) {
  if (style == CsvStyle::Excel) out_ = "\xEF\xBB\xBF";
}

void CsvWriter::cell(std::string_view v) {
  if (!cellsInRow_) rowStart_ = out_.size();
  if (cellsInRow_++) out_ += separator_;
  // Most cells of an export are empty: nothing to test or copy.
  if (v.empty()) return;
  allEmpty_ = false;
  if (guard_ && needsGuard(v)) {
    std::string guarded(1, kFormulaGuard);
    appendCell(out_, guarded.append(v), separator_);
    return;
  }
  appendCell(out_, v, separator_);
}

void CsvWriter::row(std::span<const std::string> cells) {
  if (cellsInRow_) {
    for (const std::string& c : cells) cell(c);
    return endRow();
  }
  // cell() of each, written through a pointer into room for the worst: each cell's separator, its guard,
  // its quotes and every character doubled; and 16 bytes more, for a short cell stored 16 bytes at once.
  size_t room = 16;
  for (const std::string& c : cells) room += 2 * c.size() + 5;
  rowStart_ = out_.size();
  out_.resize(rowStart_ + room);
  char* d = out_.data() + rowStart_;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) *d++ = separator_;
    const std::string& v = cells[i];
    if (v.empty()) continue;
    allEmpty_ = false;
    if (guard_ && needsGuard(v)) {
      std::string guarded(1, kFormulaGuard);
      guarded.append(v);
      d = plainCell(guarded, separator_) ? std::copy(guarded.begin(), guarded.end(), d) : writeQuoted(d, guarded);
    } else if (v.size() < 16 ? shortPlainCell(v, separator_) : plainCell(v, separator_)) {
#ifdef QUILLON_CSV_SSE2
      if (v.size() < 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data())));
        d += v.size();
        continue;
      }
#endif
      d = std::copy(v.begin(), v.end(), d);
    } else {
      d = writeQuoted(d, v);
    }
  }
  out_.resize(static_cast<size_t>(d - out_.data()));
  cellsInRow_ = cells.size();
  endRow();
}

void CsvWriter::endRow() {
  // A row of empty cells would be taken for a blank line; one quoted cell keeps it a row.
  if (cellsInRow_ && allEmpty_) out_.insert(rowStart_, "\"\"");
  out_ += "\r\n";
  cellsInRow_ = 0;
  allEmpty_ = true;
}

}  // namespace quillon
