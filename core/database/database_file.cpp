/*
 * Turns a database's bytes into elements and back, through a KindHandler that reads and writes the
 * single records. Both directions share one order: version tag, signature, element count, database
 * code, records. Loading also accepts the kind's previous tag, and saving writes whatever tag it
 * is given.
 */
#include "database/database_file.h"

#include "database/kind_handler.h"

namespace quillon {

// Reads just the two leading strings and catches nothing, so a read error reaches the caller.
FileKind readFileKind(std::string_view bytes) {
  ArchiveReader in(bytes);
  FileKind k;
  k.versionTag = in.readString();
  k.signature = in.readString();
  return k;
}

LoadResult loadDatabase(std::string_view bytes, const KindHandler& kind) {
  LoadResult r;
  ArchiveReader in(bytes);
  try {
    r.db.versionTag = in.readString();
    const std::string previous = kind.kind().previousTag;
    // An empty previousTag means no older format; without this test an empty tag in the file would
    // match it.
    const bool old = !previous.empty() && r.db.versionTag == previous;
    if (old) {
      r.db.convertedFrom = r.db.versionTag;
      r.db.versionTag = kind.kind().currentTag;
    }
    r.db.signature = in.readString();
    const int32_t count = in.readInt();
    if (!old || kind.previousHasDatabaseCode()) r.db.databaseCode = in.readInt();
    // The count is not trusted: records are read until it is reached or the bytes run out.
    for (int32_t i = 0; i < count; ++i) r.db.elements.push_back(kind.read(in, old));
  } catch (const ArchiveError& e) {
    // What was read before the error stays in the result, so a caller must check `error` before
    // taking the list as whole.
    r.error = e;
  }
  return r;
}

std::string saveDatabase(std::string_view versionTag, std::string_view signature, int32_t databaseCode,
                         const std::vector<Element>& elements, const KindHandler& kind) {
  ArchiveWriter out;
  size_t estimate = 64;
  for (const auto& e : elements) estimate += e.payloadBytes() + e.size();
  out.reserve(estimate);
  out.writeString(versionTag);
  out.writeString(signature);
  out.writeInt(static_cast<int32_t>(elements.size()));
  out.writeInt(databaseCode);
  for (const auto& e : elements) kind.write(out, e);
  return out.take();
}

int32_t leadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The limit is 2^31, one above the int32 maximum, so "-2147483648" survives negation while
    // "2147483648" is cut to 2147483647 below.
    if (v > 2147483648LL) v = 2147483648LL;  // saturate rather than wrap
  }
  if (negative) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<int32_t>(v);
}

}  // namespace quillon
