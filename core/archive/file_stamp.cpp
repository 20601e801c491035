/*
 * Computes 64-bit XXH3 hashes, either over one buffer or piece by piece, and both ways give the
 * same value for the same bytes.
 */
#include "core/archive/file_stamp.h"

#include <new>

#include <xxhash.h>

#include "core/archive/file_io.h"

namespace quillon {

uint64_t contentHash(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

std::optional<FileStamp> stampFile(const std::string& path) {
  // Hashed as it is read: no copy of a large file is held beside the editor's.
  FileReader file;
  FileError error;
  if (!file.open(path, error)) return std::nullopt;
  ContentHasher hasher;
  // Counted from the bytes hashed, not taken from file.size(), so size and hash describe the same
  // bytes even if the file's length changes after open.
  uint64_t size = 0;
  char buf[1 << 16];
  for (size_t n = 0;;) {
    if (!file.read(buf, sizeof buf, n, error)) return std::nullopt;
    if (n == 0) break;
    hasher.add({buf, n});
    size += n;
  }
  return FileStamp{size, file.modified(), hasher.hash()};
}

ContentHasher::ContentHasher() : state_(XXH3_createState()) {
  // Throwing here means the destructor never runs, so no later method sees a null state.
  if (!state_) throw std::bad_alloc();
  XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

ContentHasher::~ContentHasher() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void ContentHasher::add(std::string_view piece) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), piece.data(), piece.size());
}

uint64_t ContentHasher::hash() const { return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state_)); }

}  // namespace quillon
