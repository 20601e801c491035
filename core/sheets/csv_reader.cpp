#include "core/sheets/csv.h"

#include <csv.h>
#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "core/archive/codec.h"
#include "core/sheets/csv_detail.h"

namespace quillon {
namespace {

std::string placeOf(int row, const std::string& column) {
  if (row <= 0) return {};
  std::string s = "Строка " + std::to_string(row);
  if (!column.empty()) {
    // A header cell may be anything; the message quotes a sensible part of it.
    size_t end = std::min<size_t>(column.size(), 80);
    while (end < column.size() && end > 0 && (static_cast<unsigned char>(column[end]) & 0xC0) == 0x80) --end;
    s += ", столбец «" + column.substr(0, end) + (end < column.size() ? "…" : "") + "»";
  }
  return s + ": ";
}

// libcsv grows a cell's buffer by a fixed block through these; refusing past the limit ends the parse with
// CSV_ENOMEM, told apart from a real shortage by the flag. The buffer keeps its capacity in front of it and
// doubles, so that a long cell costs no copy per block.
thread_local bool cellLimitHit = false;
constexpr size_t kHeader = 2 * sizeof(size_t);  // keeps malloc's alignment
void* cellRealloc(void* p, size_t n) {
  if (n > kCsvMaxCell + 1) {
    cellLimitHit = true;
    return nullptr;
  }
  char* base = p ? static_cast<char*>(p) - kHeader : nullptr;
  size_t capacity = 0;
  if (base) std::memcpy(&capacity, base, sizeof capacity);
  if (n <= capacity) return p;
  capacity = std::max(n, std::min(2 * capacity, kCsvMaxCell + 1));
  char* grown = static_cast<char*>(std::realloc(base, capacity + kHeader));
  if (!grown) return nullptr;
  std::memcpy(grown, &capacity, sizeof capacity);
  return grown + kHeader;
}
void cellFree(void* p) {
  if (p) std::free(static_cast<char*>(p) - kHeader);
}
// Spaces are data: a cell " 5" keeps its blank.
int noSpace(unsigned char) { return 0; }

std::string megabytes(size_t n) { return std::to_string(n >> 20) + " МиБ"; }

// libcsv's parser, set up as every reading needs it; reset() starts it afresh.
class Parser {
 public:
  explicit Parser(char separator) : separator_(separator) { init(); }
  ~Parser() { csv_free(&p_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  csv_parser* get() { return &p_; }
  void reset() {
    csv_free(&p_);
    init();
  }

 private:
  void init() {
    // CSV_EMPTY_IS_NULL: an empty cell without quotes comes as a null pointer, a quoted one ("") does not.
    if (csv_init(&p_, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL | CSV_EMPTY_IS_NULL) != 0) throw std::bad_alloc();
    csv_set_delim(&p_, static_cast<unsigned char>(separator_));
    csv_set_space_func(&p_, noSpace);
    csv_set_realloc_func(&p_, cellRealloc);
    csv_set_free_func(&p_, cellFree);
    csv_set_blk_size(&p_, 64 * 1024);  // libcsv grows a cell by this much at a time
  }
  csv_parser p_;
  char separator_;
};

class Reader {
 public:
  Reader(CsvRows& rows, const DelimitedText& format) : rows_(rows), format_(format) {}

  // A text without the lenient quotes, which need it whole, read as its pieces come.
  void read(const TextPieces& text) {
    Parser parser(format_.separator);
    csv_parser* p = parser.get();
    cellLimitHit = false;
    const auto parse = [&](std::string_view piece) {
      // In pieces, so that a refusal met in a callback stops the reading soon.
      for (size_t at = 0; at < piece.size();) {
        const size_t n = std::min(kPiece, piece.size() - at);
        const size_t done = csv_parse(p, piece.data() + at, n, onCell, onRowEnd, this);
        rethrow();
        at += n;
        if (done < n) parseFailed(*p);
      }
    };
    // Whole rows are cut here while they are plain; the start of a row a piece cuts short waits for the
    // next. From the first row that is not (or one too long to wait for), libcsv reads the rest.
    bool quick = format_.quickRows;
    std::string carry;
    text([&](std::string_view piece) {
      if (!quick) {
        parse(piece);
        return;
      }
      if (!carry.empty()) {
        carry.append(piece);
        piece = carry;
      }
      bool unusual = false;
      const size_t took = quickRows(piece, unusual);
      rethrow();
      if (unusual || piece.size() - took > kQuickRow) {
        quick = false;
        parse(piece.substr(took));
        carry.clear();
      } else if (carry.empty()) {
        carry.assign(piece.substr(took));
      } else {
        carry.erase(0, took);
      }
    });
    parse(carry);
    if (csv_fini(p, onCell, onRowEnd, this) != 0) {
      rethrow();
      fail(row_ + 1, columnName(fields_),
           "кавычка, открывшая ячейку, не закрыта до конца файла (в CSV кавычка внутри ячейки удваивается)");
    }
    rethrow();
    if (format_.header && !width_) fail(0, {}, "в файле нет строки заголовка с названиями полей");
  }

  void read(std::string_view bytes) {
    if (!format_.strayQuotesAreText) {
      read([bytes](const PutPiece& put) { put(bytes); });
      return;
    }
    Parser parser(format_.separator);
    csv_parser* p = parser.get();
    cellLimitHit = false;
    text_ = bytes;
    size_t at = 0;
    for (;;) {
      // In pieces, so that a refusal met in a callback stops the reading soon.
      while (at < bytes.size()) {
        const size_t n = std::min(kPiece, bytes.size() - at);
        const size_t done = csv_parse(p, bytes.data() + at, n, onCell, onRowEnd, this);
        rethrow();
        at += n;
        if (done < n) {
          if (!format_.strayQuotesAreText || csv_error(p) != CSV_EPARSE) parseFailed(*p);
          at = strayQuoted(parser);
        }
      }
      if (csv_fini(p, onCell, onRowEnd, this) == 0) break;
      rethrow();
      if (!format_.strayQuotesAreText)
        fail(row_ + 1, columnName(fields_),
             "кавычка, открывшая ячейку, не закрыта до конца файла (в CSV кавычка внутри ячейки удваивается)");
      at = strayQuoted(parser);
    }
    if (emptyCellDue_) {
      cell(nullptr, 0);
      rowEnd(-1);
    }
    rethrow();
    if (format_.header && !width_) fail(0, {}, "в файле нет строки заголовка с названиями полей");
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  static constexpr size_t kQuickRow = 1 << 20;  // a row waited for across pieces, at most

  // The first separator, line end or quote in [p, end), or end.
  const char* cellEnd(const char* p, const char* end) const {
    const char sep = format_.separator;
#ifdef QUILLON_CSV_SSE2
    const __m128i quote = _mm_set1_epi8('"'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    const __m128i separator = _mm_set1_epi8(sep);
    for (; end - p >= 16; p += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, separator)),
                                       _mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(b, cr)));
      if (const int bits = _mm_movemask_epi8(hit)) return p + std::countr_zero(static_cast<unsigned>(bits));
    }
#endif
    while (p < end && *p != sep && *p != '\r' && *p != '\n' && *p != '"') ++p;
    return p;
  }

  // The quote that closes a cell opened before `p`, each quote within doubled; end where the text ends
  // first, or where it ends right after a quote (the next byte may pair it).
  static const char* closingQuote(const char* p, const char* end, bool& doubled) {
#ifdef QUILLON_CSV_SSE2
    const __m128i quote = _mm_set1_epi8('"');
    while (end - p >= 16) {
      unsigned quotes = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), quote)));
      unsigned skip = 16;
      while (quotes) {
        const unsigned i = static_cast<unsigned>(std::countr_zero(quotes));
        if (i == 15) {  // its pair, if any, begins the next sixteen
          if (p + 16 == end) return end - 1;
          if (p[16] != '"') return p + 15;
          doubled = true;
          skip = 17;
          break;
        }
        if (!(quotes >> (i + 1) & 1)) return p + i;
        doubled = true;
        quotes &= ~(3u << i);
      }
      p += skip;
    }
#endif
    for (; p < end; ++p) {
      if (*p != '"') continue;
      if (p + 1 == end || p[1] != '"') return p;
      doubled = true;
      ++p;
    }
    return end;
  }

  // The whole rows at the start of `text` handed on as libcsv hands them (an empty cell without quotes
  // as none, a line end outside a row as a row end of its own). Stops before a row the text cuts short,
  // and, setting `unusual`, before one with a quote out of place or a cell past kQuickRow: libcsv reads
  // that one, and refuses it as it would. Returns the bytes taken.
  size_t quickRows(std::string_view text, bool& unusual) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char sep = format_.separator;
    const char* row = begin;
    while (row < end) {
      if (*row == '\r' || *row == '\n') {
        rowEnd(static_cast<unsigned char>(*row++));
        rethrow();
        continue;
      }
      spans_.clear();
      const char* p = row;
      char ending = 0;
      if (!plainRow(row, end, p, ending)) {
        spans_.clear();
        p = row;
        ending = 0;
      }
      while (!ending) {
        Span cell;
        if (p == end) return static_cast<size_t>(row - begin);
        if (*p == '"') {
          cell.quoted = true;
          cell.from = p + 1;
          const char* q = closingQuote(p + 1, end, cell.doubled);
          if (q + 1 >= end) return static_cast<size_t>(row - begin);
          cell.size = static_cast<size_t>(q - cell.from);
          p = q + 1;
          if (*p != sep && *p != '\r' && *p != '\n') break;  // a character after the closing quote
        } else {
          cell.from = p;
          p = cellEnd(p, end);
          if (p == end) return static_cast<size_t>(row - begin);
          if (*p == '"') break;  // a quote inside a cell without quotes
          cell.size = static_cast<size_t>(p - cell.from);
        }
        if (cell.size > kQuickRow) break;
        spans_.push_back(cell);
        if (*p != sep) ending = *p;
        ++p;
      }
      if (!ending) {
        unusual = true;
        return static_cast<size_t>(row - begin);
      }
      for (const Span& s : spans_) {
        if (!s.quoted) {
          cell(s.size ? s.from : nullptr, s.size);
        } else if (!s.doubled) {
          cell(s.from, s.size);
        } else if (plainCells_ && fields_ < width_ && s.size <= kCsvMaxCell && !error_) {
          // Straight into the row's cell, as cell() takes a plain one.
          emptyCellDue_ = false;
          blankRow_ = false;
          if (cells_.size() <= fields_) cells_.emplace_back();
          std::string& out = cells_[fields_++];
          out.resize(s.size + kUnquoteSlack);
          out.resize(unquote(out.data(), s.from, s.size));
        } else {
          unquoted_.resize(s.size + kUnquoteSlack);
          cell(unquoted_.data(), unquote(unquoted_.data(), s.from, s.size));
        }
      }
      rowEnd(static_cast<unsigned char>(ending));
      rethrow();
      row = p;
    }
    return static_cast<size_t>(row - begin);
  }
  // A row of well-formed cells whose line end the text holds, within kPlainRow bytes: its cells found 64
  // bytes at a time (a separator or line end within quotes is a character), into spans_; `next` past its
  // line end. False for any other row, which the cell-by-cell cut above takes, and refuses as it would.
  static constexpr size_t kPlainRow = 16384;
  bool plainRow(const char* row, const char* end, const char*& next, char& ending) {
    const char sep = format_.separator;
    const char* from = row;  // the cell being cut
    bool quoted = false;     // a quote in the row so far
    uint64_t carry = 0;      // all ones: the last block ended within quotes
    alignas(16) char block[64];
    for (const char* at = row; at < end && static_cast<size_t>(at - row) < kPlainRow; at += 64) {
      const size_t n = std::min<size_t>(64, static_cast<size_t>(end - at));
      const char* b = at;
      if (n < 64) {
        std::memcpy(block, at, n);
        std::memset(block + n, 0, 64 - n);
        b = block;
      }
      const uint64_t valid = n < 64 ? (uint64_t{1} << n) - 1 : ~uint64_t{0};
      const LineMasks m = lineMasks(b, sep);
      uint64_t quotes = m.quotes, ends = m.ends, seps = m.separators;
      quotes &= valid;
      uint64_t outside = valid;
      if (quotes | carry) {
        quoted = true;
        const uint64_t inside = prefixXor(quotes) ^ carry;
        outside &= ~inside;
        carry = inside >> 63 ? ~uint64_t{0} : 0;
      }
      ends &= outside;
      seps &= outside;
      const uint64_t stop = ends ? ends & (~ends + 1) : 0;  // the first line end
      const uint64_t before = stop ? stop - 1 : valid;
      for (uint64_t m = seps & before; m; m &= m - 1) {
        const char* s = at + std::countr_zero(m);
        if (!span(from, s, quoted)) return false;
        from = s + 1;
      }
      if (stop) {
        const char* e = at + std::countr_zero(stop);
        if (!span(from, e, quoted)) return false;
        ending = *e;
        next = e + 1;
        return true;
      }
    }
    return false;
  }
  // The cell [from, to) into spans_: as it stands, or its text between the quotes that open and close it,
  // each quote within doubled. False for a quote anywhere else.
  bool span(const char* from, const char* to, bool quotesInRow) {
    const size_t size = static_cast<size_t>(to - from);
    if (!quotesInRow) {
      spans_.push_back({from, size});
      return true;
    }
    if (size == 0 || *from != '"') {
      if (std::memchr(from, '"', size)) return false;
      spans_.push_back({from, size});
      return true;
    }
    if (size < 2 || to[-1] != '"') return false;
    bool doubled = false;
    for (const char *q = from + 1, *e = to - 1; q < e;) {
#ifdef QUILLON_CSV_SSE2
      if (e - q >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
        if (!m) {
          q += 16;
          continue;
        }
        q += std::countr_zero(m);
      }
#endif
      if (*q != '"') {
        ++q;
        continue;
      }
      if (q + 1 >= e || q[1] != '"') return false;
      doubled = true;
      q += 2;
    }
    spans_.push_back({from + 1, size - 2, true, doubled});
    return true;
  }

  // A quoted cell's text, each doubled quote made one, into `d`, which has kUnquoteSlack bytes to spare;
  // returns its size. Every quote in it is one of a pair.
  static constexpr size_t kUnquoteSlack = 16;
  static size_t unquote(char* d, const char* c, size_t size) {
    char* const start = d;
    const char* const e = c + size;
#ifdef QUILLON_CSV_SSE2
    const __m128i quote = _mm_set1_epi8('"');
    while (e - c >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
      const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
      if (!m) {
        d += 16;
        c += 16;
        continue;
      }
      const unsigned i = static_cast<unsigned>(std::countr_zero(m));
      d += i + 1;  // up to the quote, kept
      c += i + 2;  // and past its pair
    }
#endif
    for (; c < e; ++c) {
      *d++ = *c;
      c += *c == '"';  // its pair
    }
    return static_cast<size_t>(d - start);
  }

  struct Span {
    const char* from = nullptr;
    size_t size = 0;
    bool quoted = false, doubled = false;
  };
  std::vector<Span> spans_;
  std::string unquoted_;

  static void onCell(void* s, size_t len, void* self) {
    Reader& r = *static_cast<Reader*>(self);
    if (r.format_.strayQuotesAreText) r.passCell(static_cast<const char*>(s), len);
    r.cell(static_cast<const char*>(s), len);
  }
  static void onRowEnd(int c, void* self) {
    Reader& r = *static_cast<Reader*>(self);
    if (r.format_.strayQuotesAreText && c != -1) ++r.cellStart_;  // the line end
    r.rowEnd(c);
  }

  // Follows where the next cell begins past one libcsv has ended (a well-formed one: a cell that opens
  // with a quote is its text, each quote in it doubled, between two quotes), and past its separator.
  void passCell(const char* s, size_t len) {
    size_t raw = len;
    if (cellStart_ < text_.size() && text_[cellStart_] == '"')
      raw += 2 + static_cast<size_t>(std::count(s, s + len, '"'));
    cellStart_ += raw;
    if (cellStart_ < text_.size() && text_[cellStart_] == format_.separator) ++cellStart_;
  }

  // The cell being read, from its start to the next separator or line end, taken as it stands, its quotes
  // characters; the parser goes on afresh after it. Returns where.
  size_t strayQuoted(Parser& parser) {
    const size_t start = cellStart_;
    size_t stop = start;
    while (stop < text_.size() && text_[stop] != format_.separator && text_[stop] != '\r' && text_[stop] != '\n') ++stop;
    parser.reset();
    cell(text_.data() + start, stop - start);
    cellStart_ = std::min(stop + 1, text_.size());
    if (stop == text_.size())
      rowEnd(-1);
    else if (text_[stop] == format_.separator)
      emptyCellDue_ = true;  // unless a cell comes before the row ends: the fresh parser cannot know
    else
      rowEnd(static_cast<unsigned char>(text_[stop]));
    rethrow();
    return cellStart_;
  }

  [[noreturn]] void fail(int row, std::string column, std::string reason) {
    throw ExchangeError(row, std::move(column), std::move(reason));
  }
  void rethrow() {
    if (error_) std::rethrow_exception(error_);
  }
  // libcsv is C: nothing may be thrown through it. The first fault is kept and the rest of the text ignored.
  template <class F>
  void guarded(F&& f) {
    if (error_) return;
    try {
      f();
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  std::string columnName(size_t index) const { return index < header_.size() ? header_[index] : std::string(); }
  std::string cellNumber(size_t index) const {
    return index < header_.size() ? std::string() : "ячейка № " + std::to_string(index + 1) + ": ";
  }

  void parseFailed(csv_parser& p) {
    const int row = row_ + 1;
    const std::string column = columnName(fields_);
    switch (csv_error(&p)) {
      case CSV_EPARSE:
        fail(row, column,
             cellNumber(fields_) +
                 "лишняя кавычка: кавычка внутри ячейки без кавычек или сразу после закрывающей (в CSV кавычка "
                 "внутри ячейки удваивается, а ячейка с ней заключается в кавычки)");
      case CSV_ENOMEM:
        if (!cellLimitHit) throw std::bad_alloc();
        [[fallthrough]];
      default:
        fail(row, column, cellNumber(fields_) + "ячейка длиннее " + megabytes(kCsvMaxCell) + ", таких данных у элементов не бывает");
    }
  }

  void cell(const char* s, size_t len) {
    emptyCellDue_ = false;
    // Most cells need none of the checks below: taken as they are.
    if (plainCells_ && fields_ < width_ && len <= kCsvMaxCell && !error_) {
      if (s) blankRow_ = false;
      if (cells_.size() <= fields_) cells_.emplace_back();
      std::string& out = cells_[fields_++];
      if (len)
        out.assign(s, len);
      else
        out.clear();
      return;
    }
    guarded([&] {
      const int row = row_ + 1;
      const size_t limit = width_ ? width_ : kCsvMaxColumns;
      if (fields_ >= limit) {
        if (width_) fail(row, {}, "ячеек больше, чем столбцов в заголовке (" + std::to_string(width_) + ")");
        if (format_.header)
          fail(row, {}, "в заголовке больше " + std::to_string(kCsvMaxColumns) + " столбцов, у элементов столько полей нет");
        fail(row, {}, "больше " + std::to_string(kCsvMaxColumns) + " ячеек.");
      }
      const std::string_view v(s ? s : "", len);
      if (len > kCsvMaxCell)
        fail(row, columnName(fields_), cellNumber(fields_) + "ячейка длиннее " + megabytes(kCsvMaxCell));
      // In the header, which names fields, a NUL says the file is not text (UTF-16, say); below it a NUL is a
      // character a stored text may hold.
      if (format_.header && !width_ && v.find('\0') != std::string_view::npos)
        fail(row, {}, cellNumber(fields_) + "нулевой байт в заголовке: это не текстовый файл CSV");
      if (format_.checkUtf8 && !simdjson::validate_utf8(v.data(), v.size()))
        fail(row, columnName(fields_),
             cellNumber(fields_) + (format_.encodingMixed
                                        ? "байт не в кодировке UTF-8, а остальной текст файла в UTF-8: файл в "
                                          "смешанной кодировке; сохраните его заново целиком в UTF-8"
                                        : "неверная последовательность байтов UTF-8 (файл начинается с метки UTF-8)"));
      if (s) blankRow_ = false;
      if (cells_.size() <= fields_) cells_.emplace_back();
      std::string& out = cells_[fields_];
      out.clear();
      if (format_.encoding == CsvEncoding::Windows1251)
        appendCp1251AsUtf8(out, v);
      else if (!v.empty())
        out.append(v);
      if (format_.formulaGuarded && out.size() > 1 && out[0] == kFormulaGuard && needsGuard(std::string_view(out).substr(1)))
        out.erase(0, 1);
      ++fields_;
    });
  }

  [[noreturn]] void widthFault(int row, size_t n) {
    fail(row, {}, "ячеек " + std::to_string(n) + ", а столбцов в заголовке " + std::to_string(width_) +
                      " (в каждой строке их должно быть столько же)");
  }

  void rowEnd(int c) {
    if (emptyCellDue_) cell(nullptr, 0);
    guarded([&] {
      const bool crlfTail = c == '\n' && lastEnd_ == '\r';
      lastEnd_ = c;
      if (!fields_) {
        // A line with nothing on it: counted as a spreadsheet counts it, unless it is the LF of a CRLF.
        if (c != -1 && !crlfTail) ++row_;
        if (crlfTail) lastEnd_ = 0;
        return;
      }
      if (row_ == INT_MAX) fail(0, {}, "больше " + std::to_string(INT_MAX) + " строк");
      ++row_;
      const size_t n = fields_;
      const bool blank = blankRow_;
      fields_ = 0;
      blankRow_ = true;
      // Empty cells without quotes: below a header, a row (an element whose every value is empty) once a
      // row with a value follows; after the last such row they are what a spreadsheet leaves below its
      // table. Before a header, and without one (a paste), a blank line.
      if (blank && format_.header && width_) {
        pendingBlank_.push_back({row_, n});
        return;
      }
      if (blank) return;
      for (const auto& [number, cells] : pendingBlank_) {
        if (cells != width_) widthFault(number, cells);
        if (emptyRow_.size() != width_) emptyRow_.assign(width_, std::string());
        rows_.row(number, emptyRow_);
      }
      pendingBlank_.clear();
      if (format_.header && !width_) {
        width_ = n;
        header_.assign(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(n));
        plainCells_ = format_.encoding == CsvEncoding::Utf8 && !format_.checkUtf8 && !format_.formulaGuarded;
      } else if (width_ && n != width_) {
        widthFault(row_, n);
      }
      rows_.row(row_, std::span<const std::string>(cells_.data(), n));
    });
  }

  CsvRows& rows_;
  const DelimitedText& format_;
  int row_ = 0;  // the rows ended so far, blank ones included
  int lastEnd_ = 0;
  size_t fields_ = 0;  // the cells of the row being read so far
  std::string_view text_;
  size_t cellStart_ = 0;  // leniently, where the cell being read began: a stray quote makes it a text
  bool blankRow_ = true;  // so far, its cells are empty and none quoted
  bool emptyCellDue_ = false;  // a separator after a stray-quoted cell: an empty cell, unless one follows
  size_t width_ = 0;   // the header's; 0 before it
  bool plainCells_ = false;  // below the header, a cell within the width and the limit is taken as it is
  std::vector<std::string> cells_;
  std::vector<std::string> header_;
  std::vector<std::pair<int, size_t>> pendingBlank_;  // rows of empty cells not followed by a row yet: number, cells
  std::vector<std::string> emptyRow_;
  std::exception_ptr error_;
};

}  // namespace

ExchangeError::ExchangeError(int row_, std::string column_, std::string reason_)
    : std::runtime_error(placeOf(row_, column_) + reason_),
      row(row_),
      column(std::move(column_)),
      reason(std::move(reason_)) {}

std::string encodingNote(CsvEncoding e) {
  return e == CsvEncoding::Windows1251 ? "файл прочитан в кодировке Windows-1251" : std::string();
}

char detectSeparator(std::string_view bytes) {
  size_t comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (const char c : bytes) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\r' || c == '\n') break;
    comma += c == ',';
    semicolon += c == ';';
    tab += c == '\t';
  }
  if (comma >= semicolon && comma >= tab) return ',';
  return semicolon >= tab ? ';' : '\t';
}

void readDelimited(std::string_view bytes, const DelimitedText& format, CsvRows& rows) {
  Reader(rows, format).read(bytes);
}

CsvInfo readCsv(const TextPieces& text, const CsvScan& scan, CsvRows& rows) {
  if (scan.utf16)
    throw ExchangeError(0, {}, "файл в кодировке UTF-16; сохраните таблицу как CSV в UTF-8 или в Windows-1251");
  const CsvInfo info = scan.info;
  // With the mark the text is UTF-8 and a bad sequence is a fault; without it, text that is not UTF-8 is
  // taken for Windows-1251, in which every byte is a character, unless it is mostly UTF-8: then the bytes
  // that break it were pasted in from elsewhere, and the file is refused at the first of them.
  DelimitedText format;
  format.separator = info.separator;
  format.encoding = info.encoding;
  format.checkUtf8 = scan.bom || scan.mixed;
  format.encodingMixed = scan.mixed;
  // Spreadsheets save a CSV back with ';' where the locale has it, but not always with the mark.
  format.formulaGuarded = info.separator == ';';
  try {
    size_t mark = scan.bom ? 3 : 0;
    Reader(rows, format).read([&](const PutPiece& put) {
      text([&](std::string_view piece) {
        const size_t k = std::min(mark, piece.size());
        piece.remove_prefix(k);
        mark -= k;
        if (!piece.empty()) put(piece);
      });
    });
  } catch (const ExchangeError& e) {
    if (info.encoding != CsvEncoding::Windows1251) throw;
    throw ExchangeError(e.row, e.column, e.reason + " (" + encodingNote(info.encoding) + ")");
  }
  return info;
}

CsvInfo readCsv(std::string_view bytes, CsvRows& rows) {
  const TextPieces text = [bytes](const PutPiece& put) { put(bytes); };
  return readCsv(text, scanCsv(text), rows);
}

}  // namespace quillon
