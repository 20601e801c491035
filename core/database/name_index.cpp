#include "core/database/name_index.h"

#include "core/archive/file_stamp.h"

namespace quillon {

uint64_t NameIndex::hashOf(std::string_view name) {
  const uint64_t h = contentHash(name);
  return h == 0 ? 1 : h;
}

// Open addressing, probed in order from the hash's place in the table (its high bits scaled to the size).
size_t NameIndex::slotOf(uint64_t hash) const {
  const size_t n = hashes_.size();
  size_t at = static_cast<size_t>((static_cast<unsigned __int128>(hash) * n) >> 64);
  while (hashes_[at] != 0 && hashes_[at] != hash) at = at + 1 == n ? 0 : at + 1;
  return at;
}

void NameIndex::put(uint64_t hash, uint32_t count) {
  const size_t at = slotOf(hash);
  if (hashes_[at] == 0) ++used_;
  hashes_[at] = hash;
  counts_[at] = count;
}

// Room for `atLeast` names at most four in five slots full.
void NameIndex::grow(size_t atLeast) {
  const size_t wanted = atLeast + atLeast / 2 + 16;
  if (wanted <= hashes_.size() && atLeast * 5 <= hashes_.size() * 4) return;
  std::vector<uint64_t> hashes(wanted, 0);
  std::vector<uint32_t> counts(wanted, 0);
  hashes.swap(hashes_);
  counts.swap(counts_);
  used_ = 0;
  for (size_t k = 0; k < hashes.size(); ++k)
    if (hashes[k] != 0) put(hashes[k], counts[k]);
}

void NameIndex::add(std::string_view name) {
  if ((used_ + 1) * 5 > hashes_.size() * 4) grow(2 * (used_ + 1));
  const uint64_t h = hashOf(name);
  const size_t at = slotOf(h);
  if (hashes_[at] == 0) {
    hashes_[at] = h;
    ++used_;
  }
  ++counts_[at];
}

void NameIndex::remove(std::string_view name) {
  if (hashes_.empty()) return;
  const size_t at = slotOf(hashOf(name));
  if (hashes_[at] == 0 || --counts_[at] > 0) return;
  // The slot emptied, and those after it that probed past it moved back, so that every lookup still ends
  // at its own slot or an empty one.
  const size_t n = hashes_.size();
  size_t hole = at;
  hashes_[hole] = 0;
  counts_[hole] = 0;
  --used_;
  for (size_t next = hole + 1 == n ? 0 : hole + 1; hashes_[next] != 0; next = next + 1 == n ? 0 : next + 1) {
    const size_t home = static_cast<size_t>((static_cast<unsigned __int128>(hashes_[next]) * n) >> 64);
    // Whether `home` lies cyclically in (hole, next]: then the entry stays.
    const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (stays) continue;
    hashes_[hole] = hashes_[next];
    counts_[hole] = counts_[next];
    hashes_[next] = 0;
    counts_[next] = 0;
    hole = next;
  }
}

bool NameIndex::mayHold(std::string_view name) const {
  return !hashes_.empty() && hashes_[slotOf(hashOf(name))] != 0;
}

void NameIndex::clear() {
  hashes_.clear();
  counts_.clear();
  hashes_.shrink_to_fit();
  counts_.shrink_to_fit();
  used_ = 0;
}

}  // namespace quillon
