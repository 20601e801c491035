#include <gtest/gtest.h>

#include "archive/codec.h"
#include "database/dan_editor.h"
#include "engine/kind.h"
#include "kinds/kinds.h"
#include "table/family_table.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;

namespace {

TEST(CompareCells, NumbersByValueThenTextsInRussianOrderThenEmpty) {
  // Each row is ordered before the next.
  const std::vector<const char*> ordered = {"-3", "0.25", "1,5", "5 мА", "9", "10", "10.5В", "abc", "ABD",
                                            "Ель", "ёлка", "Жук", ""};
  for (size_t i = 0; i + 1 < ordered.size(); ++i) {
    SCOPED_TRACE(std::string(ordered[i]) + " < " + ordered[i + 1]);
    EXPECT_LT(compareCells(u(ordered[i]), u(ordered[i + 1])), 0);
    EXPECT_GT(compareCells(u(ordered[i + 1]), u(ordered[i])), 0);
  }
  EXPECT_EQ(compareCells(u("Ток"), u("ТОК")), 0);
}

// Bipolar transistors made through the Add dialog, as a user makes them.
class FamilyTableTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const KindHandler& k = kindNamed("TRANZ");
    ASSERT_TRUE(editor.chooseKind(k.kind().index));
    editor.chooseSubgroup(0);  // Биполярные
    add("KT315", "100", "А", u("Малой мощности"));
    add("KT3102", "9", "мА", u("Нет"));
    add("2N2222", "10", "мА", u("Большой мощности"));
    editor.chooseSubgroup(1);  // Полевые: another family, never in the table of the bipolar ones
    ui.dialogs.push_back([](DialogModel& m) {
      m.setText(1009, "KP303");
      return true;
    });
    editor.add();
  }
  void add(const char* type, const char* icMax, const char* unit, std::string power) {
    ui.dialogs.push_back([=](DialogModel& m) {
      m.setText(1009, type);
      m.setText(1065, icMax);
      m.setText(1094, u(unit));
      m.setText(1089, power);
      return true;
    });
    editor.add();
  }
  int column(const char* caption) const {
    for (size_t k = 0; k < table.columns().size(); ++k)
      if (table.columns()[k].caption == caption) return static_cast<int>(k);
    ADD_FAILURE() << "no column " << caption;
    return 0;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const int r : table.rows()) out.push_back(std::string(elements()[r].text(0)));
    return out;
  }
  const std::vector<Element>& elements() const { return editor.collection(table.handler().kind().index); }

  FakeUi ui;
  DanEditor editor{ui};
  const KindHandler& h = kindNamed("TRANZ");
  FamilyTable table{h, *h.formOfSubgroup(0), "BT"};
};

TEST_F(FamilyTableTest, ColumnsAreTheFormsFieldsAndCellsShowWhatTheFormShows) {
  const auto& cols = table.columns();
  EXPECT_EQ(cols[0].caption, "Тип");
  const int unit = column("Единица IК max");
  EXPECT_EQ(cols[unit].type, TableColumn::Type::Choice);
  EXPECT_EQ(cols[unit].items, (std::vector<std::string>{"мА", "А"}));
  const int power = column("Мощность");
  EXPECT_TRUE(cols[power].fixedItems);
  table.refresh(elements());
  EXPECT_EQ(names(), (std::vector<std::string>{"KT315", "KT3102", "2N2222"}));
  const Element& first = elements()[table.rows()[0]];
  EXPECT_EQ(table.cell(first, power), u("Малой мощности"));  // the text, not the stored "MM"
  EXPECT_EQ(h.field(first, "powerClass"), "MM");
  const auto all = table.cells(first);
  EXPECT_EQ(all[column("IК max")], "100");
  EXPECT_EQ(all[unit], u("А"));
}

TEST_F(FamilyTableTest, SortsNumbersAsNumbersAndFiltersAnyOrOneColumn) {
  table.setSort(column("IК max"), false);
  table.refresh(elements());
  EXPECT_EQ(names(), (std::vector<std::string>{"KT3102", "2N2222", "KT315"}));
  table.setSort(0, true);
  table.refresh(elements());
  EXPECT_EQ(names(), (std::vector<std::string>{"KT315", "KT3102", "2N2222"}));

  table.setFilter(u("большой"), -1);  // a shown code text, any case
  table.refresh(elements());
  EXPECT_EQ(names(), (std::vector<std::string>{"2N2222"}));
  table.setFilter("10", column("IК max"));
  table.refresh(elements());
  EXPECT_EQ(names(), (std::vector<std::string>{"KT315", "2N2222"}));
  table.setFilter("10", 0);
  table.refresh(elements());
  EXPECT_EQ(names(), (std::vector<std::string>{"KT3102"}));
}

// A cell goes through the form's own store path, and the editor makes it one step.
TEST_F(FamilyTableTest, AnEditedCellIsStoredAsTheDialogStoresItAndUndoes) {
  table.refresh(elements());
  const int row = table.rows()[1];
  const Element before = elements()[row];
  const Element changed = table.withCell(before, column("Мощность"), u("Средней мощности"));
  EXPECT_EQ(h.field(changed, "powerClass"), "SM");
  EXPECT_EQ(h.field(changed, "typeName"), "KT3102");
  ASSERT_TRUE(editor.replaceElement(row, changed, "изменение"));
  EXPECT_EQ(h.field(elements()[row], "powerClass"), "SM");
  EXPECT_TRUE(editor.modified());
  editor.undo();
  EXPECT_EQ(elements()[row], before);

  // A name another element has: warned about, as on Add, and kept.
  ui.messages.clear();
  ASSERT_TRUE(editor.replaceElement(row, table.withCell(before, 0, "KT315"), "изменение"));
  ASSERT_EQ(ui.messages.size(), 1u);

  struct Bad {
    const char* column;
    std::string value;
    const char* says;
  };
  for (const Bad& b : std::vector<Bad>{{"Мощность", u("Огромной"), "нет среди значений"},
                                       {"Тип", "a\nb", "перевода строки"}}) {
    SCOPED_TRACE(b.column);
    try {
      table.withCell(before, column(b.column), b.value);
      ADD_FAILURE() << "accepted";
    } catch (const CellError& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace

namespace {

TEST(SplitTabbed, QuotedCellsLineEndsAndLimits) {
  EXPECT_EQ(splitTabbed("a\tb\r\n\"x\ty\"\t\"say \"\"hi\"\"\"\n\n\"\"\t\"two\nlines\"\n"),
            (std::vector<std::vector<std::string>>{{"a", "b"}, {"x\ty", "say \"hi\""}, {"", "two\nlines"}}));
  // A stray quote is a character, and nothing hangs on it.
  EXPECT_EQ(splitTabbed("5\"\tq\"r\n\"open\tend"),
            (std::vector<std::vector<std::string>>{{"5\"", "q\"r"}, {"\"open", "end"}}));
  EXPECT_THROW(splitTabbed(std::string(10000, '\t')), PasteError);
}

TEST_F(FamilyTableTest, PasteAddsNewElementsOfTheFamilyOrNothingAndSaysWhere) {
  // With a header in its own order; a code stands for its text.
  const std::string text = "Мощность\tТип\tIК max\nБольшой мощности\tKT805\t5\nMM\tKT816\t3\n";
  const auto added = table.pasted(text, elements());
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(h.field(added[0], "typeName"), "KT805");
  EXPECT_EQ(h.field(added[0], "family"), "BT");
  EXPECT_EQ(h.field(added[0], "powerClass"), "BM");
  EXPECT_EQ(h.field(added[1], "powerClass"), "MM");
  EXPECT_EQ(h.field(added[1], "icMaxUnit"), u("мА"));  // the form's default for what the paste leaves out
  // Copied rows paste back as equal elements (but for the name a duplicate may not repeat).
  table.refresh(elements());
  Element renamed = elements()[table.rows()[0]];
  renamed.setText(0, "KT315-2");
  const auto again = table.pasted(table.copied({&renamed}), elements());
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], renamed);
  // Without a header the cells follow the columns.
  EXPECT_EQ(h.field(table.pasted("KT999\tАналог\tSi\n", elements())[0], "material"), "Si");

  struct Bad {
    const char* text;
    int row;
    const char* column;
    const char* says;
  };
  const std::vector<Bad> bad = {
      {"Тип\tМощность\nA1\tНет\nA2\tОгромной\n", 3, "Мощность", "нет среди значений"},
      {"Тип\tЦвет\nA1\tred\n", 1, "Цвет", "такого столбца"},
      {"Тип\nKT315\n", 2, "Тип", "уже есть"},
      {"Тип\nA1\nA1\n", 3, "Тип", "уже есть"},
      {"Тип\nA中1\n", 2, "Тип", "Windows-1251"},
      {"A1\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\to\tp\tq\tr\ts\tt\tu\tv\tw\tx\ty\tz\taa\tbb\tcc\tdd\tee\tff\tgg\thh"
       "\tii\tjj\tkk\tll\tmm\tnn\too\tpp\tqq\n",
       1, "", "ячеек больше"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    try {
      table.pasted(b.text, elements());
      ADD_FAILURE() << "accepted";
    } catch (const PasteError& e) {
      EXPECT_EQ(e.row, b.row);
      EXPECT_EQ(e.column, b.column);
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace

namespace {

// Every family of every kind: a new element's row, copied and pasted, gives the same element back, and
// every cell edit goes through its form.
TEST(FamilyTables, EveryFamilyCopiesAndPastesItsRowsBack) {
  for (const KindHandler& h : elementKinds()) {
    const KindSpec& d = h.declaration();
    std::vector<std::pair<const KindForm*, std::string>> families;
    if (d.familyField) {
      for (const SubgroupSpec& s : d.subgroups)
        if (const KindForm* f = h.formOfSubgroup(s.code)) families.emplace_back(f, s.family);
    } else {
      families.emplace_back(&d.forms.front(), "");
    }
    for (const auto& [form, family] : families) {
      SCOPED_TRACE(std::string(d.signature) + " " + family);
      try {
      FamilyTable t(h, *form, family);
      ASSERT_FALSE(t.columns().empty());
      Element e = h.blank(*form, family);
      e = t.withCell(e, 0, "Q-1");
      EXPECT_TRUE(t.belongs(e));
      EXPECT_EQ(t.cells(e)[0], "Q-1");
      const auto back = t.pasted(t.copied({&e}), {});
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(back[0], e);
      } catch (const std::exception& ex) {
        ADD_FAILURE() << ex.what();
      }
    }
  }
}

}  // namespace

namespace {

// CSV through the editor: the table's rows out, then in again all or nothing as one step; a copy of
// stored values pastes as the import reads it.
TEST_F(FamilyTableTest, CsvOutAndInThroughTheEditorAllOrNothing) {
  table.refresh(elements());
  const std::vector<int> shown = table.rows();
  const std::string path = pathOf("bt.csv");
  ui.saveChoices.push_back(path);
  ui.saveFilter = 1;  // "CSV для Excel"
  ui.answers = {Ui::Answer::No};  // all rows, not the two selected
  ASSERT_TRUE(editor.exportCsv(table, shown, {shown[0], shown[2]}));
  const std::string csv = contents(path);
  ASSERT_EQ(csv.rfind("\xEF\xBB\xBFtypeName;", 0), 0u) << csv.substr(0, 40);

  // The same names again: refused whole, naming the row and column.
  const size_t before = elements().size();
  ui.openChoices.push_back(path);
  ui.messages.clear();
  EXPECT_FALSE(editor.importCsv(table));
  EXPECT_EQ(elements().size(), before);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("Строка 2, столбец «typeName»"), std::string::npos) << ui.messages[0].text;

  // Renamed, and written in Windows-1251 by a spreadsheet: added as one step, the encoding named.
  std::string renamed = csv.substr(3);
  for (const char* name : {"KT315", "KT3102", "2N2222"}) renamed.replace(renamed.find(name), 0, "N-");
  ui.openChoices.push_back(put("renamed.csv", utf8ToCp1251Lossy(renamed)));  // its units are Cyrillic
  ui.messages.clear();
  ASSERT_TRUE(editor.importCsv(table));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("Windows-1251"), std::string::npos);
  EXPECT_EQ(elements().size(), before + 3);
  EXPECT_EQ(h.field(elements()[before], "typeName"), "N-KT315");
  EXPECT_EQ(editor.history().undoText(), "импорт CSV: 3");
  editor.undo();
  EXPECT_EQ(elements().size(), before);

  // Stored values on the clipboard: the export's header and rows, tab-separated.
  std::string tabbed = renamed;
  for (char& ch : tabbed)
    if (ch == ';') ch = '\t';
  ASSERT_TRUE(editor.paste(table, tabbed));
  EXPECT_EQ(elements().size(), before + 3);
  EXPECT_EQ(editor.history().undoText(), "вставка: 3");
}

}  // namespace
