/*
 * Reads and writes element databases, a short header followed by records whose layout a
 * KindHandler supplies. Loading goes through readDatabaseHeader, which marks a file of the
 * previous layout by filling convertedFrom, and that mark then decides how the records are read.
 * loadDatabase builds the elements in memory, while checkDatabase steps over them first and
 * forEachRecord walks the same bytes a second time. The end of the file declares the type for the
 * file type table, with its test for recognising a database.
 */
#include "core/formats/database_file.h"

#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/formats/file_type.h"
#include "core/ui/file_messages.h"
#include "core/kinds/kinds.h"

namespace quillon {

// Needs no KindHandler, so a caller can look one up by the signature before reading the full
// header. The tag is returned as the file has it, unconverted.
FileKind readFileKind(std::string_view bytes) {
  ArchiveReader in(bytes);
  FileKind k;
  k.versionTag = in.readString();
  k.signature = in.readString();
  return k;
}

DatabaseHeader readDatabaseHeader(ArchiveReader& in, const KindHandler& kind) {
  DatabaseHeader h;
  h.versionTag = in.readString();
  const std::string previous = kind.kind().previousTag;
  // Without the empty check, a kind that has no previous tag would take a file with an empty tag
  // for an old one.
  const bool old = !previous.empty() && h.versionTag == previous;
  if (old) {
    h.convertedFrom = h.versionTag;
    h.versionTag = kind.kind().currentTag;
  }
  h.signature = in.readString();
  h.elementCount = in.readInt();
  // Reading a code that an old header lacks would swallow the first bytes of the records.
  if (!old || kind.previousHasDatabaseCode()) h.databaseCode = in.readInt();
  return h;
}

namespace {
// The header into `db`; returns the element count it states.
int32_t readHeaderInto(ArchiveReader& in, const KindHandler& kind, DatabaseFile& db) {
  DatabaseHeader h = readDatabaseHeader(in, kind);
  db.versionTag = std::move(h.versionTag);
  db.signature = std::move(h.signature);
  db.convertedFrom = std::move(h.convertedFrom);
  db.databaseCode = h.databaseCode;
  return h.elementCount;
}
}  // namespace

LoadResult loadDatabase(std::string_view bytes, const KindHandler& kind) {
  LoadResult r;
  ArchiveReader in(bytes);
  try {
    const int32_t count = readHeaderInto(in, kind, r.db);
    // versionTag already holds the current tag by now, so convertedFrom is what still tells the
    // layout.
    const bool old = !r.db.convertedFrom.empty();
    // The count is not trusted: records are read until it is reached or the bytes run out.
    for (int32_t i = 0; i < count; ++i) r.db.elements.push_back(kind.read(in, old));
  } catch (const ArchiveError& e) {
    r.error = e;
  }
  return r;
}

CheckedDatabase checkDatabase(std::string_view bytes, const KindHandler& kind) {
  CheckedDatabase c;
  LoadResult& r = c.loaded;
  ArchiveReader in(bytes);
  try {
    const int32_t count = readHeaderInto(in, kind, r.db);
    // Taken between the header and the first skip, while the reader stands on the first record.
    c.records = in.position();
    const bool old = !r.db.convertedFrom.empty();
    for (int32_t i = 0; i < count; ++i) kind.skip(in, old);
  } catch (const ArchiveError& e) {
    r.error = e;
  }
  return c;
}

void forEachRecord(std::string_view bytes, const KindHandler& kind, const CheckedDatabase& checked,
                   const std::function<void(Source&)>& take) {
  // CheckedDatabase doesn't keep the count, so the header is read again. `bytes` must be the ones
  // that were checked, as `records` is an offset into them. An ArchiveError is not caught here and
  // reaches the caller.
  ArchiveReader header(bytes);
  const int32_t count = readDatabaseHeader(header, kind).elementCount;
  ArchiveReader in(bytes.substr(checked.records));
  if (!checked.loaded.db.convertedFrom.empty()) {  // the previous layout, converted through an element
    for (int32_t i = 0; i < count; ++i) {
      const Element e = kind.read(in, true);
      ElementSource src(e);
      take(src);
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    // The sources share one reader, so a record that `take` left half read would shift the start
    // of the next.
    ArchiveSource src(in);
    take(src);
  }
}

void writeDatabaseHeader(ArchiveWriter& out, std::string_view versionTag, std::string_view signature,
                         int32_t elementCount, int32_t databaseCode) {
  out.writeString(versionTag);
  out.writeString(signature);
  out.writeInt(elementCount);
  out.writeInt(databaseCode);
}

std::string saveDatabase(std::string_view versionTag, std::string_view signature, int32_t databaseCode,
                         const std::vector<Element>& elements, const KindHandler& kind) {
  ArchiveWriter out;
  size_t estimate = 64;
  for (const auto& e : elements) estimate += e.payloadBytes() + e.size();
  out.reserve(estimate);
  writeDatabaseHeader(out, versionTag, signature, static_cast<int32_t>(elements.size()), databaseCode);
  for (const auto& e : elements) kind.write(out, e);
  return out.take();
}

// Text after the digits is ignored: " -12ab" gives -12.
int32_t leadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The cap is one above the largest int32_t so that "-2147483648" keeps its value; a positive
    // 2147483648 is lowered to 2147483647 after the loop. Capping at each digit also keeps v * 10
    // within 64 bits.
    if (v > 2147483648LL) v = 2147483648LL;  // saturate rather than wrap
  }
  if (negative) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<int32_t>(v);
}

}  // namespace quillon

namespace quillon {
namespace {

// Two texts and a count, the second text a kind's signature.
std::optional<FileIdentity> recogniseDan(std::string_view start, bool, const std::string&) {
  try {
    ArchiveReader in(start);
    const std::string tag = in.readString();
    const std::string signature = in.readString();
    // The count's value is dropped, but a start too short to hold one throws here and so is not
    // recognised.
    in.readInt();
    if (!binaryText(tag) && !binaryText(signature) && kindBySignature(signature))
      return FileIdentity{FileFormat::Dan, signature};
  } catch (const ArchiveError&) {
  }
  return std::nullopt;
}

std::string describeDan(std::string_view signature) {
  // An unknown signature leaves the quotes empty.
  const KindHandler* h = kindBySignature(signature);
  return std::string("база данных «") + (h ? h->kind().listText : "") + "»";
}

}  // namespace

const FileType& databaseFileType() {
  static const FileType type{
      .id = FileFormat::Dan,
      .name = "dan",
      .title = "База данных",
      .noun = "база данных",
      .filterName = "Данные",
      .notOne = "базой данных",
      .extensions = {".dan"},
      .header = {{"versionTag", "Версия"}, {"signature", "Спецификация"}, {"databaseCode", "Код"}},
      .recordsBySignature = true,
      .recognise = recogniseDan,
      .describe = describeDan,
  };
  return type;
}

}  // namespace quillon
