#include "core/sheets/sheet_zip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/sheets/csv.h"

namespace quillon::sheet {

void damaged(const std::string& why) { throw ExchangeError(0, {}, "файл повреждён: " + why); }

Zip::Zip(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (src) {
    zip_ = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!zip_) zip_source_free(src);
  }
  zip_error_fini(&error);
  if (!zip_) damaged("архив ZIP не читается");
}

Zip::~Zip() { zip_discard(zip_); }

bool Zip::has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

std::vector<std::string> Zip::names() const {
  std::vector<std::string> out;
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0)) out.emplace_back(name);
  return out;
}

void Zip::read(const std::string& name, size_t limit, const std::function<void(std::string_view)>& take) const {
  std::vector<char> buffer(64 * 1024);
  read(
      name, limit, [&](size_t) { return buffer.data(); },
      [&](size_t n) { take(std::string_view(buffer.data(), n)); });
}

void Zip::read(const std::string& name, size_t limit, const std::function<char*(size_t)>& room,
               const std::function<void(size_t)>& filled) const {
  const zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
  if (index < 0) damaged("в архиве нет части «" + name + "»");
  zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (!f) damaged("часть «" + name + "» архива не открывается (зашифрована или сжата неизвестным способом)");
  struct Closer {
    zip_file_t* f;
    ~Closer() { zip_fclose(f); }
  } closer{f};
  // An archive that owns to more is refused before anything is unpacked; one that lies is counted.
  zip_stat_t st;
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > limit)
    tooLarge(name, limit);
  constexpr size_t kPiece = 64 * 1024;
  size_t total = 0;
  for (;;) {
    char* buffer = room(kPiece);
    const zip_int64_t n = zip_fread(f, buffer, kPiece);
    if (n < 0) damaged("часть «" + name + "» архива не распаковывается");
    if (n == 0) break;
    total += static_cast<size_t>(n);
    if (total > limit) tooLarge(name, limit);
    filled(static_cast<size_t>(n));
  }
}

void Zip::tooLarge(const std::string& name, size_t limit) {
  damaged("часть «" + name + "» архива распаковывается в больше чем " + std::to_string(limit >> 20) +
          " МиБ, таких таблиц не бывает");
}

struct Deflater::State {
  z_stream z{};
};

Deflater::Deflater(std::function<void(std::string_view)> out) : z_(std::make_unique<State>()), put_(std::move(out)), buffer_(1 << 16) {
  // Level 1: a large table's text deflates three to four times faster than at the default level, and
  // to a book about a fifth larger.
  if (deflateInit2(&z_->z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
}

Deflater::~Deflater() { deflateEnd(&z_->z); }

void Deflater::add(std::string_view bytes) {
  crc_ = static_cast<uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  in_ += bytes.size();
  run(bytes.data(), bytes.size(), Z_NO_FLUSH);
}

void Deflater::flush() { run(nullptr, 0, Z_SYNC_FLUSH); }
void Deflater::finish() { run(nullptr, 0, Z_FINISH); }

void Deflater::run(const char* p, size_t n, int mode) {
  z_stream& z = z_->z;
  do {
    // zlib counts in 32 bits: a larger piece goes in parts.
    const size_t part = std::min<size_t>(n, size_t(1) << 30);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    z.avail_in = static_cast<uInt>(part);
    p += part;
    n -= part;
    const int flush = n ? Z_NO_FLUSH : mode;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer_.data());
      z.avail_out = static_cast<uInt>(buffer_.size());
      const int r = deflate(&z, flush);
      if (r == Z_STREAM_ERROR) throw std::bad_alloc();
      const size_t made = buffer_.size() - z.avail_out;
      out_ += made;
      if (made) put_(std::string_view(buffer_.data(), made));
    } while (z.avail_out == 0 || z.avail_in != 0);
  } while (n);
}

namespace {

void le(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
constexpr uint64_t kMax32 = 0xFFFFFFFF;
constexpr int kDosDate = (1 << 5) | 1;  // 1980-01-01, as the book's parts have always been dated

}  // namespace

void ZipWriter::emit(std::string_view bytes) {
  at_ += bytes.size();
  put_(bytes);
}

void ZipWriter::add(const std::string& name, std::string_view bytes) {
  std::string packed;
  Deflater d([&](std::string_view piece) { packed += piece; });
  d.add(bytes);
  d.finish();
  add(name, d.crc(), d.size(), d.packed(), [&](const std::function<void(std::string_view)>& put) { put(packed); });
}

void ZipWriter::add(const std::string& name, uint32_t crc, uint64_t size, uint64_t packed,
                    const std::function<void(const std::function<void(std::string_view)>&)>& write) {
  const bool wide = size >= kMax32 || packed >= kMax32;
  entries_.push_back({name, crc, size, packed, at_});
  std::string h;
  le(h, 0x04034b50, 4);
  le(h, wide ? 45 : 20, 2);
  le(h, 0, 2);  // flags
  le(h, 8, 2);  // deflated
  le(h, 0, 2);
  le(h, kDosDate, 2);
  le(h, crc, 4);
  le(h, wide ? kMax32 : packed, 4);
  le(h, wide ? kMax32 : size, 4);
  le(h, name.size(), 2);
  le(h, wide ? 20 : 0, 2);
  h += name;
  if (wide) {
    le(h, 1, 2);
    le(h, 16, 2);
    le(h, size, 8);
    le(h, packed, 8);
  }
  emit(h);
  const uint64_t start = at_;
  write([&](std::string_view piece) { emit(piece); });
  if (at_ - start != packed) throw std::runtime_error("книга Excel не записана: часть «" + name + "» не того размера");
}

void ZipWriter::finish() {
  const uint64_t directory = at_;
  for (const Entry& e : entries_) {
    const bool wide = e.size >= kMax32 || e.packed >= kMax32 || e.offset >= kMax32;
    std::string extra;
    if (wide) {
      le(extra, 1, 2);
      le(extra, 24, 2);
      le(extra, e.size, 8);
      le(extra, e.packed, 8);
      le(extra, e.offset, 8);
    }
    std::string h;
    le(h, 0x02014b50, 4);
    le(h, (3 << 8) | 45, 2);  // made on Unix
    le(h, wide ? 45 : 20, 2);
    le(h, 0, 2);
    le(h, 8, 2);
    le(h, 0, 2);
    le(h, kDosDate, 2);
    le(h, e.crc, 4);
    le(h, wide ? kMax32 : e.packed, 4);
    le(h, wide ? kMax32 : e.size, 4);
    le(h, e.name.size(), 2);
    le(h, extra.size(), 2);
    le(h, 0, 2);  // comment
    le(h, 0, 2);  // disk
    le(h, 0, 2);  // internal attributes
    le(h, uint64_t{0100644} << 16, 4);
    le(h, wide ? kMax32 : e.offset, 4);
    h += e.name;
    h += extra;
    emit(h);
  }
  const uint64_t size = at_ - directory;
  std::string end;
  if (directory >= kMax32 || size >= kMax32) {
    const uint64_t record = at_;
    le(end, 0x06064b50, 4);
    le(end, 44, 8);
    le(end, 45, 2);
    le(end, 45, 2);
    le(end, 0, 4);
    le(end, 0, 4);
    le(end, entries_.size(), 8);
    le(end, entries_.size(), 8);
    le(end, size, 8);
    le(end, directory, 8);
    le(end, 0x07064b50, 4);
    le(end, 0, 4);
    le(end, record, 8);
    le(end, 1, 4);
  }
  le(end, 0x06054b50, 4);
  le(end, 0, 2);
  le(end, 0, 2);
  le(end, entries_.size(), 2);
  le(end, entries_.size(), 2);
  le(end, std::min(size, kMax32), 4);
  le(end, std::min(directory, kMax32), 4);
  le(end, 0, 2);
  emit(end);
}

bool isZip(std::string_view bytes) { return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06"); }

}  // namespace quillon::sheet
