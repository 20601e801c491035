#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>

#include "core/archive/codec.h"
#include "core/database/dan_editor.h"
#include "core/engine/kind.h"
#include "core/engine/layout.h"
#include "core/kinds/kinds.h"
#include "core/exchange/element_csv.h"
#include "core/table/family_table.h"
#include "core/ui/code_table.h"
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
  EXPECT_TRUE(cols[unit].fixedItems);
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
                                       {"Мощность", "", "нет среди значений"}}) {
    SCOPED_TRACE(b.column);
    try {
      table.withCell(before, column(b.column), b.value);
      ADD_FAILURE() << "accepted";
    } catch (const CellError& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

// "Единица IК max" (мА / А) takes only its units, as the form's combo does, and refuses in the form's
// words; a unit of no list goes in by a paste agreed to, shows marked, and stays through an edit that
// leaves it, as an unknown code does; an import keeps it, as it keeps an unknown code.
TEST_F(FamilyTableTest, AUnitColumnTakesOnlyItsUnits) {
  table.refresh(elements());
  const int unit = column("Единица IК max");
  const int row = table.rows()[1];
  const Element before = elements()[row];
  EXPECT_EQ(h.field(table.withCell(before, unit, u("А")), "icMaxUnit"), u("А"));
  // Exactly the words of the dialog's refusal; the case and an empty unit count.
  const auto refusal = [](const char* typed) {
    return "«" + std::string(typed) + "» нет среди значений поля «Единица IК max»: «мА», «А». Выберите значение из списка.";
  };
  for (const char* bad : {"В", "ма", ""}) {
    SCOPED_TRACE(bad);
    try {
      table.withCell(before, unit, u(bad));
      ADD_FAILURE() << "accepted";
    } catch (const CellError& e) {
      EXPECT_EQ(e.what(), refusal(bad));
    }
  }
  ui.messages.clear();
  EXPECT_FALSE(editor.setCell(table, row, unit, "В"));
  EXPECT_EQ(elements()[row], before);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, refusal("В"));

  std::vector<UnknownCode> unknown;
  const auto pasted = table.pasted("Тип\tЕдиница IК max\nA1\tкА\nA2\tА\n", elements(), &unknown);
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_EQ(h.field(pasted[0], "icMaxUnit"), u("кА"));
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].row, 2);
  EXPECT_EQ(unknown[0].column, "Единица IК max");
  EXPECT_EQ(unknown[0].value, "кА");
  EXPECT_TRUE(table.unknownCode(pasted[0], unit));
  EXPECT_FALSE(table.unknownCode(pasted[1], unit));
  std::vector<bool> marked;
  EXPECT_EQ(table.cells(pasted[0], &marked)[unit], u("кА"));
  EXPECT_TRUE(marked[unit]);
  EXPECT_EQ(table.withCell(pasted[0], unit, u("кА")), pasted[0]);
  EXPECT_THROW(table.withCell(pasted[0], unit, u("мкА")), CellError);
  ui.messages.clear();
  ui.answers = {Ui::Answer::Yes};
  const size_t count = elements().size();
  ASSERT_TRUE(editor.paste(table, "Тип\tЕдиница IК max\nA1\tкА\n"));
  EXPECT_EQ(elements().size(), count + 1);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("Строка 2, столбец «Единица IК max»: «кА»"), std::string::npos) << ui.messages[0].text;

  const std::string* bt = &table.family();
  const Element* one[] = {&pasted[0]};
  EXPECT_EQ(importCsv(h, exportCsv(h, one, bt, CsvStyle::Plain), {}, bt).elements, std::vector<Element>{pasted[0]});
}

}  // namespace

namespace {

TEST(SplitTabbed, QuotedCellsLineEndsAndLimits) {
  // Rows are numbered as the spreadsheet's, the blank one counted.
  EXPECT_EQ(splitTabbed("a\tb\r\n\"x\ty\"\t\"say \"\"hi\"\"\"\n\n\"\"\t\"two\nlines\"\n"),
            (std::vector<TabbedRow>{{1, {"a", "b"}}, {2, {"x\ty", "say \"hi\""}}, {4, {"", "two\nlines"}}}));
  // A stray quote is a character of its cell, and nothing hangs on it: inside a cell, opening one that
  // never closes, or closing one with more after it; the cells after it are read as ever.
  EXPECT_EQ(splitTabbed("5\"\tq\"r\n\"open\tend"), (std::vector<TabbedRow>{{1, {"5\"", "q\"r"}}, {2, {"\"open", "end"}}}));
  EXPECT_EQ(splitTabbed("\"a\tb\"c\t\"d\"\r\n5\"\t\r\n\t7\"\t\t\"\"\r9\"\t"),
            (std::vector<TabbedRow>{{1, {"\"a", "b\"c", "d"}}, {2, {"5\"", ""}}, {3, {"", "7\"", "", ""}}, {4, {"9\"", ""}}}));
  // A NUL is a character anywhere in a paste, its first row too.
  EXPECT_EQ(splitTabbed(std::string("a\0\tb\n", 5)), (std::vector<TabbedRow>{{1, {std::string("a\0", 2), "b"}}}));
  try {
    splitTabbed("a\n" + std::string(10000, '\t'));
    ADD_FAILURE() << "accepted";
  } catch (const PasteError& e) {
    EXPECT_EQ(e.row, 2);
    EXPECT_STREQ(e.what(), "Строка 2: больше 4096 ячеек.");
  }
  EXPECT_THROW(splitTabbed("a\t" + std::string(kCsvMaxCell + 1, 'x')), PasteError);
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
  // A value no list holds goes in as it is, as a copy writes an unknown code, and is named.
  std::vector<UnknownCode> unknown;
  const auto typo = table.pasted("Тип\tМощность\nA1\tНет\nA2\tОгромной\n", elements(), &unknown);
  ASSERT_EQ(typo.size(), 2u);
  EXPECT_EQ(h.field(typo[1], "powerClass"), u("Огромной"));
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].row, 3);
  EXPECT_EQ(unknown[0].column, "Мощность");
  EXPECT_EQ(unknown[0].value, "Огромной");
  // Namesakes go in, as Add lets them, and are named once.
  std::vector<std::string> namesakes;
  EXPECT_EQ(table.pasted("Тип\nKT315\nA1\nA1\nKT315\n", elements(), nullptr, &namesakes).size(), 4u);
  EXPECT_EQ(namesakes, (std::vector<std::string>{"KT315", "A1"}));

  const std::vector<Bad> bad = {
      {"Тип\tЦвет\nA1\tred\n", 1, "Цвет", "такого столбца"},
      {"Тип\t\n\t\nA1\t\nA1\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\to\tp\tq\tr\ts\tt\tu\tv\tw\tx\ty\tz\taa\tbb\tcc"
       "\tdd\tee\tff\tgg\thh\tii\tjj\tkk\tll\tmm\tnn\too\tpp\tqq\n",
       4, "", "ячеек больше"},  // the blank row counted, as the spreadsheet shows it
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

// The form and family code of every family of a kind (one, with no code, for a kind without families).
std::vector<std::pair<const KindForm*, std::string>> familiesOf(const KindHandler& h) {
  const KindSpec& d = h.declaration();
  std::vector<std::pair<const KindForm*, std::string>> families;
  if (d.familyField) {
    for (const SubgroupSpec& s : d.subgroups)
      if (const KindForm* f = h.formOfSubgroup(s.code)) families.emplace_back(f, s.family);
  } else {
    families.emplace_back(&d.forms.front(), "");
  }
  return families;
}

// Every family of every kind: a new element's row, copied and pasted, gives the same element back, and
// every cell edit goes through its form.
TEST(FamilyTables, EveryFamilyCopiesAndPastesItsRowsBack) {
  for (const KindHandler& h : elementKinds()) {
    const KindSpec& d = h.declaration();
    for (const auto& [form, family] : familiesOf(h)) {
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

// Cell texts of every sort a column meets: its items and codes, numbers, blanks, words no list holds.
std::string randomCell(const TableColumn& c, std::mt19937& rng) {
  const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  switch (pick(c.items.empty() ? 5 : 7)) {
    case 0: return {};
    case 1: return c.type == TableColumn::Type::Flag ? "1" : std::to_string(pick(2000)) + (pick(2) ? ",5" : "");
    case 2: return c.codes && !c.codes->empty() ? (*c.codes)[pick(c.codes->size())].code : "0";
    case 3: return u("Слово ") + std::to_string(pick(50));
    case 4: return "Z" + std::string(pick(4), 'x');
    default: return u(c.items[pick(c.items.size())].c_str());
  }
}

TEST(FamilyTables, ValuesStoredOverOneFilledDialogAreThoseOfADialogFilledPerElement) {
  std::mt19937 rng(7);
  for (const KindHandler& h : elementKinds())
    for (const auto& [form, family] : familiesOf(h)) {
      SCOPED_TRACE(std::string(h.declaration().signature) + " " + family);
      FamilyTable t(h, *form, family);
      const Element base = h.blank(*form, family);
      const KindHandler::Prefilled over = h.prefill(base, *form);
      for (int round = 0; round < 40; ++round) {
        std::vector<KindHandler::ControlValue> set;
        for (const TableColumn& c : t.columns())
          if (c.type != TableColumn::Type::List && rng() % 3 != 0)
            set.push_back({c.owner, c.control->id, randomCell(c, rng)});
        std::shuffle(set.begin(), set.end(), rng);
        ASSERT_EQ(h.withControls(over, set), h.withControls(base, *form, set));
      }
    }
}

// `e` with top-level texts (or their arrays' items) replaced through its value tree, read back leniently.
Element throughTree(const KindHandler& h, const Element& e, const std::vector<std::pair<const TableColumn*, std::string>>& cells) {
  ElementSource src(e);
  JsonSink sink(false);
  walk(h.declaration().layout, src, sink);
  json::Value tree = sink.take();
  for (const auto& [c, value] : cells)
    for (auto& [name, v] : std::get<json::Object>(tree.v)) {
      if (name != c->field) continue;
      if (c->control->index < 0 && v.isString()) v = json::Value(value);
      if (auto* items = std::get_if<json::Array>(&v.v); items && c->control->index >= 0 &&
                                                         static_cast<size_t>(c->control->index) < items->size() &&
                                                         (*items)[c->control->index].isString())
        (*items)[c->control->index] = json::Value(value);
    }
  JsonSource in(tree, false, false);
  ElementSink out;
  walk(h.declaration().layout, in, out);
  return out.take();
}

TEST(FamilyTables, UnknownCodesPastedAreStoredAsTheValueTreeStoresThem) {
  std::mt19937 rng(11);
  for (const KindHandler& h : elementKinds())
    for (const auto& [form, family] : familiesOf(h)) {
      SCOPED_TRACE(std::string(h.declaration().signature) + " " + family);
      FamilyTable t(h, *form, family);
      std::vector<const TableColumn*> coded;
      for (const TableColumn& c : t.columns())
        if (c.codes && c.editable && c.control->table && !c.control->codeOnConfirm) coded.push_back(&c);
      if (coded.empty()) continue;
      const Element plain = h.withControls(h.blank(*form, family), *form, {});
      bool took = false;
      for (int round = 0; round < 20; ++round) {
        std::string text;
        std::vector<std::pair<const TableColumn*, std::string>> cells;
        for (const TableColumn* c : coded) {
          if (!cells.empty()) text += '\t';
          text += c->field;
          cells.emplace_back(c, u("Нет такого ") + std::to_string(rng() % 100));
        }
        text += "\r\n";
        for (size_t k = 0; k < cells.size(); ++k) text += (k ? "\t" : "") + cp1251ToUtf8(cells[k].second);
        std::vector<Element> got;
        try {
          got = t.pasted(text, {});
        } catch (const PasteError&) {
          continue;  // a field of a block the blank element lacks
        }
        took = true;
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], throughTree(h, plain, cells));
      }
      EXPECT_TRUE(took);
    }
}

// The controls with a field of a family's forms: the form's own and those of the sub-forms its family opens.
void controlsOf(const KindForm& f, const std::string& family, std::vector<const ControlDecl*>& out) {
  for (const ControlDecl& c : f.form.controls)
    if (c.field) out.push_back(&c);
  for (const KindForm& sub : f.subforms)
    if (sub.codes.empty() || std::find(sub.codes.begin(), sub.codes.end(), family) != sub.codes.end())
      controlsOf(sub, family, out);
}

// Every family of every kind: a column per field the forms show, and a code column (its table's texts
// shown, a combo of them to edit, codes stored) exactly where some control shows the field through a code
// table, whichever form or sub-form holds that control.
TEST(FamilyTables, ColumnsAreTheFormsFieldsAndCodeColumnsWhereAControlShowsACodeTable) {
  for (const KindHandler& h : elementKinds()) {
    for (const auto& [form, family] : familiesOf(h)) {
      SCOPED_TRACE(std::string(h.declaration().signature) + " " + family);
      const FamilyTable t(h, *form, family);
      std::vector<const ControlDecl*> controls;
      controlsOf(*form, family, controls);
      const auto shownThrough = [&](const TableColumn& col) -> const CodeTable* {
        for (const ControlDecl* c : controls)
          if (std::strcmp(c->field, col.field) == 0 && c->index == col.control->index && c->table) return c->table;
        return nullptr;
      };
      for (const ControlDecl* c : controls) {
        const auto col = std::find_if(t.columns().begin(), t.columns().end(), [&](const TableColumn& k) {
          return std::strcmp(k.field, c->field) == 0 && k.control->index == c->index;
        });
        EXPECT_NE(col, t.columns().end()) << c->field << " of control " << c->id;
      }
      for (const TableColumn& col : t.columns()) {
        SCOPED_TRACE(col.caption);
        const CodeTable* codes = shownThrough(col);
        EXPECT_EQ(col.codes, codes);
        if (!codes) continue;
        EXPECT_EQ(col.type, TableColumn::Type::Choice);
        EXPECT_TRUE(col.fixedItems);
        EXPECT_EQ(col.items, tableItems(*codes));
      }
    }
  }
}

// Microcircuits, Стабилизаторы: the two combos of «Установка параметров» hold codes once its OK is
// pressed; in the table they show and take texts and store codes, as the dialog does.
TEST(FamilyTables, CodedFieldsOfASubFormAreCodeColumns) {
  const KindHandler& ms = kindNamed("MS");
  const std::string family = "MS_STABILIZ";
  const KindForm* stabilizers = nullptr;
  for (const SubgroupSpec& s : ms.declaration().subgroups)
    if (s.family && s.family == family) stabilizers = ms.formOfSubgroup(s.code);
  ASSERT_TRUE(stabilizers);
  const KindForm& form = *stabilizers;
  const FamilyTable t(ms, form, family);
  const auto column = [&](const char* field) {
    for (size_t k = 0; k < t.columns().size(); ++k)
      if (std::string(t.columns()[k].field) == field) return static_cast<int>(k);
    ADD_FAILURE() << "no column " << field;
    return 0;
  };
  const int kind = column("regulatorKind"), voltage = column("voltageKind"), params = column("hasParams");
  EXPECT_EQ(t.columns()[kind].caption, "Тип (Установка параметров)");
  Element e = t.withCell(ms.blank(form, family), params, "1");
  e = t.withCell(e, kind, u("Регулируемые"));
  e = t.withCell(e, voltage, "POL");  // a code stands for its text
  EXPECT_EQ(ms.field(e, "regulatorKind"), "REG");
  EXPECT_EQ(ms.field(e, "voltageKind"), "POL");
  EXPECT_EQ(t.cell(e, kind), u("Регулируемые"));
  EXPECT_EQ(t.cell(e, voltage), u("Положительного напряжения"));
  EXPECT_FALSE(t.unknownCode(e, kind));
  EXPECT_THROW(t.withCell(e, kind, "XYZ"), CellError);
  const auto back = t.pasted(t.copied({&e}), {});
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], e);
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

  // The same names again: added, the namesakes named in one message.
  const size_t before = elements().size();
  ui.openChoices.push_back(path);
  ui.messages.clear();
  EXPECT_TRUE(editor.importCsv(table));
  EXPECT_EQ(elements().size(), before + 3);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("«KT315», «KT3102», «2N2222»"), std::string::npos) << ui.messages[0].text;
  editor.undo();

  // A bad cell: refused whole, naming the row and column.
  std::string bad = csv;
  bad.replace(bad.find("KT315"), 0, "\xFF");
  ui.openChoices.push_back(put("bad.csv", bad));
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

// An Excel book through the editor: the type chosen in the save dialog writes it, and the import reads it
// by its contents, whatever the open dialog's type.
TEST_F(FamilyTableTest, ABookOutAndInThroughTheEditor) {
  table.refresh(elements());
  const std::vector<int> shown = table.rows();
  const std::vector<Element> bipolar(elements().begin(), elements().begin() + 3);
  ui.saveChoices.push_back(pathOf("bt.xlsx"));
  ui.saveFilter = 2;
  ASSERT_TRUE(editor.exportCsv(table, shown, {}));
  ASSERT_EQ(ui.saveRequests.size(), 1u);
  EXPECT_EQ(ui.saveRequests[0].filters[2].text, "Книга Excel (*.xlsx)");
  EXPECT_EQ(contents(pathOf("bt.xlsx")).rfind("PK", 0), 0u);
  for (int k = 0; k < 4; ++k) editor.undo();
  ASSERT_TRUE(elements().empty());
  ui.openChoices.push_back(pathOf("bt.xlsx"));
  ASSERT_TRUE(editor.importCsv(table));
  EXPECT_EQ(elements(), bipolar);
  // Read again, its namesakes are told in a box named for what the file is.
  ui.openChoices.push_back(pathOf("bt.xlsx"));
  ui.messages.clear();
  ASSERT_TRUE(editor.importCsv(table));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Импорт книги Excel");
  EXPECT_EQ(editor.history().undoText(), "импорт книги Excel: 3");
}

// "Обновить элементы по названию типа": the family's elements take the file's cells, shown first as the
// compare window's lines; applied as one step, or left alone.
TEST_F(FamilyTableTest, UpdateByTypeNameShowsTheChangesThenIsOneStep) {
  const std::vector<Element> before = elements();
  // KT3102's analog changed, a new one added; KP303 of another family untouched; the rest stays.
  const std::string path = put("upd.csv", "typeName;analog\r\nKT3102;BC547\r\nKT361;\r\nKP303;x\r\n");
  ui.openChoices.push_back(path);
  std::unique_ptr<EditorUpdate> u = editor.prepareUpdate(table);
  ASSERT_TRUE(u);
  EXPECT_EQ(elements(), before);  // nothing yet
  EXPECT_EQ(u->review.caption, "Обновление из файла upd.csv: добавлено 2, удалено 0, изменено 1");
  std::vector<std::string> lines;
  for (const ReviewLine& l : u->review.lines) lines.push_back(l.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"Изменён № 2 «KT3102»: Аналог (analog): \"\" → \"BC547\"",
                                             "Добавлен № 5 «KT361»", "Добавлен № 6 «KP303»"}));
  // What --delete-missing does is offered beside it: the family's elements no row names, listed in place.
  EXPECT_EQ(u->missing, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(u->withMissing.caption, "Обновление из файла upd.csv: добавлено 2, удалено 2, изменено 1");
  std::vector<std::string> withMissing;
  for (const ReviewLine& l : u->withMissing.lines) withMissing.push_back(l.text);
  EXPECT_EQ(withMissing, (std::vector<std::string>{"Удалён № 1 «KT315»", "Изменён № 2 «KT3102»: Аналог (analog): \"\" → \"BC547\"",
                                                   "Удалён № 3 «2N2222»", "Добавлен № 3 «KT361»", "Добавлен № 4 «KP303»"}));
  EditorUpdate deleting = *u;
  deleting.deleteMissing = true;
  editor.applyUpdate(deleting);
  std::vector<std::string> left;
  for (const Element& e : elements()) left.push_back(std::string(e.text(0)) + ":" + table.handler().field(e, "family"));
  EXPECT_EQ(left, (std::vector<std::string>{"KT3102:BT", "KP303:PT", "KT361:BT", "KP303:BT"}));
  editor.undo();
  EXPECT_EQ(elements(), before);

  editor.applyUpdate(*u);
  ASSERT_EQ(elements().size(), before.size() + 2);
  EXPECT_EQ(table.handler().field(elements()[1], "analog"), "BC547");
  EXPECT_EQ(table.handler().field(elements()[4], "family"), "BT");
  EXPECT_EQ(editor.history().undoText(), "обновление из файла upd.csv");
  editor.undo();
  EXPECT_EQ(elements(), before);

  // A file that changes nothing but what it leaves out offers only to remove that.
  ui.openChoices.push_back(put("part.csv", "typeName\r\nKT315\r\n"));
  u = editor.prepareUpdate(table);
  ASSERT_TRUE(u);
  EXPECT_TRUE(u->review.lines.empty());
  EXPECT_EQ(u->withMissing.lines.size(), 2u);
  // A file that changes nothing says so and gives nothing to apply.
  ui.openChoices.push_back(put("same.csv", "typeName\r\nKT315\r\nKT3102\r\n2N2222\r\n"));
  ui.messages.clear();
  EXPECT_FALSE(editor.prepareUpdate(table));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("ничего не меняет"), std::string::npos);
}

}  // namespace

namespace {

// SMD codes as a file of another program's making holds them: types and makers that no list has, in
// another case or none at all.
class UnknownCodes : public ::testing::Test {
 protected:
  static Element smd(std::vector<std::string> values) {
    Element e;
    for (const auto& v : values) e.append(v);
    return e;
  }
  int column(const char* field) const {
    for (size_t k = 0; k < table.columns().size(); ++k)
      if (std::string(table.columns()[k].field) == field) return static_cast<int>(k);
    ADD_FAILURE() << "no column " << field;
    return 0;
  }
  std::vector<const Element*> all() const {
    std::vector<const Element*> out;
    for (const Element& e : elements) out.push_back(&e);
    return out;
  }

  const KindHandler& h = kindNamed("SMD_CODES");
  FamilyTable table{h, h.declaration().forms.front(), ""};
  const std::vector<Element> elements = {
      smd({"1A", "BC846", "NOT", "", "SOT-23", ""}),
      smd({"Z5", "BZX84", "Agi", "", "", "Zener"}),
      smd({"V1", "BB535", "Siemens", "", "", "VAR"}),
      smd({"D1", "BAS16", "", "", "", "diode"}),
      smd({"Z2", "AZ23", "Fch", "", "", "ZENER_DUAL_CA"}),
      smd({"Z6", "BZX84C6", "Phi", "pinout", "SOT-23", "zener", "6.2", "0.3", "5"}),
  };
};

TEST_F(UnknownCodes, ShowAsThemselvesMarkedAndAnEmptyCodeAsBlank) {
  const int type = column("elementType"), maker = column("maker");
  std::vector<bool> marked;
  const auto cells = table.cells(elements[1], &marked);
  EXPECT_EQ(cells[type], "Zener");
  EXPECT_TRUE(marked[type]);
  EXPECT_EQ(cells[maker], "Agilent (was HP)");
  EXPECT_FALSE(marked[maker]);
  EXPECT_EQ(table.cell(elements[2], maker), "Siemens");
  EXPECT_TRUE(table.unknownCode(elements[2], maker));
  EXPECT_EQ(table.cell(elements[0], type), "");  // an empty code: blank, and `check` says nothing of it
  EXPECT_FALSE(table.unknownCode(elements[0], type));
  EXPECT_EQ(table.cell(elements[5], type), u("Стабилитрон"));
  EXPECT_FALSE(table.unknownCode(elements[5], type));
  EXPECT_FALSE(table.unknownCode(elements[5], column("zenerVoltage")));

  // Left as it is in a cell edit, or changed to a text of the list; nothing else.
  EXPECT_EQ(table.withCell(elements[1], type, "Zener"), elements[1]);
  EXPECT_EQ(h.field(table.withCell(elements[1], type, u("Варикап")), "elementType"), "var");
  EXPECT_THROW(table.withCell(elements[1], type, "ZENER"), CellError);
}

TEST_F(UnknownCodes, GoThroughCopyPasteAndCsvByteForByte) {
  std::vector<UnknownCode> unknown;
  const auto pasted = table.pasted(table.copied(all()), {}, &unknown);
  EXPECT_EQ(pasted, elements);
  ASSERT_EQ(unknown.size(), 5u);
  EXPECT_EQ(unknown[0].row, 3);  // the header is row 1
  EXPECT_EQ(unknown[0].column, "Тип элемента");
  EXPECT_EQ(unknown[0].value, "Zener");
  EXPECT_EQ(unknown[1].column, "Фирма производитель");
  EXPECT_EQ(unknown[1].value, "Siemens");

  const auto csv = importCsv(h, exportCsv(h, all(), nullptr, CsvStyle::Excel), {}, nullptr);
  EXPECT_EQ(csv.elements, elements);
}

TEST_F(UnknownCodes, APasteWithThemAsksFirstAndAddsAllOrNothing) {
  FakeUi ui;
  DanEditor editor{ui};
  ASSERT_TRUE(editor.chooseKind(h.kind().index));
  const std::string text = table.copied(all());
  ui.answers = {Ui::Answer::No};
  EXPECT_FALSE(editor.paste(table, text));
  EXPECT_TRUE(editor.collection(h.kind().index).empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  const std::string& asked = ui.messages[0].text;
  EXPECT_NE(asked.find("Значений нет в списках своих столбцов: 5."), std::string::npos) << asked;
  EXPECT_NE(asked.find("Строка 3, столбец «Тип элемента»: «Zener»"), std::string::npos) << asked;
  ui.answers = {Ui::Answer::Yes};
  ASSERT_TRUE(editor.paste(table, text));
  EXPECT_EQ(editor.collection(h.kind().index), elements);
}

// The one rule for text coming in, by paste, by a cell edited and by CSV: every character Windows-1251
// has is kept as its byte, control characters included; one it lacks refuses the cell, naming where.
TEST(IncomingText, EveryByteAFileHoldsIsKeptByEveryWayIn) {
  struct Case {
    const char* what;
    std::string utf8;
    std::optional<std::string> stored;  // nothing: refused
  };
  const std::vector<Case> cases = {
      {"DEL and U+0098", "a\x7F" "b\xC2\x98" "c", std::string("a\x7F" "b\x98" "c")},
      {"NUL, 0x01 and ESC", std::string("a\0b\x01" "c\x1B", 6), std::string("a\0b\x01" "c\x1B", 6)},
      {"a tab and line ends", "a\tb\r\nc\rd\ne", "a\tb\r\nc\rd\ne"},
      {"quotes and blanks at the edges", " \"q\" ", " \"q\" "},
      {"Cyrillic, the no-break space and signs", "Ёж\xC2\xA0№5 — €", u("Ёж\u00A0№5 — €")},
      {"a CJK character", "A中1", std::nullopt},
      {"a C1 control but U+0098", "a\xC2\x81", std::nullopt},
  };
  const KindHandler& h = kindNamed("STAB");
  const KindForm& form = h.declaration().forms.front();
  const FamilyTable table(h, form, "");
  int analog = -1;
  for (size_t k = 0; k < table.columns().size(); ++k)
    if (std::string(table.columns()[k].field) == "analog") analog = static_cast<int>(k);
  ASSERT_GT(analog, 0);
  const std::string caption = table.columns()[analog].caption;
  const Element d1 = table.withCell(h.blank(form, ""), 0, "D1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Paste: the analog beside a type name.
    std::string tabbed = table.columns()[0].caption + "\t" + caption + "\r\nD1\t";
    appendCell(tabbed, c.utf8, '\t');
    try {
      const auto pasted = table.pasted(tabbed, {});
      ASSERT_TRUE(c.stored);
      ASSERT_EQ(pasted.size(), 1u);
      EXPECT_EQ(h.field(pasted[0], "analog"), *c.stored);
    } catch (const PasteError& e) {
      EXPECT_FALSE(c.stored) << e.what();
      EXPECT_EQ(e.row, 2);
      EXPECT_EQ(e.column, caption);
      EXPECT_NE(std::string(e.what()).find("Windows-1251"), std::string::npos) << e.what();
    }
    // A cell edited.
    FakeUi ui;
    DanEditor editor{ui};
    ASSERT_TRUE(editor.chooseKind(h.kind().index));
    editor.addElements({d1}, "вставка");
    EXPECT_EQ(editor.setCell(table, 0, analog, c.utf8), c.stored.has_value());
    EXPECT_EQ(h.field(editor.collection(h.kind().index)[0], "analog"), c.stored.value_or(""));
    if (!c.stored) {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].text.rfind("Строка 1, столбец «" + caption + "»: символ «", 0), 0u) << ui.messages[0].text;
    }
    // CSV: an export's row with the cell replaced; what is read exports and reads back the same.
    const Element* one[] = {&d1};
    std::string csv = exportCsv(h, one, nullptr, CsvStyle::Plain);
    const size_t row = csv.find("\r\n") + 2;
    std::string cells = "D1,";
    appendCell(cells, c.utf8, ',');
    csv = csv.substr(0, row) + cells + csv.substr(csv.find(',', csv.find(',', row) + 1));
    try {
      const CsvImport read = importCsv(h, csv, {}, nullptr);
      ASSERT_TRUE(c.stored);
      ASSERT_EQ(read.elements.size(), 1u);
      EXPECT_EQ(h.field(read.elements[0], "analog"), *c.stored);
      const Element* back[] = {&read.elements[0]};
      EXPECT_EQ(importCsv(h, exportCsv(h, back, nullptr, CsvStyle::Excel), {}, nullptr).elements, read.elements);
    } catch (const ExchangeError& e) {
      EXPECT_FALSE(c.stored) << e.what();
      EXPECT_EQ(e.row, 2);
      EXPECT_EQ(e.column, "analog");
    }
  }
}

}  // namespace
