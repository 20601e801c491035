/*
 * Feeds the generic document machinery with one list of records and a two-text header, passing
 * records through the type's codec. A file is first tried by takes, which reads its header alone;
 * load then replaces the texts and the list, and fileBytes writes the same three members back.
 */
#include "core/document/plain_document.h"

#include "core/formats/file_type.h"
#include "core/formats/plain_file.h"
#include "core/formats/type_messages.h"
#include "core/ui/file_messages.h"

namespace quillon {

PlainDocument::PlainDocument(Ui& ui, const FileType& type, History* history)
    : Document(ui, type, *this, history), ui_(ui), records_(*type.records) {}

void PlainDocument::encode(int32_t, const Element& item, ArchiveWriter& out) const { records_.codec.write(out, item); }

Element PlainDocument::decode(int32_t, ArchiveReader& in) const { return records_.codec.read(in, false); }

bool PlainDocument::setHeader(const std::vector<std::string>& texts) {
  // The order is that of header(): version first, then name. Another count is refused before
  // either text is touched.
  if (texts.size() != 2) return false;
  edited(versionText_, texts[0]);
  edited(nameText_, texts[1]);
  return true;
}

// A file whose header cannot be read, or reads as binary data, is not taken at all.
bool PlainDocument::takes(const std::string& path, const std::string& bytes) {
  try {
    ArchiveReader in(bytes);
    const PlainHeader h = readPlainHeader(in, records_);
    if (binaryText(h.versionTag) || binaryText(h.name)) {
      reportNotOfType(ui_, path, type());
      return false;
    }
  } catch (const ArchiveError& e) {
    reportNotOfType(ui_, path, type(), e.message(path));
    return false;
  }
  return true;
}

std::optional<std::string> PlainDocument::refusesBase(const std::string& bytes) const {
  try {
    ArchiveReader in(bytes);
    readPlainHeader(in, records_);
  } catch (const ArchiveError&) {
    return "исходный файл не читается";
  }
  return std::nullopt;
}

DocumentContent::Loaded PlainDocument::load(const std::string& bytes, bool quiet) {
  PlainFile r = loadPlainFile(records_, bytes);
  // The hook runs while the texts and items_ are still those of the previous list; listReset comes
  // after the new ones are in place.
  reading(r.header, quiet);
  versionText_ = r.header.versionTag;
  nameText_ = r.header.name;
  items_ = std::move(r.records);
  listReset();
  // The error travels with the count, so records can be in the list even when it is set.
  return {r.error, items_.size()};
}

void PlainDocument::startNew() {
  items_.clear();
  versionText_.clear();
  nameText_.clear();
  listReset();
}

std::string PlainDocument::fileBytes() const { return savePlainFile(records_, versionText_, nameText_, items_); }

}  // namespace quillon
