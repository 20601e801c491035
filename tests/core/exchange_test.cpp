// CSV exchange of elements: every kind written and read back byte for byte, and the bad inputs refused
// whole with the row and column that are wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/exchange/element_csv.h"
#include "core/sheets/spreadsheet.h"
#include "core/json/json.h"
#include "fixtures.h"
#include "core/formats/database_file.h"
#include "core/table/family_table.h"
#include "core/ui/code_table.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Values for a layout that a CSV writer must quote, escape or keep as they are: separators, quotes, line
// ends, blanks at the edges, Cyrillic, the byte the code page leaves undefined, NUL and other controls. A field that chooses a
// block takes each of its codes in turn; lists hold 0 to 3 items. Element 0 has nothing but empty values.
class TrickySource final : public Source {
 public:
  // Codes are gathered before any value is asked for, because text() must know from the first call
  // which fields choose a block.
  TrickySource(const Layout& layout, int element) : element_(element) { collectCodes(layout); }
  // texts_ advances with each call, so neighbouring fields get different values. The first text
  // starts with "E" and the element's number, which makes it unique: element 1 gets "E1a,b". The
  // later ones step through kTricky, so element 1's second text is entry (1 + 2) % 17 = 3, the one
  // with a line end inside. Element 0 returns before counting.
  std::string_view text(const Node& n) override {
    if (element_ == 0) return {};
    ++texts_;
    if (texts_ == 1) return buf_ = "E" + std::to_string(element_) + kTricky[element_ % kTricky.size()];
    // The first entry for a field wins when several choices test the same field. With five codes,
    // elements 1, 6 and 11 all take the code at index 1.
    for (const auto& [field, codes] : codes_)
      if (n.name && field == n.name) return codes[element_ % codes.size()];
    return kTricky[(element_ + texts_) % kTricky.size()];
  }
  // A node with a key gets 0 or 1 by the parity of the element. The others range from -3 to 3, so
  // negative numbers are written too: element 5 after four texts gives 9 % 7 - 3 = -1.
  int32_t integer(const Node& n) override {
    if (element_ == 0) return 0;
    return n.key ? element_ % 2 : (element_ + texts_) % 7 - 3;
  }
  int32_t count(const Node&) override { return element_ % 4; }
  // An Array must give the size its node declares. Other lists take 0 to 3 items by element, so
  // element 4 has empty lists and element 7 has three items.
  int32_t listSize(const Node& n) override { return n.kind == Node::Kind::Array ? n.size : element_ % 4; }
  // Items need no tracking: the running count of texts, not the position in a list, makes one
  // item's texts differ from the next.
  void enterItem(const Node&, int32_t) override {}
  void leaveItem() override {}

 private:
  // The two strings holding a NUL are built with an explicit length, since construction from a
  // plain literal would stop at the NUL.
  inline static const std::vector<std::string> kTricky = {
      "", "a,b", "q\"uo\"te", "two\r\nlines", "semi;colon", " spaced ", u("Кириллица ё №"), "\x98", "tab\there",
      "\"", "lf\nonly", "=1+2", "[1]", std::string("nul\0, esc\x1B", 10), std::string("a\0b", 3), "del\x7F\x01", "cr\ronly"};
  // Goes down into the blocks of cases and into list items, so that a choice nested in another one
  // gets valid codes as well.
  void collectCodes(const Layout& layout) {
    for (const Node& n : layout) {
      if (n.kind == Node::Kind::Choose && n.test == Node::Test::Code) {
        std::vector<std::string> codes;
        // One code stands for each case, which is enough to reach its block. A case without codes
        // adds nothing.
        for (const auto& c : n.cases)
          if (!c.codes.empty()) codes.push_back(c.codes.front());
        // A field with no codes gets no entry, otherwise text() would compute a remainder by zero.
        if (!codes.empty()) codes_.emplace_back(n.name, std::move(codes));
      }
      for (const auto& c : n.cases) collectCodes(c.block);
      collectCodes(n.item);
    }
  }
  int element_;
  // Is not reset, so one source serves one element.
  int texts_ = 0;
  // Owns the first text, because text() returns a view and the string put together there would be
  // gone on return.
  std::string buf_;
  std::vector<std::pair<std::string, std::vector<std::string>>> codes_;
};

// The count of elements the command line's import-csv writes a database's header with, scanned before
// the elements are read.
size_t scannedRows(std::string_view text) {
  return scanCsv([text](const PutPiece& put) { put(text); }).elementRows;
}

// Each element gets a source of its own, which restarts the count of texts. The result depends on
// the layout and index alone, so tricky(kind, 3) equals the first three of tricky(kind, 6), and
// tests may call it again for the same elements.
std::vector<Element> tricky(const KindHandler& kind, int count) {
  std::vector<Element> out;
  for (int i = 0; i < count; ++i) {
    TrickySource src(kind.declaration().layout, i);
    ElementSink sink;
    walk(kind.declaration().layout, src, sink);
    out.push_back(sink.take());
  }
  return out;
}

// The pointers refer into the given vector, which must outlive their use and must not be resized
// meanwhile. A temporary passed inside a single call expression lasts long enough.
std::vector<const Element*> pointers(const std::vector<Element>& elements) {
  std::vector<const Element*> out;
  for (const Element& e : elements) out.push_back(&e);
  return out;
}

// Elements are compared through the bytes of the database file they would make, so a difference
// that the file would show fails the test.
std::string saved(const KindHandler& kind, const std::vector<Element>& elements) {
  return saveDatabase("TSR1", kind.kind().signature, 0, elements, kind);
}

// An exported table, cell by cell, to spoil one cell of. Rows are numbered as a spreadsheet does.
struct Table : CsvRows {
  // Row 0 here is the header, which set() and cell() search for the column's name.
  std::vector<std::vector<std::string>> rows;
  // The reader's row number is dropped, so rows are held by order of arrival, and a line the
  // reader skips leaves no gap.
  void row(int, std::span<const std::string> cells) override { rows.emplace_back(cells.begin(), cells.end()); }
  // Row 1 is the header, so element i of an export stands in row i + 2. A column that is not in
  // the header changes nothing, while a row past the end throws from at().
  void set(size_t row, const std::string& column, const std::string& value) {
    for (size_t c = 0; c < rows[0].size(); ++c)
      if (rows[0][c] == column) rows.at(row - 1)[c] = value;
  }
  // A missing column gives "-", so that it can't pass for an empty cell.
  std::string cell(size_t row, const std::string& column) const {
    for (size_t c = 0; c < rows[0].size(); ++c)
      if (rows[0][c] == column) return rows.at(row - 1)[c];
    return "-";
  }
  // Quoting is done afresh by the writer, so a spoilt value may itself hold separators, quotes or
  // line ends and still arrive as one cell.
  std::string csv() const {
    CsvWriter w(CsvStyle::Plain);
    for (const auto& r : rows) {
      for (const auto& c : r) w.cell(c);
      w.endRow();
    }
    return w.text();
  }
};

TEST(CsvExchange, EveryKindComesBackByteForByteWholeAndByFamily) {
  for (const KindHandler& kind : elementKinds()) {
    SCOPED_TRACE(kind.kind().name);
    const std::vector<Element> elements = tricky(kind, 30);
    for (const CsvStyle style : {CsvStyle::Plain, CsvStyle::Excel}) {
      const std::string csv = exportCsv(kind, pointers(elements), nullptr, style);
      const CsvImport back = importCsv(kind, csv, {}, nullptr);
      EXPECT_EQ(saved(kind, back.elements), saved(kind, elements));
      EXPECT_EQ(back.note, "");
      EXPECT_EQ(scannedRows(csv), elements.size());
      // Onto the elements themselves, every row updates its own: nothing changes.
      EXPECT_EQ(saved(kind, updateFromCsv(kind, csv, elements, nullptr, true).elements), saved(kind, elements));
    }
    for (const std::string& family : csvFamilies(kind)) {
      SCOPED_TRACE(family);
      std::vector<Element> ofFamily;
      for (const Element& e : elements)
        if (kind.field(e, kind.declaration().familyField) == family) ofFamily.push_back(e);
      const std::string csv = exportCsv(kind, pointers(elements), &family, CsvStyle::Plain);
      EXPECT_EQ(saved(kind, importCsv(kind, csv, {}, &family).elements), saved(kind, ofFamily));
    }
  }
}

TEST(CsvExchange, ColumnsAreTheDumpsFieldsAndAListIsItsCompactJson) {
  const KindHandler& mk = kindNamed("MK");
  const Element e = mk.fromJson(json::parse(R"({"typeName": "AT90", "analog": "", "standard": "", "caseName": "",
      "diagramPicture": "", "casePicture": "", "instructionCount": "", "flashSize": "", "eepromSize": "",
      "sramSize": "", "clockFrequency": "", "hasWatchdog": -1, "powerSavingModes": "", "digitalIoCount": "",
      "pwmOutputCount": "", "analogInputCount": "", "hasUart": 1, "hasSpi": 0, "hasI2c": 0,
      "oscillatorPicture": "", "externalClockPicture": "", "rcClockPicture": "", "watchdogPicture": "",
      "functions": ["ADC", "a \"q\""], "pins": [{"symbol": "PB0", "purpose": "clock", "inverted": 1}]})"));
  const Element* one[] = {&e};
  const std::string csv = exportCsv(mk, one, nullptr, CsvStyle::Plain);
  // The last row is closed by a line end too.
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
  Table t;
  readCsv(csv, t);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0], csvColumns(mk, nullptr));
  EXPECT_EQ(t.rows[0].front(), "typeName");
  EXPECT_EQ(t.rows[0].back(), "pins");
  EXPECT_EQ(t.cell(2, "hasWatchdog"), "-1");
  // List texts are escaped as JSON first and then quoted as a CSV cell. What is seen here has the
  // CSV quoting already removed by readCsv.
  EXPECT_EQ(t.cell(2, "functions"), R"(["ADC","a \"q\""])");
  EXPECT_EQ(t.cell(2, "pins"), R"([{"symbol":"PB0","purpose":"clock","inverted":1}])");
  const std::string bt = "BT";
  const auto transistor = csvColumns(kindNamed("TRANZ"), &bt);
  // Six columns come before the family's own block, which adds 36. Index 6 is therefore the first
  // column of that block.
  EXPECT_EQ(transistor.size(), 6u + 36u);
  EXPECT_EQ(transistor[6], "material");
  // Without a family the header also carries the blocks of the other families.
  EXPECT_GT(csvColumns(kindNamed("TRANZ"), nullptr).size(), transistor.size());
  const std::string none = "XX";
  EXPECT_THROW(csvColumns(kindNamed("TRANZ"), &none), ExchangeError);
}

TEST(CsvExchange, ReadsBomCrlfLfSemicolonTabWindows1251AndSkipsBlankRows) {
  const KindHandler& stab = kindNamed("STAB");
  std::string header, row;
  // The separator goes before each name but the first, and the empty string marks the first. The
  // row below can do the same because its first value, the type name, isn't empty.
  for (const auto& c : csvColumns(stab, nullptr)) header += (header.empty() ? "" : ";") + c;
  for (const auto& v : stabFields(u("Д814А"))) row += (row.empty() ? "" : ";") + v;
  const std::string cp1251 = header + "\r\n" + row + "\r\n";
  // Below the table, a blank line and a row of empty cells as a spreadsheet leaves them.
  const std::string utf8 = "\xEF\xBB\xBF" + header + "\r\n" + cp1251ToUtf8(row) + "\r\n\r\n;;;\r\n";
  std::string tabs;  // as a clipboard holds a table: tabs and LF
  // Skips the three bytes of the byte-order mark and drops CR, so this text tests tabs, bare LF
  // and unmarked UTF-8 together.
  for (const char c : utf8.substr(3))
    if (c != '\r') tabs += c == ';' ? '\t' : c;
  // The same table in three forms, each with the note it should give. Only the Windows-1251 bytes
  // are reported; UTF-8 with or without its mark gives an empty note.
  for (const auto& [bytes, note] : {std::pair{cp1251, encodingNote(CsvEncoding::Windows1251)}, {utf8, std::string()},
                                    {tabs, std::string()}}) {
    const CsvImport got = importCsv(stab, bytes, {}, nullptr);
    ASSERT_EQ(got.elements.size(), 1u);
    EXPECT_EQ(stab.typeName(got.elements[0]), u("Д814А"));
    EXPECT_EQ(got.note, note);
  }
  EXPECT_EQ(encodingNote(CsvEncoding::Windows1251), "файл прочитан в кодировке Windows-1251");
}

Table exported(const KindHandler& kind, const std::vector<Element>& elements, const std::string* family = nullptr) {
  Table t;
  readCsv(exportCsv(kind, pointers(elements), family, CsvStyle::Plain), t);
  return t;
}

// A list cell an export writes is read straight from its text, any other through the JSON path: both
// must give the same element.
TEST(CsvExchange, AListCellWrittenByHandReadsAsTheExportsOwn) {
  const KindHandler& mk = kindNamed("MK");
  // Element 0 has nothing but empty values, so the two list cells alone decide the outcome.
  const std::vector<Element> one = tricky(mk, 1);
  const std::string pins = R"([{"symbol":"PB0","purpose":"Жук","inverted":-7},{"symbol":"","purpose":"b","inverted":0}])";
  const std::string functions = R"(["ADC","Жук",""])";
  // Gives the saved bytes of the imported element, with the two cells replaced by the texts passed
  // in.
  auto imported = [&](const std::string& p, const std::string& f) {
    Table t = exported(mk, one);
    t.set(2, "pins", p);
    t.set(2, "functions", f);
    return saved(mk, importCsv(mk, t.csv(), {}, nullptr).elements);
  };
  const auto expected = imported(pins, functions);
  // Guards the comparisons below: if list cells were ignored, all forms would agree without
  // proving anything.
  EXPECT_NE(expected, imported("[]", "[]"));
  const std::pair<const char*, const char*> forms[] = {
      {" [ {\"inverted\" : -7, \"purpose\":\"Жук\",\"symbol\":\"PB0\"} ,\r\n{\"symbol\":\"\",\"inverted\":0,\"purpose\":\"b\"} ] ",
       "[\"ADC\" , \"Жук\",\"\"]\n"},
      {R"([{"symbol":"PB\u0030","purpose":"\u0416\u0443\u043a","inverted":-7},{"symbol":"","purpose":"\u0062","inverted":0}])",
       R"(["A\u0044C","\u0416ук",""])"},
  };
  for (const auto& [p, f] : forms) {
    SCOPED_TRACE(p);
    EXPECT_EQ(imported(p, f), expected);
  }
  // An empty cell reads as an empty list.
  EXPECT_EQ(imported("", "[]"), imported(" [ ] ", "[]"));
}

TEST(CsvExchange, ColumnsComeInAnyOrderAndMayLackWhatNoRowHas) {
  const KindHandler& mk = kindNamed("MK");
  const std::vector<Element> boards = tricky(mk, 6);
  Table reversed = exported(mk, boards);
  // The header is reversed along with the rows, so each value still stands under its own name.
  for (auto& r : reversed.rows) std::reverse(r.begin(), r.end());
  EXPECT_EQ(saved(mk, importCsv(mk, reversed.csv(), {}, nullptr).elements), saved(mk, boards));

  // A bipolar transistors' table read as the whole kind's: the other families' columns are not needed.
  const KindHandler& tranz = kindNamed("TRANZ");
  const std::vector<Element> transistors = tricky(tranz, 12);
  const std::string bt = "BT";
  // The export is limited to one family but the import is not told of it, so each row's family
  // comes from its own column.
  const CsvImport got = importCsv(tranz, exportCsv(tranz, pointers(transistors), &bt, CsvStyle::Plain), {}, nullptr);
  ASSERT_EQ(got.elements.size(), 3u);  // elements 1, 6 and 11
  EXPECT_EQ(tranz.field(got.elements[0], "family"), "BT");
}

// A row of 0 means the refusal names no row, and an empty column that it names none. An empty
// family stands for no family, and update selects updateFromCsv instead of importCsv.
struct Refusal {
  const char* what;
  std::string bytes;
  int row;
  std::string column;
  const char* kind = "MK";
  std::vector<Element> existing = {};
  std::string family = {};
  bool update = false;
};

std::vector<Refusal> refusals() {
  const KindHandler& mk = kindNamed("MK");
  const KindHandler& tranz = kindNamed("TRANZ");
  const std::vector<Element> three = tricky(mk, 3);
  // Changes one cell of a fresh export, so each case holds a single fault.
  auto spoilt = [&](size_t row, const char* column, const std::string& value) {
    Table t = exported(mk, three);
    t.set(row, column, value);
    return t.csv();
  };
  // The header and three elements fill rows 1 to 4, so text appended to this table is refused as
  // row 5.
  const std::string good = exported(mk, three).csv();
  // Column names hold no line end, so the first CRLF closes the header and a column can be put in
  // just before it.
  const size_t headerEnd = good.find("\r\n");
  std::string wide = "typeName";
  for (int i = 0; i < 10000; ++i) wide += ",c" + std::to_string(i);
  Table transistors = exported(tranz, tricky(tranz, 5));  // elements 0 and 1: DIG and BT
  transistors.set(3, "idMax", "5");                       // a field-effect transistor's field on a bipolar one
  const std::string bt = "BT";
  // Of the two elements, element 1 alone is bipolar, so it stands in row 2 of this table although
  // it is row 3 of the one above.
  Table bipolar = exported(tranz, tricky(tranz, 2), &bt);
  bipolar.set(2, "family", "DIG");
  // Blank lines count in the row numbers: in the text with a lone Windows-1251 byte the header is
  // row 1, "Жук" row 2, the blank line row 3 and the refused cell row 4. Texts with a NUL inside
  // carry an explicit length so that they aren't cut there.
  return {
      {"an unknown column", good.substr(0, headerEnd) + ",bogus" + good.substr(headerEnd), 1, "bogus"},
      {"a column repeated", "typeName,typeName\r\nA,B\r\n", 1, "typeName"},
      {"a column the family lacks", "typeName,idMax\r\n", 1, "idMax", "TRANZ", {}, bt},
      {"a text where an integer goes", spoilt(2, "hasUart", "yes"), 2, "hasUart"},
      {"an integer past 32 bits", spoilt(3, "hasWatchdog", "2147483648"), 3, "hasWatchdog"},
      {"an empty integer", spoilt(2, "hasSpi", ""), 2, "hasSpi"},
      {"a list cell that is not JSON", spoilt(3, "pins", "[{\"symbol\": "), 3, "pins"},
      {"a list item without a member", spoilt(2, "pins", R"([{"symbol":"A","purpose":"b"}])"), 2, "pins"},
      {"a list item with a member too many", spoilt(2, "pins", R"([{"symbol":"A","purpose":"b","inverted":0,"x":1}])"), 2, "pins"},
      {"a number in a list of texts", spoilt(2, "functions", R"([1])"), 2, "functions"},
      {"a list's number past 64 bits", spoilt(3, "pins", R"([{"symbol":"A","purpose":"b","inverted":88888888888888888888}])"), 3, "pins"},
      {"a character Windows-1251 lacks", spoilt(4, "analog", "漢字"), 4, "analog"},
      {"a value in a column the element's family lacks", transistors.csv(), 3, "idMax", "TRANZ"},
      {"a row of another family than asked", bipolar.csv(), 2, "family", "TRANZ", {}, bt},
      {"a stray quote", good + "X,a\"b\r\n", 5, "analog"},
      {"a quote never closed", good + "\"X,a\r\n", 5, "typeName"},
      {"a row wider than the header", good + std::string(30, ',') + "\r\n", 5, ""},
      {"ten thousand columns", wide + "\r\n", 1, ""},
      {"a NUL byte in the header", std::string("typeName,ana\0log\r\n", 18), 1, ""},
      {"a UTF-16 text", std::string("\xFF\xFEt\0y\0p\0e\0", 10), 0, ""},
      {"a cell past 16 MiB", "typeName\r\n" + std::string(kCsvMaxCell + 2, 'x'), 2, "typeName"},
      {"invalid UTF-8 after the byte-order mark", "\xEF\xBB\xBFtypeName\r\n\xFF\xFE\r\n", 2, "typeName"},
      {"no header at all", "\r\n\r\n", 0, ""},
      {"a Windows-1251 byte in a UTF-8 text", "typeName,analog\r\n" + cp1251ToUtf8(u("Жук")) + ",a\r\n\r\nX,\xC6\r\n", 4,
       "analog", "STAB"},
      {"an update without the type name's column", "analog\r\nx\r\n", 1, "typeName", "STAB", {}, {}, true},
      {"a row of empty cells narrower than the header", "typeName,analog\r\nA,\r\n,,,\r\nB,\r\n", 3, "", "STAB"},
  };
}

TEST(CsvExchange, RefusesABadCellWholeNamingItsRowAndColumn) {
  for (const Refusal& r : refusals()) {
    SCOPED_TRACE(r.what);
    const KindHandler& kind = kindNamed(r.kind);
    try {
      const std::string* family = r.family.empty() ? nullptr : &r.family;
      const CsvImport got = r.update ? updateFromCsv(kind, r.bytes, r.existing, family, false)
                                     : importCsv(kind, r.bytes, r.existing, family);
      // Reached when nothing was thrown, meaning that the bad text was accepted.
      ADD_FAILURE() << "read " << got.elements.size() << " elements";
    } catch (const ExchangeError& e) {
      EXPECT_EQ(e.row, r.row) << e.what();
      EXPECT_EQ(e.column, r.column) << e.what();
      const std::string message = e.what();
      if (r.row) {
        // rfind with position 0 tests for a prefix: the message must begin with the row, not just
        // mention it.
        EXPECT_EQ(message.rfind("Строка " + std::to_string(r.row), 0), 0u) << message;
      }
      if (!r.column.empty()) {
        EXPECT_NE(message.find("«" + r.column + "»"), std::string::npos) << message;
      }
    }
  }
}

// A fault the kind's JSON path finds in a list cell is data; the command line words it in English, the
// import's message in Russian, and neither from the other's words.
TEST(CsvExchange, AListCellsFaultIsWordedInEachLanguageFromItsReason) {
  using R = json::Error::Reason;
  const struct {
    json::Error error;
    const char* english;
    const char* russian;  // null: as the English
  } cases[] = {
      {{R::UnknownField, "x"}, "unknown field \"x\"", "лишнее поле «x»"},
      {{R::ItemsNotObjects, "pins"}, "the items of \"pins\" must be objects", "элементы списка должны быть объектами {…}"},
      {{R::Missing, "symbol"}, "\"symbol\" is missing", "нет поля «symbol»"},
      {{R::NotString, "symbol"}, "\"symbol\" must be a string", "поле «symbol» должно быть строкой в кавычках"},
      {{R::NotString, ""}, "\"item\" must be a string", "значение должно быть строкой в кавычках"},
      {{R::NotInteger, "inverted"}, "\"inverted\" must be a 32-bit integer", "поле «inverted» должно быть целым числом (32 бита)"},
      {{R::NotInteger, ""}, "\"item\" must be a 32-bit integer", "значение должно быть целым числом (32 бита)"},
      {{R::NotArray, "pins"}, "\"pins\" must be an array", "поле «pins» должно быть списком […]"},
      {{R::WrongSize, "levels", 4}, "\"levels\" must hold 4 values", "в списке должно быть ровно 4 значений"},
      {{R::OutsideCp1251, "purpose"}, "\"purpose\" holds a character outside Windows-1251",
       "поле «purpose»: символ вне кодировки Windows-1251"},
      {{R::OutsideCp1251, ""}, "\"item\" holds a character outside Windows-1251", "значение: символ вне кодировки Windows-1251"},
      {{R::TooLong, "pins"}, "\"pins\" is too long", nullptr},
      {{R::NotObject, ""}, "must be an object", nullptr},
      {{R::UnknownKey, "zz"}, "unknown key \"zz\"", nullptr},
      {{R::TooMany, "entries"}, "too many entries", nullptr},
      {json::Error("JSON: unexpected end at offset 3"), "JSON: unexpected end at offset 3", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.what(), std::string(c.english));
    EXPECT_EQ(c.error.within("entry 2").what(), "entry 2: " + std::string(c.english));
    EXPECT_EQ(listCellFault(c.error), c.russian ? c.russian : c.english);
  }
  // As a row's cell meets it.
  const KindHandler& mk = kindNamed("MK");
  Table t = exported(mk, tricky(mk, 3));
  t.set(2, "pins", R"([{"symbol":"A","purpose":"b"}])");
  try {
    importCsv(mk, t.csv(), {}, nullptr);
    ADD_FAILURE() << "read";
  } catch (const ExchangeError& e) {
    EXPECT_EQ(e.reason, "список: нет поля «inverted»");
  }
}

// What a reading gives: the rows and the encoding, or the refusal.
std::string readOutcome(const std::function<CsvInfo(CsvRows&)>& read) {
  Table t;
  std::string out;
  try {
    const CsvInfo info = read(t);
    out = std::string(1, info.separator) + encodingNote(info.encoding) + "\n";
  } catch (const ExchangeError& e) {
    // Rows delivered before the refusal are left out, so two readings that refuse agree when their
    // messages do.
    return std::string("refused: ") + e.what();
  }
  for (const auto& r : t.rows)
    for (const auto& c : r) out += c + "|";
  return out;
}

// Rows of well-formed cells are cut without libcsv: every text must read as libcsv alone reads it, the
// same rows or the same refusal, whatever its quotes, line ends, separators and bytes (runs long enough
// for the cutter's sixteen bytes at a time), and in whatever pieces it comes.
TEST(CsvExchange, RowsCutQuicklyReadAsLibcsvReadsThem) {
  std::mt19937 random(29);
  const std::string alphabet[] = {"a", "Жук", ",", ";", "\t", "\"", "\"\"", "\r", "\n", "\r\n", " ", std::string(1, '\0'),
                                  "x\"y", "\x98", "\xD0", "'", "=", "abcdefghijklmnopq"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t length = random() % 40;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % std::size(alphabet)];
    for (const char separator : {',', ';'}) {
      for (const bool header : {true, false}) {
        DelimitedText format;
        format.separator = separator;
        format.header = header;
        format.encoding = round % 3 == 1 ? CsvEncoding::Windows1251 : CsvEncoding::Utf8;
        format.checkUtf8 = round % 3 == 2;
        format.formulaGuarded = round % 2;
        const auto outcome = [&](bool quick) {
          format.quickRows = quick;
          Table t;
          try {
            readDelimited(text, format, t);
          } catch (const ExchangeError& e) {
            return std::string("refused: ") + e.what();
          }
          std::string out;
          for (const auto& r : t.rows) {
            for (const auto& c : r) out += c + "|";
            out += "\n";
          }
          return out;
        };
        ASSERT_EQ(outcome(true), outcome(false)) << testing::PrintToString(text) << " " << separator << header;
      }
    }
    // In pieces; the first pass, which finds the separator and counts the rows 64 bytes at a time, agrees
    // with the reading.
    const size_t size = 1 + random() % 7;
    const TextPieces pieces = [&](const PutPiece& put) {
      for (size_t at = 0; at < text.size(); at += size) put(std::string_view(text).substr(at, size));
    };
    const CsvScan scan = scanCsv(pieces);
    size_t rows = 0;
    const std::string whole = readOutcome([&](CsvRows& t) {
      const CsvInfo info = readCsv(text, t);
      rows = static_cast<Table&>(t).rows.size();
      return info;
    });
    ASSERT_EQ(readOutcome([&](CsvRows& t) { return readCsv(pieces, scan, t); }), whole)
        << testing::PrintToString(text) << " in pieces of " << size;
    ASSERT_EQ(scan.info.separator, detectSeparator(text)) << testing::PrintToString(text);
    if (!whole.starts_with("refused")) {
      ASSERT_EQ(scan.elementRows, rows ? rows - 1 : 0) << testing::PrintToString(text);
    }
  }
}

TEST(CsvExchange, RowsWrittenWholeAreTheirCellsWrittenOneByOneAndReadBack) {
  std::mt19937 random(31);
  const std::string alphabet[] = {"a", "Жук", ",", ";", "\"", "\r", "\n", std::string(1, '\0'), "=", "0123456789abcdef"};
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> cells(1 + random() % 6);
    for (auto& c : cells)
      for (size_t n = random() % 12; n-- > 0;) c += alphabet[random() % std::size(alphabet)];
    CsvWriter whole(CsvStyle::Plain), apart(CsvStyle::Plain);
    whole.row(cells);
    for (const auto& c : cells) apart.cell(c);
    apart.endRow();
    ASSERT_EQ(whole.text(), apart.text()) << testing::PrintToString(cells);
    DelimitedText format;
    format.separator = ',';
    format.header = false;
    Table t;
    readDelimited(whole.text(), format, t);
    ASSERT_EQ(t.rows.size(), 1u) << testing::PrintToString(cells);
    if (std::count(cells.begin(), cells.end(), std::string()) == std::ssize(cells)) continue;  // read as one cell
    EXPECT_EQ(t.rows[0], cells);
  }
}

TEST(CsvExchange, AFileReadInPiecesReadsAsWhole) {
  // Every refusal, and texts whose characters of several bytes a piece's end cuts: Windows-1251, UTF-8
  // after its mark and without, UTF-8 with one Windows-1251 byte.
  std::vector<std::string> texts;
  for (const Refusal& r : refusals()) texts.push_back(r.bytes);
  for (const char* kind : {"MK", "TRANZ", "STAB"})
    for (const CsvStyle style : {CsvStyle::Plain, CsvStyle::Excel})
      texts.push_back(exportCsv(kindNamed(kind), pointers(tricky(kindNamed(kind), 12)), nullptr, style));
  const std::string rows = "typeName;analog\r\n" + u("Жук;ёж\r\n\"а\r\nб\";в\r\n");
  texts.insert(texts.end(), {rows, cp1251ToUtf8(rows), "\xEF\xBB\xBF" + cp1251ToUtf8(rows),
                             cp1251ToUtf8(rows) + "\xD0\x96;\xF0\x9F\x98\x80\r\n", cp1251ToUtf8(rows) + "\xC6;x\r\n",
                             "\xEF\xBB", "a", ""});
  for (const std::string& text : texts) {
    if (text.size() > (1 << 20)) continue;  // a piece of a byte at a time would take long
    SCOPED_TRACE(text.substr(0, 60));
    const std::string whole = readOutcome([&](CsvRows& t) { return readCsv(text, t); });
    Table read;
    try {
      readCsv(text, read);
      EXPECT_EQ(scannedRows(text), read.rows.empty() ? 0 : read.rows.size() - 1);
    } catch (const ExchangeError&) {
    }
    for (const size_t size : {1, 2, 3, 5, 4096}) {
      SCOPED_TRACE(size);
      const TextPieces pieces = [&](const PutPiece& put) {
        for (size_t at = 0; at < text.size(); at += size) put(std::string_view(text).substr(at, size));
      };
      const CsvScan scan = scanCsv(pieces);
      EXPECT_EQ(scan.elementRows, scannedRows(text));
      EXPECT_EQ(readOutcome([&](CsvRows& t) { return readCsv(pieces, scan, t); }), whole);
    }
  }
}

// The elements of a zener diode table by type name and analog, the other fields as the fixture has them.
std::vector<Element> zeners(std::initializer_list<std::pair<const char*, const char*>> names) {
  std::vector<Element> out;
  for (const auto& [name, analog] : names) {
    Element e;
    for (const std::string& v : stabFields(name, analog)) e.append(v);
    out.push_back(std::move(e));
  }
  return out;
}

// Elements that hold, in each family, every code of every table its fields are shown through, and one
// code no table has: made from a table of stored values.
std::vector<Element> everyCode(const KindHandler& kind) {
  const KindSpec& d = kind.declaration();
  std::vector<Element> out;
  for (const SubgroupSpec& s : d.subgroups) {
    const KindForm* form = kind.formOfSubgroup(s.code);
    if (!form) continue;
    const std::string family = d.familyField && s.family ? s.family : "";
    const FamilyTable table(kind, *form, family);
    for (const TableColumn& c : table.columns()) {
      if (!c.codes || c.control->index >= 0 || (d.familyField && std::string(c.field) == d.familyField)) continue;
      std::string rows = std::string("typeName,") + (d.familyField ? std::string(d.familyField) + "," : "") + c.field + "\r\n";
      for (const std::string& code : [&] {
             std::vector<std::string> codes{"ZZ?"};
             for (const CodeRow& r : *c.codes) codes.emplace_back(cp1251ToUtf8(r.code));
             return codes;
           }())
        rows += "E," + (d.familyField ? cp1251ToUtf8(family) + "," : "") + code + "\r\n";
      try {
        for (Element& e : importCsv(kind, rows, {}, nullptr).elements) out.push_back(std::move(e));
      } catch (const ExchangeError&) {
        // a field of a block that other values choose: not in a new element
      }
    }
  }
  return out;
}

// A book for a person: the table window's captions and code texts, read back exactly, as a program's
// (--raw) is; an update from it onto its elements changes nothing.
TEST(CsvExchange, ABookShowsCaptionsAndCodeTextsAndComesBackExactly) {
  for (const KindHandler& kind : elementKinds()) {
    SCOPED_TRACE(kind.kind().name);
    std::vector<Element> elements = tricky(kind, 12);
    for (Element& e : everyCode(kind)) elements.push_back(std::move(e));
    std::vector<const std::string*> families = {nullptr};
    const std::vector<std::string> named = csvFamilies(kind);
    for (const std::string& f : named) families.push_back(&f);
    for (const std::string* family : families) {
      SCOPED_TRACE(family ? *family : "all");
      std::vector<Element> ofFamily;
      for (const Element& e : elements)
        if (!family || kind.field(e, kind.declaration().familyField) == *family) ofFamily.push_back(e);
      for (const bool raw : {false, true}) {
        std::string book;
        exportXlsx(kind, pointers(elements), family, [&](std::string_view piece) { book += piece; }, raw);
        EXPECT_EQ(saved(kind, importCsv(kind, book, {}, family).elements), saved(kind, ofFamily));
        EXPECT_EQ(saved(kind, importCsv(kind, book, {}, nullptr).elements), saved(kind, ofFamily));
        EXPECT_EQ(saved(kind, updateFromCsv(kind, book, elements, family, true).elements), saved(kind, elements));
      }
    }
  }
  // What the reader sees: "Мощность" over "Нет" where the dump says powerClass "EM"; a code no list has
  // as itself; --raw as the dump.
  const KindHandler& tranz = kindNamed("TRANZ");
  const std::vector<Element> two =
      importCsv(tranz, "typeName,family,powerClass\r\nA,BT,EM\r\nB,BT,QQ\r\n", {}, nullptr).elements;
  const std::string bt = "BT";
  for (const bool raw : {false, true}) {
    std::string book;
    exportXlsx(tranz, pointers(two), &bt, [&](std::string_view piece) { book += piece; }, raw);
    Table t;
    readTable(book, t);
    EXPECT_EQ(t.cell(2, raw ? "powerClass" : std::string("Мощность")), raw ? "EM" : std::string("Нет"));
    EXPECT_EQ(t.cell(3, raw ? "powerClass" : std::string("Мощность")), "QQ");
    EXPECT_EQ(t.rows[0][0], raw ? "typeName" : std::string("Тип"));
  }
  // Under field names alone the cells are stored values, a text where a code belongs too.
  EXPECT_EQ(tranz.field(importCsv(tranz, "typeName,family,powerClass\r\nA,BT,Нет\r\n", {}, nullptr).elements[0], "powerClass"),
            u("Нет"));
  // A text typed in the place of a code, under a field's name or a caption, goes in as the code.
  const std::string typed = std::string("Тип,family,Мощность,standard\r\nA,BT,Нет,Отечественные\r\n");
  EXPECT_EQ(importCsv(tranz, typed, {}, nullptr).elements[0], importCsv(tranz, "typeName,family,powerClass,standard\r\nA,BT,EM,R\r\n", {}, nullptr).elements[0]);
  // A refused cell is named by its column as the header names it.
  try {
    importCsv(tranz, std::string("Тип,family,Мощность\r\nA,BT,\xF0\x9F\x98\x80\r\n"), {}, nullptr);
    ADD_FAILURE() << "a character Windows-1251 lacks went in";
  } catch (const ExchangeError& e) {
    EXPECT_EQ(e.column, "Мощность");
  }
}

// Writes each element as "name:analog", so an expected list shows the order, the match and the
// changed field at once.
std::vector<std::string> namesAndAnalogs(const KindHandler& kind, const std::vector<Element>& elements) {
  std::vector<std::string> out;
  for (const Element& e : elements) out.push_back(std::string(kind.typeName(e)) + ":" + kind.field(e, "analog"));
  return out;
}

TEST(CsvExchange, UpdateMatchesRowsByTypeNameNamesakesInOrder) {
  const KindHandler& stab = kindNamed("STAB");
  // B is held twice with different analogs, so the results show which of the two a row was matched
  // to.
  const std::vector<Element> held = zeners({{"A", "a"}, {"B", "b1"}, {"B", "b2"}, {"C", "c"}});
  struct Case {
    const char* what;
    std::string csv;
    bool deleteMissing;
    std::vector<std::string> after;
    std::vector<std::string> namesakes = {};
  };
  // Three rows named B meet two held ones: y goes to b1, z to b2, and w finds none left and is
  // added at the end. With delete-missing, a single B row keeps b1, while b2 and A are removed.
  const Case cases[] = {
      {"a changed field; the columns the file lacks kept", "typeName,analog\r\nA,x\r\n", false, {"A:x", "B:b1", "B:b2", "C:c"}},
      {"a row without a match added", "analog,typeName\r\nd,D\r\n", false, {"A:a", "B:b1", "B:b2", "C:c", "D:d"}},
      {"elements without a row stay", "typeName\r\nB\r\n", false, {"A:a", "B:b1", "B:b2", "C:c"}},
      {"or go with delete-missing", "typeName\r\nB\r\nC\r\n", true, {"B:b1", "C:c"}},
      {"namesakes in order, one more added", "typeName,analog\r\nB,y\r\nB,z\r\nB,w\r\n", false,
       {"A:a", "B:y", "B:z", "C:c", "B:w"}, {"B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CsvImport got = updateFromCsv(stab, c.csv, held, nullptr, c.deleteMissing);
    EXPECT_EQ(namesAndAnalogs(stab, got.elements), c.after);
    EXPECT_EQ(got.namesakes, c.namesakes);
  }
  // Only the other fields of the row's element are the ones it had.
  const CsvImport one = updateFromCsv(stab, "typeName,uNom\r\nC,9.1\r\n", held, nullptr, false);
  // C is the fourth held element, and text 4 is its uNom. Comparing whole elements shows that no
  // other field moved.
  Element expected = held[3];
  expected.setText(4, "9.1");
  EXPECT_EQ(one.elements[3], expected);

  // With a family, its elements only are matched and removed.
  const KindHandler& tranz = kindNamed("TRANZ");
  const std::vector<Element> transistors = tricky(tranz, 12);
  const std::string bt = "BT";
  const std::string own = exportCsv(tranz, pointers(transistors), &bt, CsvStyle::Plain);
  // Keeps the CRLF, giving a table with a header and no rows.
  const std::string header = own.substr(0, own.find("\r\n") + 2);
  // Delete-missing is on and the file lacks the other families' elements, yet these must stay,
  // since the family given limits what may be removed.
  EXPECT_EQ(updateFromCsv(tranz, own, transistors, &bt, true).elements, transistors);
  const CsvImport none = updateFromCsv(tranz, header, transistors, &bt, true);
  EXPECT_EQ(none.elements.size(), transistors.size() - 3);  // elements 1, 6 and 11 were BT's
}

// A unijunction and a digital transistor of one type name: a row touches only the namesake of its family.
TEST(CsvExchange, UpdateNeverWritesOverANamesakeOfAnotherFamily) {
  const KindHandler& tranz = kindNamed("TRANZ");
  const auto held = [&](const char* csv) { return importCsv(tranz, csv, {}, nullptr).elements; };
  const std::vector<Element> both = held("typeName,family,analog\r\nX,OT,u\r\nX,DIG,d\r\n");
  const std::vector<Element> unijunction = held("typeName,family,analog\r\nX,OT,u\r\n");
  const std::string dig = "DIG";
  struct Case {
    const char* what;
    const std::vector<Element>& existing;
    std::string csv;
    const std::string* family;
    bool deleteMissing;
    std::vector<std::string> after;
    std::vector<std::string> namesakes = {};
  };
  const Case cases[] = {
      {"the row's family named by its cell", both, "typeName,family,analog\r\nX,DIG,n\r\n", nullptr, false, {"X:u", "X:n"}},
      {"a digital export onto a unijunction alone: added", unijunction, "typeName,family,analog\r\nX,DIG,n\r\n", nullptr,
       false, {"X:u", "X:n"}, {"X"}},
      {"the family chosen", both, "typeName,analog\r\nX,n\r\n", &dig, true, {"X:u", "X:n"}},
      {"delete-missing keeps the families the file lacks", both, "typeName,family\r\nY,DIG\r\n", nullptr, true, {"X:u", "Y:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CsvImport got = updateFromCsv(tranz, c.csv, c.existing, c.family, c.deleteMissing);
    EXPECT_EQ(namesAndAnalogs(tranz, got.elements), c.after);
    EXPECT_EQ(got.namesakes, c.namesakes);
  }
  // Without the family's column nor a family chosen, no row can say whose it is.
  EXPECT_THROW(updateFromCsv(tranz, "typeName,analog\r\nX,n\r\n", both, nullptr, false), ExchangeError);
}

TEST(CsvExchange, AnySubsetOfColumnsTakesTheFormsDefaultsForTheRest) {
  const KindHandler& tranz = kindNamed("TRANZ");
  // Goes from the family to its subgroup and on to that subgroup's form, whose defaults the import
  // should use for columns the file lacks.
  const KindForm* form = tranz.formOfSubgroup(tranz.subgroupOfFamily("BT")->code);
  ASSERT_NE(form, nullptr);
  Element blank = tranz.blank(*form, "BT");
  const CsvImport got = importCsv(tranz, "typeName,family\r\nQ1,BT\r\n", {}, nullptr);
  ASSERT_EQ(got.elements.size(), 1u);
  // Text 0 is the type name, the one value of the file that the blank element doesn't have yet.
  blank.setText(0, "Q1");
  EXPECT_EQ(got.elements[0], blank);
  // The family given by the table when the file has no column for it.
  const std::string bt = "BT";
  EXPECT_EQ(importCsv(tranz, "typeName\r\nQ1\r\n", {}, &bt).elements, got.elements);
}

TEST(CsvExchange, NamesakesGoInAndAreListedOnce) {
  const KindHandler& stab = kindNamed("STAB");
  const std::vector<Element> held = zeners({{"A", "a"}});
  // A is a namesake of the held element and B of another row in the file; C has no namesake. The
  // five elements returned are the file's own, without the held one.
  const CsvImport got = importCsv(stab, "typeName\r\nA\r\nB\r\nB\r\nA\r\nC\r\n", held, nullptr);
  EXPECT_EQ(got.elements.size(), 5u);
  EXPECT_EQ(got.namesakes, (std::vector<std::string>{"A", "B"}));
}

TEST(CsvExchange, ARowOfEmptyCellsIsAnElementOnlyANothingLineIsSkipped) {
  const KindHandler& stab = kindNamed("STAB");
  // The header, a row of empty cells, a line with nothing, an element, then what a spreadsheet leaves.
  const std::string csv = ";;\r\ntypeName;analog;uNom\r\n;;\r\n\r\nX;;\r\n;;\r\n\r\n";
  const CsvImport got = importCsv(stab, csv, {}, nullptr);
  EXPECT_EQ(namesAndAnalogs(stab, got.elements), (std::vector<std::string>{":", "X:"}));
  EXPECT_EQ(scannedRows(csv), 2u);
}

}  // namespace
