#pragma once
// A document of one list of plain records under a header of two texts, the version and a name (colour
// codes, price lists): all of its file, journal and lists is the type's declaration, and an editor over it
// keeps only its commands and how its list shows.
#include <string>
#include <vector>

#include "core/document/document.h"

namespace quillon {

struct PlainHeader;
struct PlainRecords;

class PlainDocument : protected DocumentContent, public Document {
 public:
  // `type` holds plain records.
  PlainDocument(Ui& ui, const FileType& type, History* history);

 protected:
  // A file's header read, before its records are taken (`quiet`: a recovery).
  virtual void reading(const PlainHeader& header, bool quiet) {
    (void)header;
    (void)quiet;
  }
  // The list is another one (opened, or new): its view starts again.
  virtual void listReset() = 0;

  bool hasList(int32_t list) const override { return list == 0; }
  std::vector<Element>& itemsOf(int32_t) override { return items_; }
  void encode(int32_t list, const Element& item, ArchiveWriter& out) const override;
  Element decode(int32_t list, ArchiveReader& in) const override;
  std::vector<std::string> header() const override { return {versionText_, nameText_}; }
  bool setHeader(const std::vector<std::string>& texts) override;
  bool takes(const std::string& path, const std::string& bytes) override;
  std::optional<std::string> refusesBase(const std::string& bytes) const override;
  Loaded load(const std::string& bytes, bool quiet) override;
  void startNew() override;
  std::string fileBytes() const override;

  Ui& ui_;
  std::vector<Element> items_;
  std::string versionText_, nameText_;

 private:
  const PlainRecords& records_;
};

}  // namespace quillon
