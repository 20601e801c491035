/*
 * Decides from the leading bytes, then from the parts inside a zip, which reader a table goes to.
 * An unreadable or unrecognised zip is Csv to tableFileOf, whereas readTable throws for it, so the
 * two answers are not interchangeable.
 */
#include "core/sheets/spreadsheet.h"

#include "core/sheets/sheet_readers.h"
#include "core/sheets/sheet_zip.h"

namespace quillon {
namespace {

// Eight bytes, the longest signature compared in these tests, so a start of kTableStart bytes
// settles readAsCsv.
bool isOldBook(std::string_view bytes) { return bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

}  // namespace

TableFile tableFileOf(std::string_view bytes) {
  if (!sheet::isZip(bytes)) return TableFile::Csv;
  try {
    const sheet::Zip zip(bytes);
    if (sheet::isOds(zip)) return TableFile::Ods;
    if (zip.has("xl/workbook.xml")) return TableFile::Xlsx;
  } catch (const ExchangeError&) {
  }
  return TableFile::Csv;
}

bool readAsCsv(std::string_view start) { return !isOldBook(start) && !sheet::isZip(start); }

CsvInfo readTable(std::string_view bytes, CsvRows& rows, size_t partLimit) {
  if (isOldBook(bytes))
    throw ExchangeError(0, {}, "это книга Excel старого формата (.xls); сохраните её как .xlsx или CSV");
  if (!sheet::isZip(bytes)) return readCsv(bytes, rows);
  const sheet::Zip zip(bytes);
  if (sheet::isOds(zip))
    sheet::readOds(zip, rows, partLimit);
  else if (zip.has("xl/workbook.xml"))
    sheet::readXlsx(zip, rows, partLimit);
  else
    throw ExchangeError(0, {}, "файл — архив ZIP, но не книга Excel (.xlsx) и не таблица OpenDocument (.ods)");
  return {};
}

}  // namespace quillon
