/*
 * Hashes bytes with XXH3, in one call or piece by piece through a heap-allocated state that lives
 * as long as its hasher. Both routes use the unseeded 64-bit variant, so pieces added in order
 * hash to the same value as their concatenation.
 */
#include "archive/file_stamp.h"

#include <new>

#include <xxhash.h>

#include "archive/file_io.h"

namespace quillon {

uint64_t contentHash(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

std::optional<FileStamp> stampFile(const std::string& path) {
  std::string bytes;
  FileError error;
  FileStamp stamp;
  if (!readWholeFile(path, bytes, error, &stamp)) return std::nullopt;
  return stamp;
}

ContentHasher::ContentHasher() : state_(XXH3_createState()) {
  if (!state_) throw std::bad_alloc();
  XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

ContentHasher::~ContentHasher() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void ContentHasher::add(std::string_view piece) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), piece.data(), piece.size());
}

uint64_t ContentHasher::hash() const { return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state_)); }

}  // namespace quillon
