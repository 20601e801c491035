#pragma once
// What every element kind provides to the database editor. The editor knows no record fields.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/element.h"
#include "database/element_kind.h"
#include "json/json.h"

namespace quillon {

class ArchiveReader;
class ArchiveWriter;
class Ui;

class KindHandler {
 public:
  virtual ~KindHandler() = default;
  virtual const ElementKind& kind() const = 0;
  // The OK box announcing that an old file is converted (exact text, "\r" line ends).
  virtual std::string conversionMessage() const = 0;
  virtual bool previousHasDatabaseCode() const { return true; }

  virtual Element read(ArchiveReader& in, bool previousLayout) const = 0;
  virtual void write(ArchiveWriter& out, const Element& e) const = 0;

  virtual std::string_view typeName(const Element& e) const = 0;  // the first field
  virtual std::string listLine(const Element& e) const { return std::string(typeName(e)); }
  virtual bool duplicateTested(const Element&) const { return true; }
  virtual bool clearsAnalogs() const { return false; }
  virtual void clearAnalog(Element&) const {}
  virtual bool hasCopyAndAdd() const { return true; }

  // The input dialogs. Add and copy-and-add return the new element on OK; edit changes `e` on OK.
  virtual std::optional<Element> add(Ui& ui, int subgroupCode) const = 0;
  virtual bool edit(Ui& ui, Element& e) const = 0;
  virtual std::optional<Element> copyAndAdd(Ui& ui, const Element& source) const = 0;

  // Add that may give several elements at once. A batch (from the picture files of a folder) goes in
  // without the duplicate warning: a name held already, or earlier in the batch, is skipped.
  struct Added {
    std::vector<Element> elements;
    bool batch = false;
  };
  virtual std::optional<Added> addSeveral(Ui& ui, int subgroupCode) const {
    auto e = add(ui, subgroupCode);
    if (!e) return std::nullopt;
    Added a;
    a.elements.push_back(std::move(*e));
    return a;
  }

  // UTF-8 JSON; fromJson throws json::Error naming what is wrong.
  virtual json::Value toJson(const Element& e) const = 0;
  virtual Element fromJson(const json::Value& v) const = 0;
};

// The handler of a kind, or nullptr while the kind has none.
const KindHandler* kindHandler(int kindIndex);
const KindHandler* handlerBySignature(std::string_view signature);

}  // namespace quillon
