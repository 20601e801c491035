// The kinds with families (diodes, transistors, optocouplers, photoelements) and varicaps, and the
// layout walker under them.
#include <gtest/gtest.h>

#include "core/archive/codec.h"
#include "core/database/dan_editor.h"
#include "core/formats/database_file.h"
#include "core/kinds/kinds.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "temp_dir.h"

using namespace quillon;
using namespace quillon::test;

// Each row adds an element under one subgroup, with a queued function standing in for the user: it
// fills the name box and returns true for OK. Diode subgroup 5 must open form 143 and store OB as
// diodeType without anyone typing it. Where form is 0 the function is never run and add returns
// nothing.
TEST(KindDialogs, AddOpensTheSubgroupsFormAndSetsItsFamily) {
  struct Case {
    const KindHandler& kind;
    int subgroup;
    int form;  // 0: none opens
    const char* familyField;
    const char* family;
  };
  const Case cases[] = {
      {kindNamed("DIOD"), 5, 143, "diodeType", "OB"},       {kindNamed("DIOD"), 6, 190, "diodeType", "IZ"},
      {kindNamed("DIOD"), 0, 0, "", ""},                    {kindNamed("TRANZ"), 0, 149, "family", "BT"},
      {kindNamed("TRANZ"), 1, 154, "family", "PT"},         {kindNamed("TRANZ"), 2, 184, "family", "OT"},
      {kindNamed("TRANZ"), 3, 229, "family", "DIG"},        {kindNamed("TRANZ"), 4, 250, "family", "SVCH_GAAS_P"},
      {kindNamed("TRANZ"), 5, 0, "", ""},                   {kindNamed("OPTP"), 7, 201, "optpType", "DI"},
      {kindNamed("OPTP"), 8, 203, "optpType", "TR"},        {kindNamed("OPTP"), 9, 240, "optpType", "TI"},
      {kindNamed("FOTOALEM"), 10, 209, "fotoType", "F_D"},      {kindNamed("FOTOALEM"), 11, 213, "fotoType", "F_T"},
      {kindNamed("FOTOALEM"), 7, 0, "", ""},                    {kindNamed("VAR"), 42, 161, "", ""},
  };
  for (const auto& c : cases) {
    FakeUi ui;
    ui.dialogs.push_back([](DialogModel& m) {
      m.setText(1009, "NEW");
      return true;
    });
    const auto e = c.kind.add(ui, c.subgroup);
    if (!c.form) {
      EXPECT_FALSE(e);
      EXPECT_TRUE(ui.dialogIds.empty());
      continue;
    }
    ASSERT_TRUE(e) << c.form;
    EXPECT_EQ(ui.dialogIds, std::vector<int>{c.form});
    EXPECT_EQ(e->text(0), "NEW");
    if (*c.familyField) {
      EXPECT_EQ(c.kind.field(*e, c.familyField), c.family);
    }
    EXPECT_EQ(c.kind.field(*e, "standard"), "R");  // every form's add default
  }
}

TEST(KindDialogs, AddDefaultsAndCodesOfTheTransistorForms) {
  const auto& k = kindNamed("TRANZ");
  FakeUi ui;
  // One add shows the form three times, since a refused value brings it back and each showing
  // takes the next queued function. The first leaves two wrong values but draws one message, for
  // 1094; the second corrects that box and so uncovers the one for 1085; the third corrects that
  // and is accepted.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1085), u("N-P-N"));
    EXPECT_EQ(m.text(1091), u("мкс"));
    EXPECT_EQ(m.text(1093), u("мВт"));
    EXPECT_EQ(m.text(1127), u("мкА"));
    EXPECT_EQ(m.text(1129), u("Нет"));
    m.setText(1089, u("Средней и большой мощности"));
    m.setText(1090, u("Сверхвысокой частоты"));
    m.setText(1094, u("В"));   // a unit combo takes only its units
    m.setText(1085, "typed");  // a combo over a table only its texts and codes
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1094), u("В"));  // what was typed stays in the box
    m.setText(1094, u("А"));
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1085, "PN");  // a code is as good as its text
    return true;
  });
  const auto bt = k.add(ui, 0);
  ASSERT_TRUE(bt);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text, "«В» нет среди значений поля «Единица IК max»: «мА», «А». Выберите значение из списка.");
  EXPECT_EQ(ui.messages[1].text,
            "«typed» нет среди значений поля «Структура»: «N-P-N», «P-N-P», «N-P-N и P-N-P». Выберите значение из списка.");
  // Combos over a table store a code in place of the shown text, while the unit is stored as
  // shown. The assembly was never touched, so ES comes from the form's default.
  EXPECT_EQ(k.field(*bt, "powerClass"), "SMBM");
  EXPECT_EQ(k.field(*bt, "frequencyClass"), "SVCH");
  EXPECT_EQ(k.field(*bt, "icMaxUnit"), u("А"));
  EXPECT_EQ(k.field(*bt, "structure"), "PN");
  EXPECT_EQ(k.field(*bt, "assembly"), "ES");

  // The field-effect form offers four powers, the bipolar one five; sorted combos come sorted.
  const auto itemsOf = [&](int form, int control) {
    for (const auto& f : k.declaration().forms)
      if (f.form.id == form) return controlIn(f.form, control)->items;
    return std::vector<std::string>{};
  };
  EXPECT_EQ(itemsOf(149, 1089).size(), 5u);
  EXPECT_EQ(itemsOf(154, 1089).size(), 4u);
  EXPECT_EQ(itemsOf(250, 1094),
            (std::vector<std::string>{"L,S диапазонов частот", "X,KU диапазонов частот", "Диапазона частот C", "Не задано"}));

  // A digital or GaAs transistor has no power class; the digital structure is stored as shown.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1085), u("N-P-N"));
    m.setText(1085, u("P-N-P"));
    return true;
  });
  const auto dig = k.add(ui, 3);
  ASSERT_TRUE(dig);
  EXPECT_EQ(k.field(*dig, "powerClass"), "");
  EXPECT_EQ(k.field(*dig, "digStructure"), u("P-N-P"));
}

TEST(KindDialogs, EditAndCopyUseTheElementsFamily) {
  const auto& k = kindNamed("OPTP");
  // record appends as many filler values as its second argument says, from v0 on, so six given
  // values and twelve fillers make the 18 fields checked below.
  const LoadResult r = loadDatabase(
      danFile("TSR47", "SPECIFIC_DAN_OPTP",
              {record({"AOT101", "TR", "", "DIP", "", "dia"}, 12), {"ODD", "XX", "R", "", "", ""}}),
      k);
  ASSERT_FALSE(r.error);
  Element tr = r.db.elements[0];
  FakeUi ui;
  // Whatever subgroup is selected, the transistor form opens; an empty standard stays empty.
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1090), "");
    EXPECT_EQ(m.text(1210), "v7");
    EXPECT_EQ(m.text(1251), "dia");
    m.setText(1210, "12");
    return true;
  });
  ASSERT_TRUE(k.edit(ui, tr));
  EXPECT_EQ(ui.dialogIds, std::vector<int>{203});
  EXPECT_EQ(k.field(tr, "standard"), "");
  EXPECT_EQ(k.field(tr, "switchingVoltage"), "12");
  EXPECT_EQ(k.field(tr, "optpType"), "TR");
  EXPECT_EQ(tr.size(), 18u);

  ui.dialogs.push_back([](DialogModel& m) {
    m.setText(1009, "COPY");
    m.setText(1090, u("Зарубежные"));
    return true;
  });
  // The form starts from tr as already edited, so the 12 comes along untyped, while the standard
  // picked by its text is stored as the code E.
  const auto copy = k.copyAndAdd(ui, tr);
  ASSERT_TRUE(copy);
  EXPECT_EQ(ui.dialogIds.back(), 203);
  EXPECT_EQ(k.field(*copy, "optpType"), "TR");
  EXPECT_EQ(k.field(*copy, "standard"), "E");
  EXPECT_EQ(k.field(*copy, "switchingVoltage"), "12");

  // An element of no known family is neither edited nor copied.
  Element odd = r.db.elements[1];
  EXPECT_FALSE(k.edit(ui, odd));
  EXPECT_FALSE(k.copyAndAdd(ui, odd));
  // Still two forms in total, so both calls gave up before showing anything.
  EXPECT_EQ(ui.dialogIds.size(), 2u);
}

TEST(KindDialogs, PhotoTimesAndLensKeepTheirPlaces) {
  const auto& k = kindNamed("FOTOALEM");
  FakeUi ui;
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1093), u("Черная"));
    m.setText(1218, "5");  // rise time, the left box
    m.setText(1219, "7");  // fall time
    return true;
  });
  const auto e = k.add(ui, 11);
  ASSERT_TRUE(e);
  EXPECT_EQ(k.field(*e, "lens"), "B");
  ArchiveWriter w;
  // All twelve fields are strings here, so the archive can be read back as plain strings until it
  // is empty. Fall time lies at index 9, before rise time at 10, the reverse of the boxes; mixing
  // up the two orders would exchange the times silently.
  k.write(w, *e);
  ArchiveReader in(w.bytes());
  std::vector<std::string> values;
  while (in.remaining()) values.push_back(in.readString());
  ASSERT_EQ(values.size(), 12u);
  EXPECT_EQ(values[9], "7");
  EXPECT_EQ(values[10], "5");
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1218), "5");
    EXPECT_EQ(m.text(1219), "7");
    m.setText(1093, "typed");  // in no row: refused, and Cancel keeps the code
    return true;
  });
  // Nothing more is queued after the refusal, which counts as Cancel, so edit returns false even
  // though the function above pressed OK.
  Element edited = *e;
  EXPECT_FALSE(k.edit(ui, edited));
  EXPECT_EQ(k.field(edited, "lens"), "B");
}

TEST(KindDialogs, PictureChooser) {
  const auto& k = kindNamed("OPTP");
  struct Case {
    std::optional<std::string> chosen;
    std::string before, after;
    bool message;
  };
  const Case cases[] = {
      {"/pics/DIP-8.gif", "old", "DIP-8", false},
      {"/pics/\xD0\x9A\xD0\xA2.v2.gif", "old", u("КТ.v2"), false},  // Cyrillic, the last extension only
      {std::nullopt, "old", "", false},                          // Cancel empties the box
      {"/pics/\xE4\xB8\xAD.gif", "old", "old", true},            // outside Windows-1251: refused
  };
  for (const auto& c : cases) {
    FakeUi ui;
    // Queued before the form runs, because the button pressed inside it asks for the file at once.
    // The form itself is then cancelled, as only the box matters here.
    ui.openChoices.push_back(c.chosen);
    ui.dialogs.push_back([&](DialogModel& m) {
      m.setText(1137, c.before);
      // Presses the button that puts the chosen file's bare name in box 1137: /pics/DIP-8.gif
      // leaves DIP-8.
      m.trigger(1269);
      EXPECT_EQ(m.text(1137), c.after);
      return false;
    });
    k.add(ui, 7);
    ASSERT_EQ(ui.messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_NE(ui.messages[0].text.find("\xE4\xB8\xAD"), std::string::npos);
    }
  }
}

class KindEditorTest : public TempDirTest {
 protected:
  // Declared before the editor, which is built from it and keeps using it: answers queued here
  // later still reach the editor.
  FakeUi ui;
  DanEditor editor{ui};
};

TEST_F(KindEditorTest, OldVaricapFileShowsCodeZeroNotTheCodeOfTheFileBefore) {
  const Record var = record({"KV109"}, 13);
  // A file with code 99 goes first, so that a code left over from it would show after the second
  // open.
  ui.openChoices.push_back(put("d.dan", danFile("TSR27", "SPECIFIC_DAN_DIOD", {}, 99)));
  ASSERT_TRUE(editor.open());
  EXPECT_EQ(editor.codeText(), "99");
  const auto path = put("v.dan", danFile("TSR31", "SPECIFIC_DAN_VAR", {var}, std::nullopt));
  ui.openChoices.push_back(path);
  ASSERT_TRUE(editor.open());
  EXPECT_EQ(ui.messages.back().text,
            "Этот файл от старой версии 3.1.\rБудет произведена автоматическая конвертация\rв новую версию 3.2.\r");
  EXPECT_EQ(editor.codeText(), "0");
  ASSERT_TRUE(editor.save());
  // Saving goes back to the opened path with TSR32 in place of TSR31 and a written code of 0,
  // which the old file did not have; the record is unchanged.
  EXPECT_EQ(contents(path), danFile("TSR32", "SPECIFIC_DAN_VAR", {var}, 0));
}

TEST_F(KindEditorTest, DuplicatesAndAnalogsFollowEachKindsRules) {
  ui.openChoices.push_back(put("d.dan", danFile("TSR27", "SPECIFIC_DAN_DIOD",
                                                {record({"KD521", "OB", "R", "", "A1"}, 16),
                                                 record({"AL307", "IZ", "R", "", "A2"}, 15)})));
  ASSERT_TRUE(editor.open());
  // Adds an element of that name and returns how many messages this one add raised, earlier ones
  // being cleared first. The position is a place in the list of subgroups, unlike the subgroup
  // numbers passed to the kind handlers above.
  const auto addNamed = [&](int position, const char* type) {
    editor.chooseSubgroup(position);
    ui.dialogs.push_back([type](DialogModel& m) {
      m.setText(1009, type);
      return true;
    });
    ui.messages.clear();
    editor.add();
    return ui.messages.size();
  };
  EXPECT_EQ(addNamed(1, "AL307"), 0u);  // light-emitting diodes are added without the test
  EXPECT_EQ(addNamed(0, "AL307"), 1u);  // ordinary ones warn, whatever family the namesake has
  // The warning does not stop the add: two loaded and two added make four, and the newest, at
  // index 3, is current.
  EXPECT_EQ(editor.elementCount(), 4);
  EXPECT_EQ(editor.currentIndex(), 3);
  ui.answers = {Ui::Answer::Yes};
  editor.deleteAllAnalogs();
  for (const auto& e : editor.collection(1)) EXPECT_EQ(kindNamed("DIOD").field(e, "analog"), "");
  // Only the analog is emptied; the field after it keeps its filler.
  EXPECT_EQ(kindNamed("DIOD").field(editor.collection(1)[0], "material"), "v0");

  // Photoelements keep their analogs.
  ui.answers = {Ui::Answer::No};  // the diodes' changes are dropped
  ui.openChoices.push_back(
      put("f.dan", danFile("TSR11", "SPECIFIC_DAN_FOTOALEM", {record({"FD", "F_D", "R", "AN", "B", "1"}, 6)})));
  ASSERT_TRUE(editor.open());
  ui.answers = {Ui::Answer::Yes};
  editor.deleteAllAnalogs();
  EXPECT_EQ(kindNamed("FOTOALEM").field(editor.collection(7)[0], "analog"), "AN");
}

// The grammar's lists, counts apart, arrays and conditional blocks, on a layout of their own.
TEST(LayoutWalker, ListsArraysAndConditionsRoundTripAndDistrustCounts) {
  using namespace layout;
  // The number of pins stands well ahead of the pins themselves, while functions carry their count
  // right before their items and jumpers are a fixed three with no count. The param exists only
  // when hasParams is not 0.
  Layout l = {text("name"),
              integer("hasParams"),
              countOf("pins"),
              list("functions", {text(nullptr)}),
              whenSet("hasParams", {text("param")}),
              listApart("pins", {text("symbol"), integer("inverted")}),
              array("jumpers", 3, integer(nullptr))};
  finish(l);
  // Writes the file by hand in the layout's order. Announced counts and real item numbers are
  // separate arguments, so a count can lie about what follows.
  const auto build = [](int32_t flag, int32_t pinCount, int32_t functionCount, int functions, int pins) {
    ArchiveWriter w;
    w.writeString("MS");
    w.writeInt(flag);
    w.writeInt(pinCount);
    w.writeInt(functionCount);
    for (int i = 0; i < functions; ++i) w.writeString("f" + std::to_string(i));
    if (flag) w.writeString("p");
    for (int i = 0; i < pins; ++i) {
      w.writeString("s" + std::to_string(i));
      w.writeInt(5);  // an integer read as 5 stays 5
    }
    for (int i = 0; i < 3; ++i) w.writeInt(i);
    return w.bytes();
  };
  // Reading, saving, export and import are all the same walk over the layout, with a different
  // source and sink each time.
  const auto read = [&](const std::string& bytes) {
    ArchiveReader in(bytes);
    ArchiveSource src(in);
    ElementSink sink;
    walk(l, src, sink);
    return sink.take();
  };
  const auto write = [&](const Element& e) {
    ArchiveWriter w;
    ElementSource src(e);
    ArchiveSink sink(w);
    walk(l, src, sink);
    return w.bytes();
  };
  // The 5 shows that a flag need not be 1 to open the conditional block, and that its value is
  // kept. Each file goes into an element and back, then through JSON text into a new element, and
  // must match byte for byte both times.
  for (const int32_t flag : {0, 5}) {
    const std::string file = build(flag, 2, 3, 3, 2);
    const Element e = read(file);
    EXPECT_EQ(write(e), file);
    ElementSource src(e);
    JsonSink j(true);
    walk(l, src, j);
    const std::string text = json::write(j.take());
    EXPECT_EQ(text.find("\"pins\": [") != std::string::npos, true);
    EXPECT_EQ(text.find("\"param\"") != std::string::npos, flag != 0) << text;
    const json::Value doc = json::parse(text);
    JsonSource back(doc, true, true);
    ElementSink rebuilt;
    walk(l, back, rebuilt);
    EXPECT_EQ(write(rebuilt.take()), file);
  }
  // Counts of 0 or less read nothing and are saved as the real sizes.
  EXPECT_EQ(write(read(build(0, -4, 0, 0, 0))), build(0, 0, 0, 0, 0));
  // A count beyond the bytes ends at the end of the file, having reserved nothing.
  EXPECT_THROW(read(build(0, 2147483647, 2147483647, 3, 0)), ArchiveError);
  // An import must give the array its exact length and no member the layout does not write.
  const json::Value shortArray = json::parse(
      R"({"name":"a","hasParams":0,"functions":[],"pins":[],"jumpers":[1,2]})");
  JsonSource bad(shortArray, true, true);
  ElementSink sink;
  EXPECT_THROW(walk(l, bad, sink), json::Error);
  const json::Value extra = json::parse(
      R"({"name":"a","hasParams":0,"functions":[],"param":"x","pins":[],"jumpers":[1,2,3]})");
  JsonSource src(extra, true, true);
  ElementSink sink2;
  // hasParams is 0, so the walk does not ask for param and finishes without complaint. Only
  // checkAllTaken, called afterwards, notices the member left over.
  walk(l, src, sink2);
  EXPECT_THROW(src.checkAllTaken(), json::Error);
}
