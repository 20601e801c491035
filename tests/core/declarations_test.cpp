// Kind declarations check themselves when built, and a new kind is nothing but a declaration.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/engine/kind.h"
#include "fake_ui.h"
#include "fixtures.h"
#include "core/kinds/kinds.h"
#include "core/ui/code_table.h"
#include "core/ui/dialog_model.h"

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

// Misspells the code `from` in the first case of a choice on `field` that holds it, however deep.
bool misspellCase(Layout& l, const char* field, const std::string& from, const char* to) {
  for (Node& n : l) {
    for (auto& c : n.cases) {
      auto code = std::find(c.codes.begin(), c.codes.end(), from);
      if (n.kind == Node::Kind::Choose && std::string(n.name) == field && code != c.codes.end()) {
        *code = to;
        return true;
      }
      if (misspellCase(c.block, field, from, to)) return true;
    }
  }
  return false;
}

bool misspellSubgroup(KindSpec& s, const std::string& from, const char* to) {
  for (SubgroupSpec& g : s.subgroups)
    if (g.family && g.family == from) return g.family = to, true;
  return false;
}

// The first sub-form, however deep, chosen by `from`.
bool misspellSubform(std::vector<KindForm>& forms, const std::string& from, const char* to) {
  for (KindForm& f : forms) {
    if (auto code = std::find(f.codes.begin(), f.codes.end(), from); code != f.codes.end()) return *code = to, true;
    if (misspellSubform(f.subforms, from, to)) return true;
  }
  return false;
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
      {"a list box over one item",
       [](KindSpec& s) {
         s.layout.push_back(layout::list("notes", {text(nullptr)}));
         s.forms[0].form.controls.push_back(item(listBox(1222, "Список", nullptr), "notes", 0));
       },
       {"control 1222", "\"notes\"", "whole list"}},
      {"two controls of one field", [](KindSpec& s) { s.forms[0].form.controls.push_back(edit(1190, "Ещё", "analog")); },
       {"form 300", "control 1190", "\"analog\"", "control 1188"}},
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

// A family code is written in a subgroup, in the layout's cases and in the sub-forms' codes: a misspelling
// in any one place would let a dialog take values its element then drops, or misread a file.
TEST(Declarations, AMisspeltFamilyCodeIsRefusedWhereverItIsWritten) {
  struct Case {
    const char* kind;  // a signature of the table, or nullptr for the small kind above
    const char* what;
    bool (*spoil)(KindSpec&);
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {nullptr, "a block's case", [](KindSpec& s) { return misspellCase(s.layout, "family", "L", "LL"); },
       {"SPECIFIC_DAN_TEST", "form 302 \"Параметры\"", "\"size\"", "LL", "\"L\""}},
      {nullptr, "a subgroup's family", [](KindSpec& s) { return misspellSubgroup(s, "L", "LL"); },
       {"SPECIFIC_DAN_TEST", "form 302", "\"L\"", "LL"}},
      {nullptr, "a sub-form's codes", [](KindSpec& s) { return misspellSubform(s.forms, "L", "LL"); },
       {"SPECIFIC_DAN_TEST", "form 302", "\"LL\""}},
      {nullptr, "a block no form shows",
       [](KindSpec& s) { return s.layout.push_back(layout::whenCode("family", {"X"}, {text("extra")})), true; },
       {"SPECIFIC_DAN_TEST", "\"X\"", "\"family\""}},
      {"SPECIFIC_DAN_DIOD", "a block's case",
       [](KindSpec& s) { return misspellCase(s.layout, "diodeType", "IZ", "ZI"); },
       {"SPECIFIC_DAN_DIOD", "form 190", "\"IZ\"", "ZI"}},
      {"SPECIFIC_DAN_TRANZ", "a subgroup's family", [](KindSpec& s) { return misspellSubgroup(s, "BT", "TB"); },
       {"SPECIFIC_DAN_TRANZ", "form 149", "\"TB\"", "BT"}},
      {"SPECIFIC_DAN_MS", "a block's case",
       [](KindSpec& s) { return misspellCase(s.layout, "msType", "MS_KSC", "MS_KCS"); },
       {"SPECIFIC_DAN_MS", "form 245", "\"MS_KSC\"", "MS_KCS"}},
      {"SPECIFIC_DAN_MS", "a sub-form's codes", [](KindSpec& s) { return misspellSubform(s.forms, "MS_KSC", "MS_KCS"); },
       {"SPECIFIC_DAN_MS", "form 245", "\"MS_KCS\""}},
      {"SPECIFIC_DAN_FOTOALEM", "a case of the previous layout",
       [](KindSpec& s) { return misspellCase(s.previous, "fotoType", "F_D", "FD"); },
       {"SPECIFIC_DAN_FOTOALEM", "previous layout", "\"FD\""}},
      // Not a family, but a choice all the same: its codes are the table's of the combo that sets it.
      {"SPECIFIC_DAN_SMD_CODES", "a case of a coded field",
       [](KindSpec& s) { return misspellCase(s.layout, "elementType", "var", "varr"); },
       {"SPECIFIC_DAN_SMD_CODES", "form 258", "\"varr\""}},
  };
  for (const auto& c : cases) {
    KindSpec decl = c.kind ? KindSpec(kindBySignature(c.kind)->declaration()) : twoFamilies();
    ASSERT_TRUE(c.spoil(decl)) << c.what << " of " << (c.kind ? c.kind : "the small kind") << ": nothing to spoil";
    const std::string message = refusal(std::move(decl));
    for (const auto& part : c.named) EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
  }
}
