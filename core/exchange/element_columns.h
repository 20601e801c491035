#pragma once
// What the export and the import of element tables share, and no one else sees: the columns of a kind, its
// families, and the words its table windows show.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/engine/layout.h"
#include "core/table/family_table.h"
#include "core/ui/code_table.h"

namespace quillon {

class KindHandler;

namespace element_table {

using layout::plainItems;

std::string kindText(const KindHandler& kind);  // «Транзисторы»
// The family as stored (Windows-1251), checked against the kind's: throws ExchangeError for one it lacks.
std::string storedFamily(const KindHandler& kind, const std::string& family);
// The fields an element of `family` (UTF-8), or of any family (null), may have, each name once, in layout
// order.
std::vector<const Node*> columnNodes(const KindHandler& kind, const std::string* family);

// The words of the kind's table windows, as "Копировать" writes them: per family, the caption of each
// field the table shows at the top level and the table its codes are shown through. Families are named
// as their cells name them (UTF-8); a kind without families has one, "".
class ShownWords {
 public:
  struct Family {
    std::string name;
    std::unordered_map<std::string_view, std::pair<std::string, const CellCodes*>> fields;  // caption, codes
    std::unordered_map<std::string, std::string_view> byCaption;                           // their fields
  };

  ShownWords(const ShownWords&) = delete;  // the families point into it
  explicit ShownWords(const KindHandler& kind);

  // The family a row of `name` (UTF-8) is of; the first one where none is named (or the kind has none).
  const Family* family(std::string_view name) const;
  const CellCodes* codes(const Family* f, std::string_view field) const;
  // The header's cells for `fields`: the captions of `family`, or each of the first family's that shows
  // it; the field's own name where fieldsOf would not read the caption back as that field.
  std::vector<std::string> header(const std::vector<const Node*>& fields, const std::string* family) const;
  // The field each cell of a header names: a field's name itself; a caption as `family`'s table reads
  // it, or with no family given, as every family whose table has all the header's captions reads it,
  // else as the one field it captions in any. Empty: none, or not one alone.
  std::vector<std::string_view> fieldsOf(std::span<const std::string> header, const std::string* family) const;

 private:
  std::vector<Family> families_;
  std::unordered_map<const CodeTable*, CellCodes> cellCodes_;
  std::unordered_set<std::string_view> names_;  // the kind's fields
  std::unordered_map<std::string, std::string_view> fieldOfCaption_;
};

}  // namespace element_table
}  // namespace quillon
