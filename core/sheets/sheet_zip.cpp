/*
 * Opens a zip archive held in memory and unpacks its parts piece by piece, counting the bytes as
 * they come. A Zip is usable once its constructor returns, since one that cannot be opened throws;
 * read then looks a part up by name, borrows a buffer for each piece and hands the filled length
 * on. Faults end in damaged, which throws ExchangeError for row 0.
 */
#include "core/sheets/sheet_zip.h"

#include <zip.h>

#include <vector>

#include "core/sheets/csv.h"

namespace quillon::sheet {

void damaged(const std::string& why) { throw ExchangeError(0, {}, "файл повреждён: " + why); }

Zip::Zip(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, and libzip does not copy it either, so the bytes
  // must outlive the Zip.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (src) {
    zip_ = zip_open_from_source(src, ZIP_RDONLY, &error);
    // On success the archive owns the source; after a failure it is still ours to free.
    if (!zip_) zip_source_free(src);
  }
  zip_error_fini(&error);
  if (!zip_) damaged("архив ZIP не читается");
}

Zip::~Zip() { zip_discard(zip_); }

bool Zip::has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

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
  // Closes the part on each way out, a throw from damaged or from a callback included.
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
    // The piece that crosses the limit is refused before filled hears of it; earlier pieces have
    // already been handed over.
    if (total > limit) tooLarge(name, limit);
    filled(static_cast<size_t>(n));
  }
}

void Zip::tooLarge(const std::string& name, size_t limit) {
  damaged("часть «" + name + "» архива распаковывается в больше чем " + std::to_string(limit >> 20) +
          " МиБ, таких таблиц не бывает");
}

bool isZip(std::string_view bytes) { return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06"); }

}  // namespace quillon::sheet
