// diff and check on small files of every format: what they report, line by line.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/database/dan_editor.h"
#include "fake_ui.h"
#include "core/formats/formats.h"
#include "core/review/check.h"
#include "core/review/diff.h"
#include "core/review/match.h"
#include "fixtures.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Joins the header lines and the record lines in the order diffFiles reports them, so the expected
// strings check the order too. A FormatError passes through to the caller.
std::string diffLines(const std::string& older, const std::string& newer, FileFormat format) {
  std::string out;
  diffFiles(older, "old", newer, "new", format, [&](const FileDiff& d) {
    for (const FieldChange& c : d.header) out += headerChangeLine(c);
  }, [&](RecordChange&& r) { out += recordChangeLines(r); });
  return out;
}

// The database code is 7 in each file made here, so two of them do not differ in the header; a
// test that wants that difference calls stabFile itself.
std::string stab(std::vector<Record> records, const std::string& tag = "TSR28", bool old = false) {
  return stabFile(tag, std::move(records), 7, -1, old);
}

// The index counts the record's stored fields from 0: in the cases below 1 is analog, 3 scheme, 4
// uNom and 15 purpose. It is not checked, so it must lie inside the record.
Record stabWith(const std::string& type, size_t at, const std::string& value) {
  Record r = stabFields(type);
  r[at] = value;
  return r;
}

// A light-emitting diode, a kind whose names may repeat: five common texts, then its block's fifteen.
Record led(const std::string& type, const std::string& colour) {
  return cat({{type, "IZ", "E", "LED5", "", colour}, record({}, 12), {"SV", "ms"}});
}
// An ordinary diode: its block's sixteen, the last two coded.
Record diode(const std::string& type) { return cat({{type, "OB", "E", "", ""}, record({}, 14), {"NT", "NT"}}); }
std::string diodes(const std::vector<Record>& records) { return danFile("TSR27", "SPECIFIC_DAN_DIOD", records); }

// G1 is a group the form of SPECIFIC_CODE_STAB knows, so entries made here raise no unknown-code
// problem under that family.
CodeEntry code(const std::string& type, const std::string& band1) { return {type, band1, "", "", "", "", "", 0, "G1"}; }

}  // namespace

TEST(Diff, ReportsWhatChangedFromOneFileToTheOther) {
  const std::string old2 = stab({stabFields("A"), stabFields("B")});
  struct Case {
    const char* what;
    std::string older, newer;
    FileFormat format;
    std::string expected;
  };
  // An added record is numbered by its place in the newer file, a removed one by its place in the
  // older. With lamps R, G against R, B, Y, the first pair is equal, the second gives G -> B and
  // the third has no partner, hence added #3. Files of an old and a new layout differ in their
  // tags, yet no header line is expected for that. The literal "a\x98" "b" is split because b is a
  // hex digit and would otherwise be read as part of the escape.
  const Case cases[] = {
      {"the same records", old2, old2, FileFormat::Dan, ""},
      {"an added record", old2, stab({stabFields("A"), stabFields("B"), stabFields("C")}), FileFormat::Dan,
       "added #3 \"C\"\n"},
      {"a removed record", old2, stab({stabFields("B")}), FileFormat::Dan, "removed #1 \"A\"\n"},
      {"a moved record is no change", old2, stab({stabFields("B"), stabFields("A")}), FileFormat::Dan, ""},
      {"changed fields, named by caption and name", old2,
       stab({stabWith("A", 1, u("КТ")), stabWith("B", 15, "PR")}), FileFormat::Dan,
       "changed #1 \"A\" Аналог (analog): \"A\" -> \"КТ\"\n"
       "changed #2 \"B\" Назначение (purpose): \"Общего назначения\" (OB) -> \"Прецизионные\" (PR)\n"},
      {"namesakes pair in order", diodes({led("L", "R"), led("L", "G")}),
       diodes({led("L", "R"), led("L", "B"), led("L", "Y")}), FileFormat::Dan,
       "changed #2 \"L\" Цвет свечения (glowColour): \"Зеленый\" (G) -> \"Голубой\" (B)\n"
       "added #3 \"L\"\n"},
      {"an old layout is compared as converted", stab({stabWith("A", 3, ""), stabWith("B", 3, "")}, "TSR27", true),
       stab({stabWith("A", 3, ""), stabWith("B", 3, "s")}), FileFormat::Dan,
       "changed #2 \"B\" Схема (scheme): \"\" -> \"s\"\n"},
      {"the header", old2, stabFile("TSR28", {stabFields("A"), stabFields("B")}, 8), FileFormat::Dan,
       "header Код (databaseCode): 7 -> 8\n"},
      {"control characters escaped, C1 and DEL too", old2, stab({stabWith("A", 1, "a\x98" "b\x7f\x1b"), stabFields("B")}),
       FileFormat::Dan, "changed #1 \"A\" Аналог (analog): \"A\" -> \"a\\u0098b\\u007f\\u001b\"\n"},
      {"colour codes", codFile("TSR23", "F", {code("A", "red"), code("B", "red")}),
       codFile("TSR23", "F", {code("A", "blue")}), FileFormat::Cod,
       "changed #1 \"A\" 1 Полоска (band1): \"red\" -> \"blue\"\n"
       "removed #2 \"B\"\n"},
      {"an old colour-code file is compared as converted", codFile("TSR22", "F", {code("A", "red")}, true),
       codFile("TSR23", "F", {CodeEntry{"A", "red", "", "", "", "", "", 0, ""}}), FileFormat::Cod, ""},
      {"price lists", priceFile("v", "s", {{"A", "1", "R", 0}, {"B", "2", "R", 1}}),
       priceFile("v", "s", {{"A", "1", "R", 3}, {"B", "2", "R", 1}, {"A", "5", "E", 0}}), FileFormat::Pl,
       "changed #1 \"A\" Категория (category): 0 -> 3\n"
       "added #3 \"A\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(diffLines(c.older, c.newer, c.format), c.expected) << c.what;

  // A family changed: its block's fields are gone, each named.
  const std::string lines = diffLines(diodes({led("L", "R")}), diodes({record({"L", "XX", "E", "LED5", ""}, 0)}),
                                      FileFormat::Dan);
  // Keeps the first two lines: the inner find gives the first line's end, the outer one the
  // second's, and the last + 1 takes in that newline.
  EXPECT_EQ(lines.substr(0, lines.find('\n', lines.find('\n') + 1) + 1),
            "changed #1 \"L\" diodeType: \"IZ\" -> \"XX\"\n"
            "changed #1 \"L\" Цвет свечения (glowColour): \"Красный\" (R) -> (none)\n");
  // One line for diodeType and one for each of the fifteen fields of the lost block.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 16);
}

// Records paired by name, namesakes in their order, whatever order the lists are in.
TEST(Diff, PairsRecordsByNameAndNamesakesInOrder) {
  // expected[i] is the index in b of the partner of a[i], or -1 if it has none. Entries of b
  // without a partner appear nowhere in the result, such as N at index 2 in the second case.
  struct Case {
    const char* what;
    std::vector<std::string_view> a, b;
    std::vector<int32_t> expected;
  };
  // In the namesakes case the three A of the first list, at 0, 2 and 3, meet two in the second, at
  // 1 and 3. The first two take them in order and the last gets -1, while B goes to 0: {1, 0, 3,
  // -1}.
  const Case cases[] = {
      {"the same order", {"A", "B", "C"}, {"A", "B", "C"}, {0, 1, 2}},
      {"one added, one removed", {"A", "X", "B", "C"}, {"A", "B", "N", "C"}, {0, -1, 1, 3}},
      {"reversed", {"A", "B", "C"}, {"C", "B", "A"}, {2, 1, 0}},
      {"namesakes, fewer on one side", {"A", "B", "A", "A"}, {"B", "A", "C", "A"}, {1, 0, 3, -1}},
      {"empty names are names too", {"", "A", ""}, {"A", "", "B"}, {1, 0, -1}},
      {"nothing to pair with", {"A"}, {}, {-1}},
  };
  for (const Case& c : cases) {
    const auto match = matchKeys(
        c.a.size(), [&](size_t i) { return c.a[i]; }, c.b.size(), [&](size_t j) { return c.b[j]; });
    EXPECT_EQ(match, c.expected) << c.what;
  }
}

// Two kinds of database, a newer file cut to 40 bytes and an older one of three bytes: a bad file
// on either side throws instead of giving a partial diff.
TEST(Diff, RefusesFilesItCannotCompare) {
  EXPECT_THROW(diffLines(stab({}), diodes({}), FileFormat::Dan), FormatError);
  EXPECT_THROW(diffLines(stab({stabFields("A")}), stab({stabFields("A")}).substr(0, 40), FileFormat::Dan),
               FormatError);
  EXPECT_THROW(diffLines("\x05TS", stab({}), FileFormat::Dan), FormatError);
}

class Check : public TempDirTest {
 protected:
  // Gives one line per problem: number, rule and field. Indexes count from 0 and are printed from
  // 1, so an index of -1, a problem of the whole file, prints as #0. A problem without a field
  // leaves a space at the end of its line, which the expected strings must keep. With null
  // pictures no picture is looked for.
  std::string problems(const std::string& bytes, FileFormat format, const PictureFolder* pictures = nullptr) {
    std::string out;
    for (const Problem& p : checkFile(bytes, "file", format, pictures))
      out += "#" + std::to_string(p.index + 1) + " " + ruleText(p.rule).id + " " + p.field + "\n";
    return out;
  }
};

TEST_F(Check, FindsOneProblemPerRule) {
  const KindHandler& fuses = kindNamed("DERGPRED");
  // The flag follows seven texts and is stored as an integer, so it goes through archiveInt
  // instead of being written as plain text.
  const auto fuse = [](const std::string& name, int32_t flag) {
    return cat({{name, "", "R", "", "", "", ""}, {archiveInt(flag)}, {"", "", ""}});
  };
  struct Case {
    const char* rule;
    std::string file;
    FileFormat format;
    std::string expected;
  };
  // Problems come in record order, and within a record in field order after any duplicate.
  // Namesakes are reported from the second on: A, B, A, C, B, A gives #3, #5 and #6. Whether a
  // name may repeat depends on the record: two lamps called L pass, but an ordinary diode named
  // like a lamp does not. The limits show as pairs: flag 1 passes and 2 fails, category 0 passes
  // and 6 fails.
  const Case cases[] = {
      {"none", stab({stabFields("A"), stabFields("B")}), FileFormat::Dan, ""},
      {"duplicate", stab({stabFields("A"), stabFields("B"), stabFields("A")}), FileFormat::Dan, "#3 duplicate \n"},
      {"namesakes apart, each against the first",
       stab({stabFields("A"), stabFields("B"), stabFields("A"), stabFields("C"), stabFields("B"), stabFields("A")}),
       FileFormat::Dan, "#3 duplicate \n#5 duplicate \n#6 duplicate \n"},
      {"a namesake's other problems after it", stab({stabFields("A"), stabWith("A", 4, "3.3 ")}), FileFormat::Dan,
       "#2 duplicate \n#2 spaces uNom\n"},
      {"namesakes where the kind allows them", diodes({led("L", "R"), led("L", "R")}), FileFormat::Dan, ""},
      {"a namesake of an element that forbids them", diodes({led("D", "R"), diode("D")}),
       FileFormat::Dan, "#2 duplicate \n"},
      {"empty name", stab({stabFields("")}), FileFormat::Dan, "#1 empty-name \n"},
      {"unknown code", stab({stabWith("A", 15, "ZZ")}), FileFormat::Dan, "#1 unknown-code purpose\n"},
      {"unknown family", diodes({record({"D", "XX", "E", "", ""}, 0)}), FileFormat::Dan, "#1 unknown-family diodeType\n"},
      {"control characters", stab({stabWith("A", 1, "a\tb")}), FileFormat::Dan, "#1 control-characters analog\n"},
      {"spaces", stab({stabWith("A", 4, "3.3 ")}), FileFormat::Dan, "#1 spaces uNom\n"},
      {"flag value", danFile(fuses.kind().currentTag, sig(fuses), {fuse("F1", 1), fuse("F2", 2)}), FileFormat::Dan,
       "#2 flag-value isDiameter\n"},
      {"colour codes",
       codFile("TSR23", "SPECIFIC_CODE_STAB",
               {code("", "red"), code("A", "red\n"), CodeEntry{"B", "red", "", "", "", "", "", 4, "G9"}}),
       FileFormat::Cod, "#1 empty-name \n#2 control-characters band1\n#3 flag-value appearance\n#3 unknown-code group\n"},
      {"a colour-code family no form knows", codFile("TSR23", "F", {}), FileFormat::Cod,
       "#0 unknown-family familySignature\n"},
      {"price lists", priceFile("v", "s", {{"A", "1", "X", 0}, {"B ", "2", "R", 6}}), FileFormat::Pl,
       "#1 unknown-code standard\n#2 spaces elementName\n#2 flag-value category\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(problems(c.file, c.format), c.expected) << c.rule;
}

TEST_F(Check, FindsPictureFilesAsTheHandbookNamesThem) {
  // The three files set apart what the search ignores and what it does not. DB-9 is found in a
  // subfolder and in another letter case, and the Windows-1251 name in lower case matches the
  // UTF-8 file in capitals. DB-25 exists only as a .png and counts as missing. X4 names no
  // picture, so nothing is reported for it.
  std::filesystem::create_directories(dir / "pics" / "Cn");
  put("pics/Cn/db-9.GIF", "");
  put("pics/" + std::string("РАЗЪЕМ.gif"), "");
  put("pics/DB-25.png", "");
  const PictureFolder pictures((dir / "pics").string());
  const KindHandler& cn = kindNamed("CN");
  const std::string file = danFile(cn.kind().currentTag, sig(cn),
                                   {{"X1", "R", "DB-9"}, {"X2", "R", u("разъем")}, {"X3", "R", "DB-25"}, {"X4", "R", ""}});
  // The type name is no picture here: the picture field names the file.
  EXPECT_EQ(problems(file, FileFormat::Dan, &pictures), "#3 missing-picture pictureFile\n");
  // The same file without a picture folder has no problems, so the line above comes from the
  // folder search alone.
  EXPECT_EQ(problems(file, FileFormat::Dan), "");
  EXPECT_THROW(PictureFolder((dir / "absent").string()), FormatError);
}

// A name the folder holds in UTF-8 or in Windows-1251 is found; a folder that cannot be read is named,
// as the walk could not settle what it holds.
TEST_F(Check, ReadsNamesInBothEncodingsAndNamesTheFoldersItCannotRead) {
  std::filesystem::create_directories(dir / "pics" / "sub");
  put("pics/\xC6.gif", "");         // Ж in Windows-1251
  put("pics/sub/Я.GIF", "");  // in UTF-8
  const PictureFolder pictures((dir / "pics").string());
  EXPECT_TRUE(pictures.has("\xC6"));
  // The file is in the subfolder, in capitals and in UTF-8, while the name asked for is one
  // Windows-1251 byte in lower case.
  EXPECT_TRUE(pictures.has("\xFF"));  // я: any case
  EXPECT_TRUE(pictures.unreadable().empty());

  // Out of descriptors: the walk cannot open even the first folder, and says so.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest free descriptor, and it is closed again at once, so its number is the
  // one the next open would get. As a soft limit it shuts out that number: if 0 to 4 are open, dup
  // gives 5, and a limit of 5 allows descriptors up to 4, so opening a folder fails with EMFILE.
  const int lowest = ::dup(0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  struct rlimit none = saved;
  // Just the soft limit drops. The hard one stays as it was, so the process may raise the soft
  // limit again without privileges.
  none.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  // Nothing that could leave the test early may stand between the two setrlimit calls, or the
  // later tests would run without descriptors. For the same reason the checks wait until the limit
  // is restored.
  const PictureFolder starved((dir / "pics").string());
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(starved.has("\xC6"));
  EXPECT_EQ(starved.unreadable(), std::vector<std::string>{(dir / "pics").string() + ": " + std::strerror(EMFILE)});

  if (::geteuid() != 0) {  // root reads any folder
    std::filesystem::permissions(dir / "pics" / "sub", std::filesystem::perms::none);
    const PictureFolder closed((dir / "pics").string());
    // Restored before the checks, since whatever walks or removes this folder later needs the
    // permissions back.
    std::filesystem::permissions(dir / "pics" / "sub", std::filesystem::perms::owner_all);
    // A closed subfolder does not end the walk: the picture beside it is still found, and just the
    // subfolder is listed as unreadable.
    EXPECT_TRUE(closed.has("\xC6"));
    EXPECT_EQ(closed.unreadable(), std::vector<std::string>{(dir / "pics" / "sub").string() + ": " + std::strerror(EACCES)});
  }
}

TEST(CheckText, NamesTheFieldAndValueInBothLanguages) {
  // After the rule come the record's index, its name, the field's caption, the field's name, the
  // value and the index of the other record, -1 if there is none.
  Problem p{Rule::UnknownCode, 0, "A", "Назначение", "purpose", "Z\x01", -1};
  EXPECT_EQ(describe(p, false), "Назначение (purpose): the code \"Z\\u0001\" is in no table of its form");
  EXPECT_EQ(describe(p, true), "Назначение (purpose): кода \"Z\\u0001\" нет в таблицах формы");
  p.value = "\x98\x7f";  // a C1 control and DEL, escaped as every control character is
  EXPECT_EQ(describe(p, false), "Назначение (purpose): the code \"\\u0098\\u007f\" is in no table of its form");
  // The other record's index is 1 and is shown as #2, numbered from 1 like the records in the
  // reports.
  p = {Rule::Duplicate, 4, "A", "", "", "", 1};
  EXPECT_EQ(describe(p, false), "the type name is held already by #2");
}

// The compare window reads as the dialogs do: a code as its combo's text (and the code), and the header's
// changes first, under the captions of the editor's boxes.
using CompareWindow = TempDirTest;
TEST_F(CompareWindow, ShowsCodesAsTextsAndTheHeader) {
  FakeUi ui;
  DanEditor editor(ui);
  // The open database has the code 9 and the chosen file 7. The chosen file is taken as the older
  // side, so the changes read from it to the editor: 7 → 9.
  ui.openChoices.push_back(put("now.dan", stabFile("TSR28", {stabWith("A", 15, "PR"), stabWith("B", 15, "ZZ")}, 9)));
  ASSERT_TRUE(editor.open());
  const std::string older = put("older.dan", stabFile("TSR28", {stabFields("A"), stabFields("B")}, 7));
  ui.openChoices.push_back(older);
  const auto compared = editor.compareWithFile();
  ASSERT_TRUE(compared);
  std::vector<std::pair<std::string, int>> lines;
  // The element is the record's index in the editor, counted from 0, so № 2 goes with 1; a header
  // line has -1, as there is no record behind it.
  for (const ReviewLine& l : compared->lines) lines.emplace_back(l.text, l.element);
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, int>>{
                       {"Заголовок: Код (databaseCode): 7 → 9", -1},
                       {"Изменён № 1 «A»: Назначение (purpose): \"Общего назначения\" (OB) → \"Прецизионные\" (PR)", 0},
                       // A code no table holds is shown as it is stored.
                       {"Изменён № 2 «B»: Назначение (purpose): \"Общего назначения\" (OB) → \"ZZ\"", 1}}));
  // The two counted changes are the records; the header is named apart and not added to the
  // number.
  EXPECT_EQ(compared->caption, "Сравнение с файлом " + older + ": добавлено 0, удалено 0, изменено 2, изменён заголовок");

  // The header alone differing is a difference too.
  ui.openChoices.push_back(put("same.dan", stabFile("TSR28", {stabWith("A", 15, "PR"), stabWith("B", 15, "ZZ")}, 7)));
  // The records are now equal and just the code differs, which must still give a result with one
  // line.
  const auto header = editor.compareWithFile();
  ASSERT_TRUE(header);
  ASSERT_EQ(header->lines.size(), 1u);
  EXPECT_EQ(header->lines[0].text, "Заголовок: Код (databaseCode): 7 → 9");
}

// A field one side lacks (a transistor whose family changed) is named in the window's own language.
TEST_F(CompareWindow, SaysInRussianWhatASideLacks) {
  FakeUi ui;
  DanEditor editor(ui);
  // The open file's transistor has a block of 36 fields and the older file's one of 6. A field
  // found in one block alone still gets a line, with (нет) for the side that lacks it.
  ui.openChoices.push_back(put("now.dan", danFile("TSR47", "SPECIFIC_DAN_TRANZ",
                                                  {cat({{"A", "BT", "", "", "EM", ""}, record({}, 36)})}, 0)));
  ASSERT_TRUE(editor.open());
  ui.openChoices.push_back(put("old.dan", danFile("TSR47", "SPECIFIC_DAN_TRANZ",
                                                  {cat({{"A", "DIG", "", "", "EM", ""}, record({}, 6)})}, 0)));
  const auto compared = editor.compareWithFile();
  ASSERT_TRUE(compared);
  std::vector<std::string> lines;
  for (const ReviewLine& l : compared->lines) lines.push_back(l.text);
  // Looks for a line anywhere in the list, because the change of family yields many lines and two
  // of them are enough here: a field lost and a field gained.
  const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_TRUE(has("Изменён № 1 «A»: R2, кОм (r2): \"v5\" → (нет)"));
  EXPECT_TRUE(has("Изменён № 1 «A»: IК max (icMax): (нет) → \"v1\""));
}
