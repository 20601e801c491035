#pragma once
// The readers of a spreadsheet file's archive, for readTable: the first sheet of a book, the first table
// of an ods.
#include <cstddef>

namespace quillon {
class CsvRows;
}

namespace quillon::sheet {

class Zip;

void readXlsx(const Zip& zip, CsvRows& rows, size_t limit);
// Whether the archive's mimetype says it is an OpenDocument table.
bool isOds(const Zip& zip);
void readOds(const Zip& zip, CsvRows& rows, size_t limit);

}  // namespace quillon::sheet
