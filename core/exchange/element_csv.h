#pragma once
// Elements of one kind as CSV, generic over every kind: one column per field, named as in the JSON dump and
// in layout order; stored values (texts as stored, integers in decimal, codes as codes); a list is one cell
// holding its compact JSON. Reading goes through the kind's own JSON path, so every refusal of it applies.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/element.h"
#include "exchange/csv.h"

namespace quillon {

class KindHandler;

// The family codes of the kind's subgroups in their order; none when the kind has no family field.
std::vector<std::string> csvFamilies(const KindHandler& kind);
// The columns of an element of `family`, or of every family (null). Throws ExchangeError for a family the
// kind lacks, naming those it has.
std::vector<std::string> csvColumns(const KindHandler& kind, const std::string* family);

// The header and one row per element; with a family, elements of other families are left out, and a
// column an element lacks stays empty.
std::string exportCsv(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family,
                      CsvStyle style);
// The header and the rows as above, into any writer of rows (a CSV text, a book).
void exportRows(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family, RowWriter& out);
// The same text handed over in pieces as it is made, so that no whole copy of a large table is held.
void exportCsv(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family,
               CsvStyle style, const std::function<void(std::string_view)>& put);

struct CsvImport {
  std::vector<Element> elements;
  CsvEncoding encoding = CsvEncoding::Utf8;
  std::string note;  // the encoding read, when it is not UTF-8; else empty
};

// All or nothing: the first bad cell throws ExchangeError (row, column and why, in Russian) and no element
// is given. The header names fields of the kind (of `family` when given; every row must then be of it), in
// any order; a column may be missing where no row has its field. A type name held by `existing` or an
// earlier row is refused where the kind tests namesakes.
CsvImport importCsv(const KindHandler& kind, std::string_view bytes, const std::vector<Element>& existing,
                    const std::string* family);

}  // namespace quillon
