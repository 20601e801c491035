/*
 * Drives a PriceEditor through a FakeUi whose dialogs, file choices and answers are queued before
 * the call that uses them. After each step the tests compare the stored items, the visible rows
 * and the current row. Items are kept in the order they were added, while rows show one category
 * with its last item on top, so row and item indexes run opposite ways. Files go to the folder
 * that TempDirTest provides.
 */
#include <gtest/gtest.h>

#include "core/archive/codec.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "core/pricelist/price_editor.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;
using Answer = Ui::Answer;

namespace {

class PriceEditorTest : public TempDirTest {
 protected:
  FakeUi ui;
  // Holds on to ui, which therefore has to be declared before it.
  PriceEditor editor{ui};

  // Queues the dialog's answer, then add() runs it. A null standard leaves the preset text and
  // checks it; an empty one clears it. The name and price reach the model unconverted, so they
  // should be ASCII or already Windows-1251, while the standard is given in UTF-8.
  void addItem(const std::string& name, const std::string& price = "1", const char* standard = nullptr) {
    ui.dialogs.push_back([=](DialogModel& m) {
      if (!standard) {
        EXPECT_EQ(cp1251ToUtf8(m.text(kPriceStandard)), "Отечественные");
      }
      m.setText(kPriceElement, name);
      m.setText(kPricePrice, price);
      if (standard) m.setText(kPriceStandard, *utf8ToCp1251(standard));
      return true;
    });
    editor.add();
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (int r = 0; r < editor.rowCount(); ++r) out.push_back(priceItem(editor.itemAt(r)).elementName);
    return out;
  }
};

}  // namespace

TEST_F(PriceEditorTest, RowsShowTheCategoryLastItemOnTop) {
  addItem("R1");
  addItem("R2");
  addItem("R3", "5", "");
  EXPECT_EQ(shown(), (std::vector<std::string>{"R3", "R2", "R1"}));
  EXPECT_EQ(editor.currentRow(), 0);
  // Item 0 is R1, shown on the bottom row. The dialog's preset text is stored as the code R, and
  // the cleared standard of R3 stays empty.
  EXPECT_EQ(priceItem(editor.items()[0]).standard, "R");
  EXPECT_EQ(priceItem(editor.items()[2]).standard, "");
  editor.chooseCategory(2);
  addItem("D1", "2", "Зарубежные");
  EXPECT_EQ(shown(), (std::vector<std::string>{"D1"}));
  // D1 is item 3, after the three of category 0, and takes the category chosen when it was added.
  EXPECT_EQ(priceItem(editor.items()[3]).category, 2);

  // With no file yet, Save asks for a name once; then it writes there.
  ui.saveChoices.push_back(pathOf("p.pl"));
  editor.setVersionText("1");
  ASSERT_TRUE(editor.save());
  editor.setVersionText("2");
  ASSERT_TRUE(editor.save());
  PriceEditor again(ui);
  ui.openChoices.push_back(pathOf("p.pl"));
  ui.picks = {0};  // the first editor holds the file: read-only
  ASSERT_TRUE(again.open());
  EXPECT_EQ(again.versionText(), "2");
  EXPECT_EQ(again.items(), editor.items());
  EXPECT_EQ(again.currentCategory(), 0);
  // Three of the four items show, since D1 belongs to category 2.
  EXPECT_EQ(again.rowCount(), 3);
}

TEST_F(PriceEditorTest, EditAndDeleteActOnTheSelectedRowEvenAmongNamesakes) {
  addItem("KT315", "1");
  addItem("KT315", "2");
  editor.chooseCategory(1);
  addItem("KT315", "9");
  editor.chooseCategory(0);
  // Row 1 shows the first item; row 0 the second of the same name.
  editor.setCurrentRow(0);
  // Row 0 must lead to item 1, priced 2; an editor that looked the item up by its name would offer
  // the first one, priced 1.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(kPricePrice), "2");
    m.setText(kPricePrice, "3");
    m.setText(kPriceStandard, "");  // keeps the standard
    return true;
  });
  editor.edit();
  EXPECT_EQ(priceItem(editor.items()[0]).price, "1");
  EXPECT_EQ(priceItem(editor.items()[1]).price, "3");
  EXPECT_EQ(priceItem(editor.items()[1]).standard, "R");

  ui.answers = {Answer::Yes, Answer::Yes};
  editor.setCurrentRow(0);
  editor.remove();
  ASSERT_EQ(editor.items().size(), 2u);
  EXPECT_EQ(priceItem(editor.items()[0]).price, "1");  // the namesake shown below stays
  EXPECT_EQ(priceItem(editor.items()[1]).price, "9");  // and so does the other category's
  EXPECT_EQ(editor.currentRow(), 0);
  editor.remove();  // the last row: the selection has nowhere to go
  EXPECT_EQ(editor.rowCount(), 0);
  EXPECT_EQ(editor.currentRow(), -1);
  // Clears what the earlier steps left, so that the check below sees just the two calls made with
  // nothing selected.
  ui.messages.clear();
  editor.remove();
  editor.edit();
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PriceEditorTest, OpenFailuresAndUnknownCategories) {
  const std::string file = priceFile("v", "s", {{"E0", "1", "R", 0}, {"E9", "1", "R", 9}, {"E0", "1", "R", 0}});
  ui.openChoices.push_back(put("p.pl", file));
  ASSERT_TRUE(editor.open());
  EXPECT_EQ(editor.rowCount(), 2);  // category 9 is kept but not shown
  ui.saveChoices.push_back(pathOf("same.pl"));
  ASSERT_TRUE(editor.saveAs());
  // Byte for byte the same: the unknown category, the namesakes and their order all survive a load
  // and a save.
  EXPECT_EQ(contents(pathOf("same.pl")), file);

  ui.openChoices.push_back(pathOf("none.pl"));
  EXPECT_FALSE(editor.open());
  // A file that cannot be opened leaves the three items loaded before.
  EXPECT_EQ(editor.items().size(), 3u);
  // The cut falls inside the third item. The two read whole replace the old list even though
  // open() reports failure.
  ui.openChoices.push_back(put("cut.pl", file.substr(0, file.size() - 5)));
  EXPECT_FALSE(editor.open());
  EXPECT_EQ(ui.messages.back().text, "Файл " + pathOf("cut.pl") + " не является прайс листом или поврежден.\n"
                                     "Attempted to access " + pathOf("cut.pl") + " past its end.");
  EXPECT_EQ(editor.items().size(), 2u);
}

// Undone or redone, a step shows the category it was done in, with the items and the current row as
// before it, or as it left them.
TEST_F(PriceEditorTest, UndoAndRedoShowTheCategoryOfTheStep) {
  ui.openChoices.push_back(put("p.pl", priceFile("v", "s", {{"A", "1", "R", 0}, {"B", "2", "R", 0}})));
  ASSERT_TRUE(editor.open());
  struct Case {
    const char* undoText;
    int category, row;
    std::function<void()> run;
  };
  // The steps build on each other. From A, B the first gives the rows R1, B, A, so row 2 in the
  // third step is A and row 1 in the fourth is B; once B is gone, row 1 is A2. A row of -1 leaves
  // the selection alone, as category 2 is still empty.
  const std::vector<Case> cases = {
      {"добавление «R1»", 0, 1, [&] { addItem("R1"); }},
      {"добавление «D1»", 2, -1, [&] { addItem("D1"); }},
      {"изменение «A2»", 0, 2, [&] {
         ui.dialogs.push_back([](DialogModel& m) {
           m.setText(kPriceElement, "A2");
           return true;
         });
         editor.edit();
       }},
      {"удаление «B»", 0, 1, [&] { ui.answers = {Answer::Yes}; editor.remove(); }},
      {"удаление «A2»", 0, 1, [&] { ui.answers = {Answer::Yes}; editor.remove(); }},
  };
  // The tuple holds copies, so later edits do not alter the states already collected.
  const auto state = [this] {
    return std::tuple(editor.items(), editor.currentCategory(), editor.currentRow(), shown());
  };
  std::vector<decltype(state())> before, after;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.undoText);
    editor.chooseCategory(c.category);
    if (c.row >= 0) editor.setCurrentRow(c.row);
    // Taken after the category and row are set, so undo has to bring back that selection as well
    // as the items.
    before.push_back(state());
    c.run();
    after.push_back(state());
    EXPECT_EQ(editor.history().undoText(), c.undoText);
  }
  // Counts down with an unsigned index: the test comes before the decrement, so k runs from 4 to 0
  // and stops without wrapping.
  for (size_t k = cases.size(); k-- > 0;) {
    SCOPED_TRACE(cases[k].undoText);
    // No step uses category 5, so the state can match only if undo itself switches the view back.
    editor.chooseCategory(5);
    editor.undo();
    EXPECT_EQ(state(), before[k]);
  }
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].undoText);
    editor.chooseCategory(5);
    editor.redo();
    EXPECT_EQ(state(), after[k]);
  }
}
