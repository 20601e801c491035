#pragma once
// Elements of one kind as CSV, generic over every kind: one column per field, named as in the JSON dump and
// in layout order; stored values (texts as stored, integers in decimal, codes as codes); a list is one cell
// holding its compact JSON. A book for a person names the columns and shows the codes as the table window
// does (see Words). Reading goes through the kind's own JSON path, so every refusal of it applies.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/element.h"
#include "core/sheets/csv.h"

namespace quillon {

class KindHandler;
class Source;
namespace json {
class Error;
}

// The family codes of the kind's subgroups in their order; none when the kind has no family field.
std::vector<std::string> csvFamilies(const KindHandler& kind);
// The columns of an element of `family`, or of every family (null). Throws ExchangeError for a family the
// kind lacks, naming those it has.
std::vector<std::string> csvColumns(const KindHandler& kind, const std::string* family);

// The header and one row per element; with a family, elements of other families are left out, and a
// column an element lacks stays empty.
std::string exportCsv(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family,
                      CsvStyle style);
// What a table's header and cells say: the dump's field names and stored values, for programs; or, for a
// person, the captions the kind's table window gives the columns and the texts it shows for codes, as
// "Копировать" writes them (a code no table holds, or whose text would read back as another, stays as
// itself; a caption two fields share gives way to the field's name). Reading takes either: under a header
// with a caption a code's cell may hold its text, as a paste takes it; under field names alone the cells
// are stored values, taken as they are.
enum class Words { Stored, Shown };
// The header and the rows as above, into any writer of rows (a CSV text, a book).
void exportRows(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family, RowWriter& out,
                Words words = Words::Stored);
// The same text handed over in pieces as it is made, so that no whole copy of a large table is held.
void exportCsv(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family,
               CsvStyle style, const std::function<void(std::string_view)>& put);
// The records handed to `each` in their order as sources of the kind's layout, which `each` walks whole,
// by a reader that need not hold them all.
using RecordFeed = std::function<void(const std::function<void(Source&)>& each)>;
void exportCsv(const KindHandler& kind, const RecordFeed& records, const std::string* family, CsvStyle style,
               const std::function<void(std::string_view)>& put);

struct CsvImport {
  std::vector<Element> elements;
  CsvEncoding encoding = CsvEncoding::Utf8;
  std::string note;  // the encoding read, when it is not UTF-8; else empty
  // Type names (UTF-8) of a kind that keeps them apart, given again by a row: held already, or by an
  // earlier row. Each once, in the order met. Such elements go in, as Add lets them, and are announced.
  std::vector<std::string> namesakes;
  // An update's elements of the families the file covers that no row matched, by their places in
  // `existing`, in order: gone with `deleteMissing`, else kept in `elements` at the same places.
  std::vector<int32_t> missing;
};

// All or nothing: the first bad cell throws ExchangeError (row, column and why, in Russian) and no element
// is given. The header names fields of the kind (of `family` when given; every row must then be of it), by
// their names or captions (see Words), in any order, any of them: a field without a column takes the value
// the element's form gives a new element. A row whose every cell is empty is an element; only a line with nothing on it is skipped.
// Namesakes of `existing` or of an earlier row are listed in `namesakes`.
CsvImport importCsv(const KindHandler& kind, std::string_view bytes, const std::vector<Element>& existing,
                    const std::string* family);
// The same, each element handed to `take` as its row passes, none kept (`elements` stays empty).
CsvImport importCsv(const KindHandler& kind, std::string_view bytes, const std::vector<Element>& existing,
                    const std::string* family, const std::function<void(Element&&)>& take);
// The rows of a table handed to `rows` by any reader: readCsv, or a spreadsheet file's. It says how the
// text was encoded and throws ExchangeError as readCsv does.
using TableReader = std::function<CsvInfo(CsvRows& rows)>;
// importCsv and updateFromCsv over the rows such a reader gives.
CsvImport importTable(const KindHandler& kind, const TableReader& read, const std::vector<Element>& existing,
                      const std::string* family, const std::function<void(Element&&)>& take);
CsvImport updateFromTable(const KindHandler& kind, const TableReader& read, const std::vector<Element>& existing,
                          const std::string* family, bool deleteMissing);

// A fault of a list cell's JSON (read through the kind's JSON path) in the words of the import's messages; the
// field names stay as they are.
std::string listCellFault(const json::Error& e);

// "Обновить элементы по названию типа": the rows matched with the elements of `existing` as diff matches
// records, by type name and among namesakes in their order, each row only with the elements of its family
// (`family` when given, else the one its family cell names: a file without that column is then refused
// at its header), so that a namesake of another family is never written over. A
// matched element takes the row's cells, keeping the fields the file has no column for; a row without a
// match is added at the end, as importCsv adds it (a namesake of another family among `namesakes`); an
// element without a row stays, or goes with `deleteMissing` when the file covers its family (`family`,
// or one its rows name). `elements` is the whole list afterwards, the others in their places. All or nothing,
// as importCsv; a file without the type name's column is refused at its header.
CsvImport updateFromCsv(const KindHandler& kind, std::string_view bytes, const std::vector<Element>& existing,
                        const std::string* family, bool deleteMissing);

// The elements as exportRows writes them for a person (Words::Shown: captions and the codes' texts), or
// `raw` as exportCsv does (field names and stored values), as a book handed over in pieces.
void exportXlsx(const KindHandler& kind, std::span<const Element* const> elements, const std::string* family,
                const std::function<void(std::string_view)>& put, bool raw = false);

}  // namespace quillon
