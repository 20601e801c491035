/*
 * Reads the first sheet of an .xlsx book into rows of text. readXlsx parses the parts in the order
 * in which they lead to one another: the workbook names the sheet's relationship id, the
 * relationships give the paths, and the styles and shared texts must be complete before the sheet,
 * because SheetReader resolves each cell against them as the cell ends. Each reader keeps its
 * place in the XML with a few flags, and finished cells go straight to the RowAssembler, so the
 * sheet is not held as a tree.
 */
#include "core/sheets/sheet_readers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/sheets/sheet_rows.h"
#include "core/sheets/sheet_xml.h"
#include "core/sheets/sheet_zip.h"
#include "core/sheets/xlsx_number.h"

namespace quillon::sheet {
namespace {

constexpr size_t kSmallPart = size_t(16) << 20;  // the book's lists, its styles

// The book's escape of a character XML cannot hold: _xHHHH_; "_x005F_" is the underscore that starts a
// text looking like one.
void unescapeBook(std::string& s) {
  if (s.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // The escape is exactly seven characters, "_x", four hex digits and "_"; a shorter or
    // different text is copied as it stands.
    if (s.compare(i, 2, "_x") == 0 && i + 7 <= s.size() && s[i + 6] == '_' &&
        std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i + 2), s.begin() + static_cast<std::ptrdiff_t>(i + 6),
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      const unsigned cp = static_cast<unsigned>(std::strtoul(s.substr(i + 2, 4).c_str(), nullptr, 16));
      // Four hex digits reach FFFF at most, so three UTF-8 bytes are enough.
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      }
      // Resuming after the whole escape keeps its result from starting another: "_x005F_x0041_"
      // gives "_" and then the plain "x0041_", so the text "_x0041_" comes back and not "A".
      i += 7;
    } else {
      out += s[i++];
    }
  }
  s = std::move(out);
}

// The column of a cell reference such as "AB12" (0-based); none for another text.
std::optional<uint64_t> referenceColumn(const char* ref) {
  // Letters are digits of base 26 running from 1 to 26: in "AB12" A gives 1, B gives 1 * 26 + 2 =
  // 28, and the answer is 27. A fifth letter is refused, which keeps the number small; what
  // follows the letters is not looked at.
  uint64_t col = 0;
  size_t letters = 0;
  for (; std::isalpha(static_cast<unsigned char>(ref[letters])); ++letters) {
    if (letters >= 4) return std::nullopt;
    col = col * 26 + static_cast<uint64_t>(std::toupper(static_cast<unsigned char>(ref[letters])) - 'A' + 1);
  }
  if (!letters) return std::nullopt;
  return col - 1;
}

// Turns a relationship's target into a name inside the archive. A leading slash means the
// archive's root, otherwise the target is relative to xl/: "worksheets/sheet1.xml" gives
// "xl/worksheets/sheet1.xml", and "../xl/a.xml" gives "xl/a.xml".
std::string partPath(const std::string& target) {
  if (target.starts_with('/')) return target.substr(1);
  std::string path = "xl/" + target;
  // "../x" from xl/ (some writers)
  while (true) {
    const size_t up = path.find("/../");
    if (up == std::string::npos) break;
    const size_t before = path.rfind('/', up - 1);
    path.erase(before == std::string::npos ? 0 : before + 1, up + 4 - (before == std::string::npos ? 0 : before + 1));
  }
  return path;
}

// Notes the relationship id of the first sheet that has one, in the order of the book's list, and
// the date system. The id is no path yet: RelsReader's targets translate it.
class WorkbookReader final : public XmlReader {
 public:
  std::string firstSheetId;
  bool date1904 = false;

 private:
  void start(std::string_view name, const char** atts) override {
    if (name == "workbookPr") {
      const char* d = attribute(atts, "date1904");
      date1904 = d && (std::strcmp(d, "1") == 0 || std::strcmp(d, "true") == 0);
    } else if (name == "sheet" && firstSheetId.empty()) {
      const char* id = attribute(atts, "id");
      if (id) firstSheetId = id;
    }
  }
  void end(std::string_view) override {}
};

// Maps relationship ids to targets as written, which partPath must still resolve. The first of two
// equal ids is kept.
class RelsReader final : public XmlReader {
 public:
  std::unordered_map<std::string, std::string> targets;
  std::string sharedStrings, styles;

 private:
  void start(std::string_view name, const char** atts) override {
    if (name != "Relationship") return;
    const char *id = attribute(atts, "Id"), *target = attribute(atts, "Target"), *type = attribute(atts, "Type");
    if (!id || !target) return;
    const std::string_view t = type ? type : "";
    // Only the end of the type is compared, because its beginning differs between the strict and
    // transitional forms of the format.
    if (t.ends_with("/sharedStrings")) sharedStrings = target;
    if (t.ends_with("/styles")) styles = target;
    targets.emplace(id, target);
  }
  void end(std::string_view) override {}
};

// A cell's style number is an index into cellFormats, so one entry is added for each xf, in file
// order, even where it names no number format.
class StylesReader final : public XmlReader {
 public:
  std::unordered_map<unsigned, std::string> formats;  // custom number formats by id
  std::vector<unsigned> cellFormats;                  // a cell's style -> its number format's id

 private:
  void start(std::string_view name, const char** atts) override {
    if (name == "numFmt") {
      const char *id = attribute(atts, "numFmtId"), *code = attribute(atts, "formatCode");
      if (id && code) formats[static_cast<unsigned>(parseCount(id, 0))] = code;
    } else if (name == "cellXfs") {
      // xf elements also stand in other lists of the styles part; only those of cellXfs are what
      // cells refer to.
      inCellXfs_ = true;
    } else if (name == "xf" && inCellXfs_) {
      if (cellFormats.size() >= 65536) damaged("в книге больше 65536 стилей ячеек");
      cellFormats.push_back(static_cast<unsigned>(parseCount(attribute(atts, "numFmtId"), 0)));
    }
  }
  void end(std::string_view name) override {
    if (name == "cellXfs") inCellXfs_ = false;
  }
  bool inCellXfs_ = false;
};

// The book's table of shared texts, held in one block.
class SharedStringsReader final : public XmlReader {
 public:
  explicit SharedStringsReader(TextBudget& budget) : budget_(budget) {}
  std::string block;
  std::vector<size_t> ends;
  // Text k lies between the end of the one before it and its own end: with ends 3, 3, 7 text 1 is
  // empty and text 2 is bytes 3 to 7. The caller checks that k is below ends.size(). The view
  // points into block, so it holds while nothing more is appended.
  std::string_view at(size_t k) const {
    const size_t from = k ? ends[k - 1] : 0;
    return std::string_view(block).substr(from, ends[k] - from);
  }

 private:
  static constexpr size_t kMaxStrings = size_t(32) << 20;
  void start(std::string_view name, const char**) override {
    // Formatted text is split over several t elements of one si; clearing only here joins them
    // into one.
    if (name == "si") {
      current_.clear();
      inSi_ = true;
    } else if (name == "t" && inSi_ && !phonetic_) {
      inT_ = true;
    } else if (name == "rPh") {
      // A phonetic reading also holds t elements, which are not part of the cell's text.
      phonetic_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "t") {
      inT_ = false;
    } else if (name == "rPh") {
      phonetic_ = false;
    } else if (name == "si" && inSi_) {
      inSi_ = false;
      if (ends.size() >= kMaxStrings) damaged("в таблице общих строк книги больше " + std::to_string(kMaxStrings) + " строк");
      // Done once the text is whole, since an escape may be split between two calls of text.
      unescapeBook(current_);
      budget_.spend(current_.size(), 0);
      block += current_;
      // An empty text is recorded too, otherwise the later indices would point at the wrong texts.
      ends.push_back(block.size());
    }
  }
  void text(std::string_view s) override {
    if (inT_) appendLimited(current_, s, 0);
  }
  TextBudget& budget_;
  std::string current_;
  bool inSi_ = false, inT_ = false, phonetic_ = false;
};

// Follows the sheet row by row: start opens a row or cell and clears what was gathered, text fills
// value_ or inline_, and the end of c turns them into the shown text. A formula's own text sets no
// flag and so is not collected; the value saved beside it is.
class SheetReader final : public XmlReader {
 public:
  SheetReader(RowAssembler& rows, const SharedStringsReader& strings, const StylesReader& styles, bool date1904)
      : rows_(rows), strings_(strings), styles_(styles), date1904_(date1904) {}

 private:
  void start(std::string_view name, const char** atts) override {
    if (name == "row") {
      // A row without a number follows the last one.
      const int64_t number = parseCount(attribute(atts, "r"), rows_.lastRow() + 1);
      rows_.beginRow(number);
      column_ = 0;
      inRow_ = true;
      nextColumn_ = 0;
    } else if (name == "c" && inRow_) {
      // The cell's reference, type and style, in one pass over its attributes.
      const char *ref = nullptr, *t = nullptr, *style = nullptr;
      for (const char** a = atts; *a; a += 2) {
        const std::string_view local = localName(a[0]);
        if (local == "r" && !ref) ref = a[1];
        else if (local == "t" && !t) t = a[1];
        else if (local == "s" && !style) style = a[1];
      }
      const auto col = ref ? referenceColumn(ref) : std::optional<uint64_t>(nextColumn_);
      // Columns must run strictly to the right: after C5 a second C5 or a B5 is refused. A cell
      // without a reference takes the place after the previous one.
      if (!col || (ref && *col < nextColumn_)) damaged(std::string("неверная ссылка на ячейку «") + (ref ? std::string(ref).substr(0, 20) : "") + "»");
      column_ = *col;
      nextColumn_ = column_ + 1;
      type_ = typeOf(t ? t : "n");
      style_ = static_cast<size_t>(parseCount(style, 0));
      value_.clear();
      inline_.clear();
      inCell_ = true;
    } else if (inCell_ && name == "v") {
      inV_ = true;
    } else if (inCell_ && name == "is") {
      inIs_ = true;
    } else if (inIs_ && name == "t") {
      inT_ = true;
    } else if (inIs_ && name == "rPh") {
      phonetic_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "v") {
      inV_ = false;
    } else if (name == "t") {
      inT_ = false;
    } else if (name == "rPh") {
      phonetic_ = false;
    } else if (name == "is") {
      inIs_ = false;
    } else if (name == "c" && inCell_) {
      inCell_ = false;
      std::string text = shown();
      // A cell with no value is passed on as well, so that the assembler learns of cells that
      // carry just a format.
      rows_.value(column_, text);
    } else if (name == "row" && inRow_) {
      inRow_ = false;
      rows_.endRow();
    } else if (name == "sheetData") {
      // All the cells lie inside sheetData, so the rest of the part has nothing for the table.
      stop();
    }
  }
  void text(std::string_view s) override {
    if (inV_) appendLimited(value_, s, rows_.row());
    else if (inT_ && !phonetic_) appendLimited(inline_, s, rows_.row());
  }

  std::string shown() {
    if (type_ == Type::Inline) {
      unescapeBook(inline_);
      return std::move(inline_);
    }
    if (type_ == Type::Shared) {
      // An empty index becomes -1 and is refused like one past the end of the table.
      const int64_t k = value_.empty() ? -1 : parseCount(value_.c_str(), -1);
      if (k < 0 || static_cast<size_t>(k) >= strings_.ends.size())
        damaged("ячейка " + columnLetters(static_cast<size_t>(std::min<uint64_t>(column_, 1u << 20))) + std::to_string(rows_.row()) +
                " ссылается на общую строку № " + value_.substr(0, 20) + ", которой в книге нет");
      const std::string_view shared = strings_.at(static_cast<size_t>(k));
      // The shared text was gathered before its row and column were known, so it is checked here,
      // where both are.
      rows_.check(column_, shared, 1);
      return std::string(shared);
    }
    // A cell without a value shows as empty, not as 0 or FALSE.
    if (value_.empty()) return {};
    if (type_ == Type::Boolean) return value_ == "1" ? "TRUE" : "FALSE";
    if (type_ == Type::Text) {
      unescapeBook(value_);
      return std::move(value_);
    }
    char* end = nullptr;
    const double v = std::strtod(value_.c_str(), &end);
    // A value that is not a number to its last character is shown as it was written.
    if (end == value_.c_str() || *end) return std::move(value_);
    // A style outside the list falls back to format 0; a format the book defines itself goes
    // before the built-in one of the same number.
    const unsigned id = style_ < styles_.cellFormats.size() ? styles_.cellFormats[style_] : 0;
    const auto custom = styles_.formats.find(id);
    return shownNumber(v, custom != styles_.formats.end() ? std::string_view(custom->second) : builtinFormat(id), date1904_);
  }

  RowAssembler& rows_;
  const SharedStringsReader& strings_;
  const StylesReader& styles_;
  bool date1904_;
  bool inRow_ = false, inCell_ = false, inV_ = false, inIs_ = false, inT_ = false, phonetic_ = false;
  uint64_t column_ = 0, nextColumn_ = 0;
  size_t style_ = 0;
  enum class Type { Number, Inline, Shared, Boolean, Text };
  // An error such as #N/A and a date written as text are shown as they stand. A type not listed is
  // read as a number, and shown keeps its text if it is not one.
  static Type typeOf(std::string_view t) {
    if (t == "inlineStr") return Type::Inline;
    if (t == "s") return Type::Shared;
    if (t == "b") return Type::Boolean;
    if (t == "str" || t == "e" || t == "d") return Type::Text;
    return Type::Number;
  }
  Type type_ = Type::Number;
  std::string value_, inline_;
};

}  // namespace

void readXlsx(const Zip& zip, CsvRows& rows, size_t limit) {
  WorkbookReader book;
  book.parse(zip, "xl/workbook.xml", kSmallPart);
  RelsReader rels;
  rels.parse(zip, "xl/_rels/workbook.xml.rels", kSmallPart);
  const auto sheet = rels.targets.find(book.firstSheetId);
  if (book.firstSheetId.empty() || sheet == rels.targets.end()) damaged("в книге нет листа");
  StylesReader styles;
  // Both this part and the shared texts may be absent: without styles cells use format 0, and
  // without shared texts a cell referring to one is refused.
  if (!rels.styles.empty() && zip.has(partPath(rels.styles))) styles.parse(zip, partPath(rels.styles), kSmallPart);
  // One budget is given to the shared texts and the row assembler, so both draw on the same
  // allowance.
  TextBudget budget;
  SharedStringsReader strings(budget);
  if (!rels.sharedStrings.empty() && zip.has(partPath(rels.sharedStrings)))
    strings.parse(zip, partPath(rels.sharedStrings), limit);
  RowAssembler assembler(rows, budget);
  SheetReader(assembler, strings, styles, book.date1904).parse(zip, partPath(sheet->second), limit);
  if (!assembler.width()) throw ExchangeError(0, {}, "в файле нет строки заголовка с названиями полей");
}

}  // namespace quillon::sheet
