// Kind declarations check themselves when built, and a new kind is nothing but a declaration.
#include <gtest/gtest.h>

#include "engine/kind.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "kinds/kinds.h"
#include "ui/code_table.h"
#include "ui/dialog_model.h"

using namespace quillon;
using namespace quillon::test;
using namespace quillon::form;
using layout::text;

namespace {

const CodeTable kSize = {{"S", "Малый"}, {"L", "Большой"}};

// A small kind with three families: one with a form of its own, two sharing a form whose sub-dialog only
// one of them has.
KindSpec twoFamilies() {
  KindForm big{.form = {301, "Большие",
                        {edit(1009, "Тип", "typeName"), edit(1188, "Аналог", "analog"), button(1200, "Параметры")}}};
  big.subforms = {{.form = {302, "Параметры", {combo(1093, "Размер", "size", kSize, "Большой")}},
                   .opener = 1200,
                   .codes = {"L"}}};
  return {
      .signature = "SPECIFIC_DAN_TEST",
      .listText = "Проба",
      .currentTag = "TSR11",
      .previousTag = "TSR10",
      .subgroups = {{"Малые", 1, "S", 300}, {"Большие", 2, "L", 301}, {"Средние", 3, "M", 301}},
      .layout = {text("typeName"), text("family"), layout::added(text("analog")),
                 layout::whenCode("family", {"L"}, {text("size")})},
      .forms = {{.form = {300, "Малые", {edit(1009, "Тип", "typeName"), edit(1188, "Аналог", "analog")}}},
                std::move(big)},
      .familyField = "family",
      .analogField = "analog",
  };
}

std::string refusal(KindSpec decl) {
  try {
    KindHandler k(std::move(decl), 0);
  } catch (const DeclarationError& e) {
    return e.what();
  }
  return "accepted";
}

}  // namespace

TEST(Declarations, EveryKindOfTheTableIsConsistent) {
  ASSERT_NO_THROW(elementKinds());
  for (const KindHandler& k : elementKinds()) EXPECT_NO_THROW(KindHandler(KindSpec(k.declaration()), 0)) << k.kind().name;
}

TEST(Declarations, AFaultStopsTheKindWithAMessageNamingKindFormAndField) {
  struct Case {
    const char* what;
    void (*spoil)(KindSpec&);
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"a misspelt field", [](KindSpec& s) { s.forms[0].form.controls[1].field = "analgo"; },
       {"SPECIFIC_DAN_TEST", "form 300 \"Малые\"", "control 1188", "\"analgo\""}},
      {"a family whose form is missing", [](KindSpec& s) { s.subgroups[1].form = 999; },
       {"subgroup \"Большие\" (2)", "999"}},
      {"a subgroup without a family code", [](KindSpec& s) { s.subgroups[0].family = nullptr; },
       {"subgroup \"Малые\" (1)", "no family code"}},
      {"a group left open", [](KindSpec& s) { s.forms[0].form.controls.push_back(group("Рамка")); },
       {"form 300", "left open"}},
      {"an end that closes nothing", [](KindSpec& s) { s.forms[1].form.controls.insert(s.forms[1].form.controls.begin(), end()); },
       {"form 301", "closes no"}},
      {"a default missing from its table",
       [](KindSpec& s) { s.forms[1].subforms[0].form.controls[0].initial = "Средний"; },
       {"form 302", "control 1093", "\"Средний\""}},
      {"a sub-form whose opener the form lacks", [](KindSpec& s) { s.forms[1].subforms[0].opener = 1201; },
       {"form 302", "1201"}},
      {"a list box over a single value", [](KindSpec& s) { s.forms[0].form.controls.push_back(listBox(1222, "Список", "analog")); },
       {"control 1222", "\"analog\"", "no list"}},
      {"a misspelt family field", [](KindSpec& s) { s.familyField = "famliy"; }, {"\"famliy\""}},
      {"lists nested deeper than a dump can write",
       [](KindSpec& s) {
         Layout item = {text("x")};
         for (int i = 0; i <= layout::kMaxNesting; ++i) item = {layout::list("l", std::move(item))};
         s.layout.push_back(std::move(item[0]));
       },
       {"SPECIFIC_DAN_TEST", "nests lists deeper"}},
  };
  ASSERT_EQ(refusal(twoFamilies()), "accepted");
  for (const auto& c : cases) {
    KindSpec decl = twoFamilies();
    c.spoil(decl);
    const std::string message = refusal(std::move(decl));
    for (const auto& part : c.named) EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
  }
}

TEST(Declarations, ANewKindWorksFromItsDeclarationAlone) {
  const KindHandler k(twoFamilies(), 0);
  EXPECT_EQ(k.kind().name, "TEST");
  EXPECT_EQ(k.conversionMessage(),
            "Этот файл от старой версии 1.0.\rБудет произведена автоматическая конвертация\rв новую версию 1.1.\r");

  // Each subgroup's Add opens its family's form and gives the element that family; only the big one has
  // the sub-dialog, which starts at its default and stores the code of the text shown.
  FakeUi ui;
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.form().id, 300);
    m.setText(1009, "small");
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.form().id, 301);
    EXPECT_TRUE(m.enabled(1200));
    m.setText(1009, "big");
    m.trigger(1200);
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.form().id, 302);
    EXPECT_EQ(m.text(1093), u("Большой"));
    m.setText(1093, u("Малый"));
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.form().id, 301);
    EXPECT_FALSE(m.enabled(1200));  // the shared form, without the sub-dialog of the other family
    m.trigger(1200);
    m.setText(1009, "middle");
    return true;
  });
  const auto small = k.add(ui, 1);
  const auto big = k.add(ui, 2);
  const auto middle = k.add(ui, 3);
  ASSERT_TRUE(small && big && middle);
  EXPECT_EQ(k.field(*small, "family"), "S");
  EXPECT_EQ(k.field(*big, "family"), "L");
  EXPECT_EQ(k.field(*big, "size"), "S");
  EXPECT_EQ(k.field(*middle, "family"), "M");
  EXPECT_EQ(small->size(), 3u);  // no block for the small family
  EXPECT_FALSE(k.add(ui, 4));     // a code of no subgroup opens nothing
  EXPECT_EQ(ui.dialogIds, (std::vector<int>{300, 301, 302, 301}));

  // Edit finds the form by the element's family; Cancel in the sub-dialog keeps what was there.
  Element e = *big;
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.form().id, 301);
    m.trigger(1200);
    return true;
  });
  ui.dialogs.push_back([](DialogModel& m) {
    EXPECT_EQ(m.text(1093), u("Малый"));
    m.setText(1093, u("Большой"));
    return false;
  });
  ASSERT_TRUE(k.edit(ui, e));
  EXPECT_EQ(e, *big);

  // A family no subgroup names has no form: Edit and Copy say so and change nothing.
  Element odd = *small;
  odd.setText(1, "Q\x01");
  const Element before = odd;
  EXPECT_FALSE(k.edit(ui, odd));
  EXPECT_FALSE(k.copyAndAdd(ui, odd));
  EXPECT_EQ(odd, before);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_NE(ui.messages[0].text.find("Для кода семейства «Q\\u0001» нет формы ввода"), std::string::npos)
      << ui.messages[0].text;
}
