// Spreadsheet files: books written with every cell text and read back byte for byte, books and ods tables
// made by hand read as the spreadsheet shows them, damaged files refused cleanly; the formula guard of
// CSV "для Excel".
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "core/exchange/element_csv.h"
#include "core/sheets/spreadsheet.h"
#include "fixtures.h"
#include "core/formats/database_file.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// The helpers turn XML fragments into the bytes of a whole file, so a test hands the reader a
// string and no path. They share one name, made.zip, in the test's folder; each file is read back
// into memory before the next call replaces it, so one table of cases can hold many of them.
class SpreadsheetTest : public TempDirTest {
 protected:
  // A zip of the parts, each stored as given (deflated unless `stored`).
  std::string zipOf(const Parts& parts) {
    const std::string path = pathOf("made.zip");
    std::filesystem::remove(path);
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : parts) {
      // The last argument 0 leaves the buffer with the caller, and libzip reads it only when the
      // archive is closed. The loop therefore binds references into parts: a copy made per turn
      // would be gone by the time zip_close needs its bytes.
      zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
      zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    }
    // Closing is what compresses and writes the archive, so it must come before the file is read
    // back.
    EXPECT_EQ(zip_close(z), 0);
    return contents(path);
  }

  // Builds a book of two sheets with only the first one present. Sheet A leads through rId1 to
  // worksheets/sheet1.xml; sheet B names rId9, which no relationship declares, so a reader that
  // tried to open the second sheet would fail in every test that uses this helper. The targets are
  // written both ways the format allows, relative to xl/ and from the root with a leading slash.
  // Fragments are pasted in unescaped, which lets a test pass broken XML.
  std::string book(const std::string& sheetData, const std::string& shared = {}, const std::string& numFmts = {},
                   const std::string& cellXfs = R"(<xf numFmtId="0"/>)") {
    const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    const std::string rns = R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    Parts parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml", "<workbook" + ns + rns + R"(><sheets><sheet name="A" sheetId="1" r:id="rId1"/>)" +
                                R"(<sheet name="B" sheetId="2" r:id="rId9"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="/xl/sharedStrings.xml"/>)"
         R"(<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/></Relationships>)"},
        {"xl/styles.xml", "<styleSheet" + ns + "><numFmts>" + numFmts + "</numFmts><cellXfs>" + cellXfs + "</cellXfs></styleSheet>"},
        {"xl/sharedStrings.xml", "<sst" + ns + ">" + shared + "</sst>"},
        {"xl/worksheets/sheet1.xml", "<worksheet" + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
    return zipOf(parts);
  }

  // Wraps the rows as the first table, A, and adds a second one, B, with the text "other". No
  // expected result contains that text, so a reader that ran on into the next table would be
  // caught.
  std::string ods(const std::string& rows) {
    const std::string content =
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)"
        R"(<office:body><office:spreadsheet><table:table table:name="A">)" +
        rows + R"(</table:table><table:table table:name="B"><table:table-row><table:table-cell><text:p>other</text:p>)"
               R"(</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document-content>)";
    return zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
  }
};

// Collects what a reader reports: the row number it gives and a copy of the cells. The copy makes
// the texts independent of the span, which is only a view of the reader's own storage.
struct Rows : CsvRows {
  std::vector<std::pair<int, std::vector<std::string>>> got;
  void row(int number, std::span<const std::string> cells) override { got.push_back({number, {cells.begin(), cells.end()}}); }
};

using Expected = std::vector<std::pair<int, std::vector<std::string>>>;

// One ods cell for each text, in order. The texts are not escaped, so they must hold no markup
// characters.
std::string cells(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t k = 0; k < texts.size(); ++k) out += R"(<table:table-cell><text:p>)" + texts[k] + "</text:p></table:table-cell>";
  return out;
}

// Each case is read into a fresh Rows and compared whole, so the row numbers count as much as the
// texts: a book that has no row 4 must go from 3 to 5.
TEST_F(SpreadsheetTest, ReadsWhatTheSpreadsheetShows) {
  // Cells name these texts by position from 0. Text 2 is split into two runs that join into "Жук "
  // with its trailing space, and its phonetic hint must not appear. Text 3 holds escapes: _x000D_
  // is a carriage return, _x0000_ a NUL, and _x005F_ an underscore that keeps the following x0041_
  // from being taken for an escape. The result is the 11 bytes of "a\r\0b_x0041_", given with
  // their length because a NUL would end a plain literal.
  const std::string shared = R"(<si><t>name</t></si><si><t>code</t></si><si><r><t>Ж</t></r><r><t xml:space="preserve">ук </t></r>)"
                             R"(<rPh><t>phonetic</t></rPh></si><si><t>a_x000D__x0000_b_x005F_x0041_</t></si>)";
  const std::string fmts = R"(<numFmt numFmtId="164" formatCode="0000"/><numFmt numFmtId="165" formatCode="yyyy\-mm\-dd"/>)"
                           R"(<numFmt numFmtId="166" formatCode="0.00"/><numFmt numFmtId="167" formatCode="h:mm:ss"/>)";
  // A cell's s attribute is an index into this list, not a format number. So s="1" leads to format
  // 164, "0000", and 805 shows as 0805; s="3" leads to 165, and 45000.5 shows as 2023-03-15
  // without its half day; s="6" leads to 167, where 0.75 of a day is 18:00:00. Formats 14, 49 and
  // 10 are built in and need no numFmt. New entries go at the end, or the cells' indexes shift.
  const std::string xfs = R"(<xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/><xf numFmtId="165"/><xf numFmtId="166"/>)"
                          R"(<xf numFmtId="49"/><xf numFmtId="167"/><xf numFmtId="10"/>)";
  struct Case {
    const char* what;
    std::string bytes;
    Expected rows;
  };
  // One short element that stands for over a billion empty cells, 1048570 rows of 1024. The
  // expected rows hold none of them, so the reader has to drop the block without building it.
  const std::string ods1048576 = R"(<table:table-row table:number-rows-repeated="1048570"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>)";
  // Blank rows follow two rules. Rows with formatted empty cells are reported when a value comes
  // later and dropped when none does, while the ods rows with unformatted empty cells are skipped
  // but still counted: after the header, three of them take numbers 2 to 4 and the next value is
  // in row 5. In ods the displayed text wins over office:value, so 0805 is kept and not 805; the
  // value 1.5 is used only where the cell has no text. In the CSV case "''x" stays as it is, since
  // no formula sign follows the apostrophes.
  const Case cases[] = {
      {"a book: shared, inline and formula texts, numbers in General and in formats, dates, booleans",
       book(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
            R"(<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>805</v></c></row>)"
            R"(<row r="3"><c r="A3" t="inlineStr"><is><t>=SUM(A1)</t></is></c><c r="B3"><v>1E+19</v></c></row>)"
            R"(<row r="5"><c r="A5" s="1"><v>805</v></c><c r="B5" s="2"><v>45000</v></c></row>)"
            R"(<row r="6"><c r="A6" s="3"><v>45000.5</v></c><c r="B6" s="4"><v>1.1</v></c></row>)"
            R"(<row r="7"><c r="A7" t="b"><v>1</v></c><c r="B7" t="str"><f>A1</f><v>name</v></c></row>)"
            R"(<row r="8"><c r="A8"><v>12345678901234567890</v></c><c r="B8" s="5"><v>0.1</v></c></row>)"
            R"(<row r="9"><c r="A9" s="6"><v>0.75</v></c><c r="B9" s="7"><v>0.5</v></c></row>)"
            R"(<row r="10"><c r="A10" t="s"><v>3</v></c><c r="B10"><v>-1</v></c></row>)",
            shared, fmts, xfs),
       {{1, {"name", "code"}},
        {2, {"Жук ", "805"}},
        {3, {"=SUM(A1)", "1E+19"}},
        {5, {"0805", "15.03.2023"}},
        {6, {"2023-03-15", "1.10"}},
        {7, {"TRUE", "name"}},
        {8, {"1.23456789012346E+19", "0.1"}},
        {9, {"18:00:00", "50.00%"}},
        {10, {std::string("a\r\0b_x0041_", 11), "-1"}}}},
      {"a book: cells without references, empty formatted rows kept before a value, dropped after the last",
       book(R"(<row><c t="inlineStr"><is><t>a</t></is></c><c t="inlineStr"><is><t>b</t></is></c></row>)"
            R"(<row r="2"><c r="A2" s="5"/><c r="B2" s="5"/></row><row r="3"><c r="B3" t="inlineStr"><is><t>x</t></is></c></row>)"
            R"(<row r="4"/><row r="5"><c r="A5" s="5"/></row><row r="1048576"><c r="A1048576" s="5"/></row>)",
            {}, {}, xfs),
       {{1, {"a", "b"}}, {2, {"", ""}}, {3, {"", "x"}}}},
      {"an ods: repeated cells and rows, spaces, paragraphs, a comment, a sheet full of nothing below",
       ods(R"(<table:table-row><table:table-cell table:number-columns-repeated="2"><text:p>h</text:p></table:table-cell>)"
           R"(<table:table-cell><text:p>z</text:p></table:table-cell><table:table-cell table:number-columns-repeated="16381"/></table:table-row>)"
           R"(<table:table-row table:number-rows-repeated="3"><table:table-cell/></table:table-row>)"
           R"(<table:table-row table:number-rows-repeated="2"><table:table-cell office:value-type="float" office:value="805">)"
           R"(<office:annotation><text:p>note</text:p></office:annotation><text:p>0805</text:p></table:table-cell>)"
           R"(<table:table-cell table:number-columns-repeated="2" table:style-name="ce1"/></table:table-row>)"
           R"(<table:table-row><table:table-cell><text:p>a<text:s text:c="3"/>b<text:tab/>c</text:p><text:p>d<text:line-break/>e</text:p>)"
           R"(</table:table-cell><table:covered-table-cell/><table:table-cell office:value-type="float" office:value="1.5"/></table:table-row>)" +
           ods1048576),
       {{1, {"h", "h", "z"}}, {5, {"0805", "", ""}}, {6, {"0805", "", ""}}, {7, {"a   b\tc\nd\ne", "", "1.5"}}}},
      {"an ods: a table's rows after formatted empty ones", ods("<table:table-row>" + cells({"a"}) +
                                                             R"(</table:table-row><table:table-row table:number-rows-repeated="2"><table:table-cell table:style-name="ce1"/></table:table-row><table:table-row>)" +
                                                             cells({"b"}) + "</table:table-row>"),
       {{1, {"a"}}, {2, {""}}, {3, {""}}, {4, {"b"}}}},
      {"a CSV, as readCsv reads it", "x;y\r\n'=1;''x\r\n", {{1, {"x", "y"}}, {2, {"=1", "''x"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows;
    readTable(c.bytes, rows);
    EXPECT_EQ(rows.got, c.rows);
  }
  // These two lines pick cases by position: 0 must remain a book and 2 an ods table if cases are
  // added or moved.
  EXPECT_EQ(tableFileOf(cases[0].bytes), TableFile::Xlsx);
  EXPECT_EQ(tableFileOf(cases[2].bytes), TableFile::Ods);
  // The zip signature alone does not make a spreadsheet; bytes that open with it but hold no
  // archive fall back to CSV.
  EXPECT_EQ(tableFileOf("PK\x03\x04junk"), TableFile::Csv);
}

TEST_F(SpreadsheetTest, RefusesDamagedFilesCleanly) {
  const std::string good = book(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c></row>)");
  // Three MiB of spaces deflate to a few KB, so the size of the file gives no hint. Only a limit
  // on the unpacked size, set to 1 MiB in the call below, can refuse it.
  const std::string bomb = "<x>" + std::string(3u << 20, ' ') + "</x>";
  // Row 0 means that the error is tied to no row, the default for damage to the file as a whole.
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // a part of it
    int row = 0;
  };
  // The limits are tried just past their edge where possible: row 1048577 is one more than a sheet
  // has. The entity case would expand to only 16 characters, so it is the declaration that is
  // refused, not the amount of text. The value in C2 stands under a header of column A alone and
  // is the one case here whose error carries a row.
  const Case cases[] = {
      {"a cut zip", good.substr(0, good.size() / 2), "архив ZIP не читается"},
      {"a zip of something else", zipOf({{"a.txt", "x"}}), "не книга Excel (.xlsx) и не таблица OpenDocument"},
      {"a book without its list", zipOf({{"xl/workbook.xml", "<workbook/>"}}), "нет части «xl/_rels/workbook.xml.rels»"},
      {"a book whose sheet is empty", book(""), "нет строки заголовка"},
      {"broken XML", book(R"(<row r="1"><c r="A1"><v>1</c></row>)"), "ошибка XML в части «xl/worksheets/sheet1.xml»"},
      {"entities declared", zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                  {"content.xml", R"(<!DOCTYPE x [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;&a;">]><x>&b;</x>)"}}),
       "объявлен тип документа"},
      {"a part unpacking past the limit", zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", bomb}}),
       "распаковывается в больше чем 1 МиБ"},
      {"a shared text the book lacks", book(R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)"), "общую строку № 7"},
      {"rows out of order", book(R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="1"/>)"), "строка 1 идёт после строки 2"},
      {"a value right of the header", book(R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="C2"><v>1</v></c></row>)"),
       "ячейка C правее последнего столбца заголовка (A)", 2},
      {"a row past the sheet's end", book(R"(<row r="1048577"><c r="A1"><v>1</v></c></row>)"), "строк больше 1048576"},
      {"an ods row repeated past the sheet's end",
       ods(R"(<table:table-row table:number-rows-repeated="2000000">)" + cells({"a"}) + "</table:table-row>"), "строк больше 1048576"},
      {"an ods of nothing", ods(R"(<table:table-row table:number-rows-repeated="1048576"><table:table-cell/></table:table-row>)"),
       "нет строки заголовка"},
      {"an old Excel file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest", "старого формата (.xls)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows;
    // Only ExchangeError is caught. Any other exception escapes and fails the test, which is what
    // makes a refusal count as a clean one.
    try {
      readTable(c.bytes, rows, size_t(1) << 20);
      // Reached only when the damaged file was accepted, since a refusal leaves readTable by an
      // exception.
      ADD_FAILURE() << "read " << rows.got.size() << " rows";
    } catch (const ExchangeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(e.row, c.row) << e.what();
    }
  }
}

// Files of a few KB that expand to gigabytes: refused at the header, at a cell's column, or at the table's
// budget of text, each before the copies are made (made, they would take the memory this test has not got).
TEST_F(SpreadsheetTest, TablesThatExpandAreRefusedBeforeTheyDo) {
  const std::string mib(1 << 20, 'x');
  const auto cell = [](const std::string& text, int repeated = 1) {
    return R"(<table:table-cell table:number-columns-repeated=")" + std::to_string(repeated) + R"("><text:p>)" + text +
           "</text:p></table:table-cell>";
  };
  const auto row = [](const std::string& cells, int repeated = 1) {
    return R"(<table:table-row table:number-rows-repeated=")" + std::to_string(repeated) + R"(">)" + cells + "</table:table-row>";
  };
  std::string sharedHeader;
  // The cells carry no reference, so they take columns in order, and all point at shared text 0.
  // With the 8 MiB text used below, copying it into each of the 4096 cells would take 32 GiB.
  for (int k = 0; k < 4096; ++k) sharedHeader += R"(<c t="s"><v>0</v></c>)";
  struct Case {
    const char* what;
    std::string bytes;
    int row;
    std::string column;
    std::string message;  // a part of it
  };
  // Each case is stopped by a different check. Header cells are held to 1024 bytes, so 4095
  // columns of 1 MiB are never built. Cells below the header are held to the 32767 characters of a
  // field, before the row is repeated 1000 times. The last case passes both: its texts have 30000
  // characters and a million rows still fit a sheet, but two cells a row make 60 GB of text
  // against a budget of 512 MiB.
  const Case cases[] = {
      {"an ods header cell of 1 MiB over 4095 columns", ods(row(cell(mib, 4095))), 1, "", "ячейка A заголовка длиннее 1024 байт"},
      {"a book's 4096 header cells at one shared text of 8 MiB",
       book(R"(<row r="1">)" + sharedHeader + "</row>", "<si><t>" + std::string(8 << 20, 'x') + "</t></si>"), 1, "",
       "ячейка A заголовка длиннее 1024 байт"},
      {"an ods row of a 1 MiB type name, 1000 times", ods(row(cell("typeName")) + row(cell(mib), 1000)), 2, "typeName",
       "в ячейке 1048576 знаков, а текст поля не длиннее 32767"},
      {"a book's rows at one shared text of 2 MiB",
       book(R"(<row r="1"><c t="s"><v>0</v></c></row><row r="2"><c t="s"><v>1</v></c></row>)",
            "<si><t>typeName</t></si><si><t>" + std::string(2 << 20, 'x') + "</t></si>"),
       2, "typeName", "в ячейке 2097152 знаков"},
      {"an ods row of short texts, a million times", ods(row(cell("typeName") + cell("analog")) + row(cell(std::string(30000, 'x'), 2), 1000000)),
       3, "", "таблица раскрывается больше чем в 512 МиБ текста"},
  };
  const KindHandler& stab = kindNamed("STAB");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Proves that the case is what it claims to be, a small file: the repetition must come from
    // attributes, shared texts and deflate, not from the bytes handed over.
    EXPECT_LT(c.bytes.size(), 20000u);
    try {
      // The import takes the bytes of a book or an ods table as well as CSV. It is used here and
      // not readTable because it maps columns to fields, so an error can name typeName.
      const CsvImport read = importCsv(stab, c.bytes, {}, nullptr);
      ADD_FAILURE() << "read " << read.elements.size() << " elements";
    } catch (const ExchangeError& e) {
      EXPECT_EQ(e.row, c.row) << e.what();
      EXPECT_EQ(e.column, c.column) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The budget holds for any reader of rows: an ods cell repeated over the header's columns is counted
  // before it is copied.
  Rows rows;
  // 4096 copies of 200000 bytes are about 819 million, past the 512 MiB (536870912 bytes). Each
  // text is also longer than a field may be, yet the error is the budget's, as this reader knows
  // of no fields.
  try {
    readTable(ods(row(cell("h", 4096)) + row(cell(std::string(200000, 'x'), 4096))), rows);
    ADD_FAILURE() << "read " << rows.got.size() << " rows";
  } catch (const ExchangeError& e) {
    EXPECT_EQ(e.row, 2) << e.what();
    EXPECT_NE(std::string(e.what()).find("512 МиБ"), std::string::npos) << e.what();
  }
}

// What a field can hold, whatever the table: a text as much as a book's cell, in characters (a Cyrillic
// one two bytes of UTF-8); a list's JSON, as an Arduino sketch's lines, far more, up to 1 MiB.
TEST(TableCells, AreRefusedPastWhatTheirFieldHolds) {
  const std::string zhe = "Ж";
  std::string longest, tooLong;
  // The result is 32767 characters but 65534 bytes, so a limit that counted bytes would refuse a
  // text that must be accepted.
  for (size_t k = 0; k < kXlsxMaxCell; ++k) longest += zhe;
  tooLong = longest + zhe;
  // A sketch of one line of n characters, as CSV quotes its JSON.
  const auto sketch = [](size_t n) { return "\"[\"\"" + std::string(n, 'x') + "\"\"]\""; };
  struct Case {
    const char* what;
    const char* kind;
    std::string csv;
    std::string column;  // empty: read
  };
  // Unquoted, the sketch is its n characters plus the four of the brackets and quotes around them.
  // With n at 1 MiB the JSON is 1048580 bytes, four past the limit.
  const Case cases[] = {
      {"a text of 32767 characters", "STAB", "typeName\r\n" + longest + "\r\n", ""},
      {"a text of one more", "STAB", "typeName,analog\r\nT," + tooLong + "\r\n", "analog"},
      {"a sketch of 200 000 characters", "ARDUINO", "boardName,sketchLines\r\nT," + sketch(200000) + "\r\n", ""},
      {"a sketch past 1 MiB", "ARDUINO", "boardName,sketchLines\r\nT," + sketch(1 << 20) + "\r\n", "sketchLines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const CsvImport read = importCsv(kindNamed(c.kind), c.csv, {}, nullptr);
      // Fails when a case that names a column was read after all; in the catch below, an empty
      // column fails a case that should have been read.
      EXPECT_EQ(c.column, "");
      EXPECT_EQ(read.elements.size(), 1u);
    } catch (const ExchangeError& e) {
      EXPECT_EQ(e.row, 2) << e.what();
      EXPECT_EQ(e.column, c.column) << e.what();
    }
  }
}

// Values that a spreadsheet mangles when it may take them for numbers, dates or formulas, through a book
// and through CSV "для Excel": every field of an element holds one.
std::vector<std::string> awkwardValues() {
  // Each value is one that some step could alter: leading zeros, exponents, more digits than a
  // number keeps, fractions that look like dates, formula signs, values that already begin with
  // the guard's apostrophe, blanks at the edges, quotes, line ends, and text that looks like a
  // book's escape.
  std::vector<std::string> v = {"0805", "1E5", "12345678901234567890", "+5", "007", "05", "1e3", "1.10", "0.50", "1/2",
                                "=SUM(A1)", "@x", "-1", "'=x", "''", "'", " lead", "trail ", "\"quoted\"", "two\r\nlines",
                                "_x0041_", u("Кириллица ё №"), "1 2"};
  std::string every;
  // The counter is an int because a char could not reach 256 to end the loop. The string holds all
  // the byte values in order, NUL and line ends among them.
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  v.push_back(every);
  return v;
}

TEST_F(SpreadsheetTest, AwkwardValuesComeBackExactlyThroughABookAndCsvForExcel) {
  const KindHandler& stab = kindNamed("STAB");
  std::vector<Record> records;
  // All 18 fields get the same value, so each column has to carry it, not only the text ones.
  for (const std::string& v : awkwardValues()) records.push_back(Record(18, v));
  records.push_back(Record(18, ""));  // an element of empty fields, between others
  records.push_back(stabFields("last"));
  const std::string original = stabFile("TSR28", records, 0);
  const LoadResult loaded = loadDatabase(original, stab);
  ASSERT_FALSE(loaded.error);
  // These are pointers into loaded.db, which must stay alive and unchanged until both exports are
  // done.
  std::vector<const Element*> all;
  for (const Element& e : loaded.db.elements) all.push_back(&e);

  std::string xlsx;
  // The book arrives in pieces through the callback, and only their concatenation is a readable
  // file.
  exportXlsx(stab, all, nullptr, [&](std::string_view piece) { xlsx += piece; });
  const std::string csv = exportCsv(stab, all, nullptr, CsvStyle::Excel);
  for (const auto& [what, bytes] : {std::pair{"xlsx", xlsx}, {"csv", csv}}) {
    SCOPED_TRACE(what);
    // The imported elements are saved under the same tag and code as the original, and the whole
    // files are compared. One changed byte in any field of any record shows up here, with no need
    // to compare field by field.
    EXPECT_EQ(saveDatabase("TSR28", sig(stab), 0, importCsv(stab, bytes, {}, nullptr).elements, stab), original);
  }
  // No formula reaches a spreadsheet: the CSV cells begin with the guard, the book's are text, never numbers.
  EXPECT_NE(csv.find("\r\n'=SUM(A1);'=SUM(A1);"), std::string::npos);
  EXPECT_NE(csv.find("\r\n'+5;"), std::string::npos);
  // The value "'=x" already looks guarded. It gets a second apostrophe, so that taking one off on
  // import gives back the value and not "=x".
  EXPECT_NE(csv.find("\r\n''=x;"), std::string::npos);
  EXPECT_NE(csv.find("\r\n''';"), std::string::npos);  // two apostrophes: one more
  EXPECT_NE(csv.find("\r\n';"), std::string::npos);   // one alone: as it is
  const std::string path = put("book.zip", xlsx);
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  // The buffer is larger than the sheet needs, and the resize below cuts it to the bytes read, so
  // that the searches do not run over padding.
  std::string sheet(1 << 20, '\0');
  zip_file_t* f = zip_fopen(z, "xl/worksheets/sheet1.xml", 0);
  ASSERT_NE(f, nullptr);
  sheet.resize(static_cast<size_t>(zip_fread(f, sheet.data(), sheet.size())));
  zip_fclose(f);
  zip_close(z);
  // Numbers and references to shared texts are both held in a v element, so its absence shows that
  // each cell carries its text inline.
  EXPECT_EQ(sheet.find("<v>"), std::string::npos);
  EXPECT_EQ(sheet.find("<f>"), std::string::npos);
  EXPECT_NE(sheet.find(R"(state="frozen")"), std::string::npos);
  // The range covers the whole table: R is the 18th column, one for each field, and 27 rows are
  // the header, the 24 awkward values, the empty record and the last one. Adding an awkward value
  // moves this number.
  EXPECT_NE(sheet.find(R"(<autoFilter ref="A1:R27"/>)"), std::string::npos);
  EXPECT_NE(sheet.find(R"(<col min="1" max="1" width=")"), std::string::npos);
}

TEST_F(SpreadsheetTest, ABookRefusesAValueLongerThanACellHolds) {
  const KindHandler& stab = kindNamed("STAB");
  // The two lengths stand on either side of the limit, and the same body serves both: the try part
  // checks that only the shorter one was written, the catch part that only the longer one was
  // refused.
  for (const size_t length : {kXlsxMaxCell, kXlsxMaxCell + 1}) {
    Record r = stabFields("T");
    r[2] = std::string(length, 'x');
    // An ordinary element goes first, so that the long value lands in row 3 of the sheet, after
    // the header and that element. This shows that the error counts sheet rows, not elements.
    const LoadResult loaded = loadDatabase(stabFile("TSR28", {stabFields("A"), r}, 0), stab);
    ASSERT_FALSE(loaded.error);
    const Element* all[] = {&loaded.db.elements[0], &loaded.db.elements[1]};
    std::string xlsx;
    try {
      exportXlsx(stab, all, nullptr, [&](std::string_view piece) { xlsx += piece; }, true);
      EXPECT_EQ(length, kXlsxMaxCell);
      EXPECT_EQ(importCsv(stab, xlsx, {}, nullptr).elements[1], loaded.db.elements[1]);
    } catch (const ExchangeError& e) {
      EXPECT_GT(length, kXlsxMaxCell);
      EXPECT_EQ(e.row, 3);
      // Index 2 matches the field filled above; the two must change together.
      EXPECT_EQ(e.column, csvColumns(stab, nullptr)[2]);
      EXPECT_NE(std::string(e.what()).find("не больше 32767"), std::string::npos) << e.what();
    }
  }
}

TEST(CsvForExcel, TheFormulaGuardIsUndoneExactlyAndOnlyWithSemicolons) {
  // The last value, a million apostrophes, checks that the guard looks past a run of any length,
  // and that the extra apostrophe is added and removed without harm to the rest.
  const std::vector<std::string> values = {"=1", "+1", "-1", "@1", "'=1", "''=1", "'", "''", "'''", "'a", "a'", "=", "",
                                           std::string(1 << 20, '\'')};
  CsvWriter w(CsvStyle::Excel);
  for (const auto& v : values) w.cell(v);
  w.endRow();
  Rows rows;
  readCsv(w.text(), rows);
  ASSERT_EQ(rows.got.size(), 1u);
  EXPECT_EQ(rows.got[0].second, values);
  // A cell gets one more apostrophe when a formula sign follows its leading apostrophes, if any,
  // or when it consists of two or more apostrophes. So "''" is written as "'''", while "'", "'a"
  // and "a'" are left alone. Reading takes off one under the same condition, which is why a lone
  // apostrophe comes back whole.
  EXPECT_EQ(w.text(), "\xEF\xBB\xBF'=1;'+1;'-1;'@1;''=1;'''=1;';''';'''';'a;a';'=;;'" + values.back() + "\r\n");
  // A plain CSV is RFC 4180 as it stands, both ways.
  CsvWriter plain(CsvStyle::Plain);
  for (const auto& v : values) plain.cell(v);
  plain.endRow();
  Rows back;
  readCsv(plain.text(), back);
  // With commas the reader must leave apostrophes alone: here "'=1" is a value in its own right,
  // and taking off its first character would lose data.
  EXPECT_EQ(back.got[0].second, values);
  // The plain style differs from the other one in three ways seen here: no byte order mark, commas
  // for semicolons, and no guard.
  EXPECT_EQ(plain.text(), "=1,+1,-1,@1,'=1,''=1,','',''','a,a',=,," + values.back() + "\r\n");
}

}  // namespace
