/*
 * Walks a kind's declaration and throws DeclarationError at the first contradiction it meets.
 * checkDeclaration runs one short-lived Checker, which goes from the facts of the whole kind to
 * its subgroups, its forms with their nested sub-forms, and last the family and case codes. That
 * order matters: the later steps index the form list and the gathered fields without testing again
 * what the earlier ones established. The state built along the way is holders_, which tells for
 * which family codes the layout keeps a field.
 */
#include "core/engine/kind_check.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/engine/kind.h"
#include "core/ui/code_table.h"

namespace quillon {
namespace {

// The declaration checks. Each names the kind, the form and the field or control at fault.
class Checker {
 public:
  explicit Checker(const KindHandler& kind) : kind_(kind), decl_(kind.declaration()) {}

  void run() {
    if (!decl_.signature || !decl_.listText || !decl_.currentTag) fail("a signature, a list text and a tag are required");
    if (decl_.forms.empty()) fail("the kind has no form");
    // JsonTextSink keeps its open lists and item objects in an array of 2 * kMaxNesting + 1
    // entries, 9 for the limit of 4, so a deeper layout must be refused here.
    if (layout::nesting(decl_.layout) > layout::kMaxNesting)
      fail("the layout nests lists deeper than " + std::to_string(layout::kMaxNesting));
    if (decl_.forms.size() > 1 && !decl_.familyField) fail("a kind of several forms needs a family field");
    if (decl_.familyField) requireField(decl_.familyField, "the family field");
    if (decl_.analogField) requireField(decl_.analogField, "the analog field");
    for (const SubgroupSpec& s : decl_.subgroups) checkSubgroup(s);
    for (const KindForm& f : decl_.forms) checkForm(f, nullptr);
    checkFamilyCodes();
    checkCaseCodes(decl_.layout, "the layout's");
    checkCaseCodes(decl_.previous, "the previous layout's");
  }

 private:
  // The signature may be the very thing that is missing, so a null one is reported as "a kind".
  [[noreturn]] void fail(const std::string& what) const {
    throw DeclarationError(std::string(decl_.signature ? decl_.signature : "a kind") + ": " + what);
  }
  [[noreturn]] void failIn(const KindForm& f, const std::string& what) const {
    fail("form " + std::to_string(f.form.id) + " \"" + f.form.caption + "\": " + what);
  }

  // Where the name is found: a plain field (through any block), a list or an array of the top level.
  const Node* find(const Layout& l, const char* name) const {
    for (const Node& n : l) {
      // Choose and Count nodes carry the name of the field or list they refer to, not one of their
      // own. Without this test a search could return the reference in place of the value.
      if (n.name && std::strcmp(n.name, name) == 0 && n.kind != Node::Kind::Choose && n.kind != Node::Kind::Count)
        return &n;
      // Blocks of cases are searched but not the items of lists, so a control cannot be bound to a
      // field inside an item.
      for (const auto& c : n.cases)
        if (const Node* found = find(c.block, name)) return found;
    }
    return nullptr;
  }
  void requireField(const char* name, const std::string& what) const {
    const Node* n = find(decl_.layout, name);
    if (!n || n->kind != Node::Kind::Text) fail(what + " \"" + name + "\" is no text field of the layout");
  }

  void checkSubgroup(const SubgroupSpec& s) const {
    const std::string which = std::string("subgroup \"") + s.text + "\" (" + std::to_string(s.code) + ")";
    if (decl_.familyField && !s.family) fail(which + " has no family code");
    if (!decl_.familyField && s.family) fail(which + " has a family code but the kind no family field");
    // Form 0 stands for the kind's one form, so it passes only when there is exactly one; any
    // other number must be the id of a top-level form. formOf relies on this when it takes
    // forms[0] for 0.
    if (s.form == 0 ? decl_.forms.size() != 1 : !formById(s.form))
      fail(which + (s.form ? " names form " + std::to_string(s.form) + ", which the kind lacks" : " has no form"));
  }
  const KindForm* formById(int id) const {
    for (const KindForm& f : decl_.forms)
      if (f.form.id == id) return &f;
    return nullptr;
  }

  bool hasControl(const KindForm& f, int id) const {
    for (const ControlDecl& c : f.form.controls)
      if (c.id == id) return true;
    return false;
  }

  // `parent` is null for a form of the kind itself and the enclosing form for a sub-form. The
  // recursion at the end passes `f` on, so an opener is looked for in the form directly above, not
  // further up.
  void checkForm(const KindForm& f, const KindForm* parent) const {
    int depth = 0;
    for (const ControlDecl& c : f.form.controls) {
      using T = ControlDecl::Type;
      if (c.type == T::Group || c.type == T::Line || c.type == T::Grid) ++depth;
      // The decrement happens only for an End, thanks to the short circuit. Group, Line, End, End
      // runs 1, 2, 1, 0 and passes; an End too many reaches -1 and fails at once, so a later
      // opening cannot make up for it.
      if (c.type == T::End && --depth < 0) failIn(f, "an end closes no group, line or grid");
      if (c.field) checkBinding(f, c);
      const std::string control = "control " + std::to_string(c.id);
      if (c.type == T::Combo || c.type == T::ColumnCombo) {
        if (!c.initial.empty() && std::find(c.items.begin(), c.items.end(), c.initial) == c.items.end())
          failIn(f, control + ": the default \"" + c.initial + "\" is not among its texts");
      }
      if (c.codeOnConfirm && !c.table) failIn(f, control + ": a combo coded on confirm needs its table");
      if (c.target && !hasControl(f, c.target))
        failIn(f, control + " puts its value into control " + std::to_string(c.target) + ", which the form lacks");
      if (c.enterPresses && !hasControl(f, c.enterPresses))
        failIn(f, control + " presses control " + std::to_string(c.enterPresses) + " on Enter, which the form lacks");
      if (c.under && !hasControl(f, c.under))
        failIn(f, control + " stands under column " + std::to_string(c.under) + ", which the form lacks");
      for (const int id : c.enables)
        if (!hasControl(f, id)) failIn(f, control + " enables control " + std::to_string(id) + ", which the form lacks");
      for (const int id : c.disables)
        if (!hasControl(f, id)) failIn(f, control + " disables control " + std::to_string(id) + ", which the form lacks");
    }
    if (depth != 0) failIn(f, std::to_string(depth) + " group, line or grid left open");
    if (f.batch.flag) {
      for (const int id : {f.batch.flag, f.batch.button, f.batch.standardCombo})
        if (!hasControl(f, id)) failIn(f, "the batch's control " + std::to_string(id) + " is not in the form");
      for (const char* name : f.batch.nameFields) requireField(name, "the batch's name field");
      requireField(f.batch.standardField, "the batch's standard field");
    }
    if (parent) {
      if (!f.opener || !hasControl(*parent, f.opener))
        failIn(f, "its opener " + std::to_string(f.opener) + " is no button of form " + std::to_string(parent->form.id));
      if (!f.codes.empty() && !decl_.familyField) failIn(f, "it is chosen by family codes but the kind has no family");
    } else if (f.opener || !f.codes.empty()) {
      failIn(f, "only a sub-form has an opener or family codes");
    }
    for (const KindForm& sub : f.subforms) checkForm(sub, &f);
  }

  void checkBinding(const KindForm& f, const ControlDecl& c) const {
    using T = ControlDecl::Type;
    const std::string control = "control " + std::to_string(c.id) + " is bound to \"" + c.field + "\"";
    const Node* n = find(decl_.layout, c.field);
    if (!n) failIn(f, control + ", which the layout lacks");
    if (c.type == T::List) {
      if (n->kind != Node::Kind::List) failIn(f, control + ", which is no list");
      if (c.index >= 0) failIn(f, control + " item " + std::to_string(c.index) + ", but a list box shows the whole list");
    } else if (c.index >= 0) {
      // Items count from 0, so an array of size 3 takes the indexes 0 to 2. A negative index means
      // the control is bound to the field as a whole.
      if (n->kind != Node::Kind::Array || c.index >= n->size) failIn(f, control + " item " + std::to_string(c.index) + ", which is no item of an array");
    } else if (n->kind != Node::Kind::Text && n->kind != Node::Kind::Int) {
      failIn(f, control + ", which is no single value");
    }
    if (c.type == T::Check && n->kind != Node::Kind::Int && c.index < 0) failIn(f, control + ": a check box needs an integer");
    // The dialog fills and stores only the first control of a value; a second would show nothing.
    if (const ControlDecl* first = KindHandler::controlOf(f, c.field, c.index); first != &c)
      failIn(f, control + ", which control " + std::to_string(first->id) + " edits already");
  }

  // A family code is written in the subgroups, in the layout's cases and in the sub-forms' codes; a
  // misspelling in any of them would have a dialog take values that its element then drops.
  void checkFamilyCodes() {
    if (!decl_.familyField) return;
    holders(decl_.layout, nullptr);
    for (const KindForm& f : decl_.forms) {
      // With the subgroups {"Обычные", 5, "OB", 143} and {"Излучающие", 6, "IZ", 190}, form 143
      // gets the families {OB} and form 190 gets {IZ}, so each form answers only for the families
      // of its own subgroups.
      std::vector<std::string> families;
      for (const SubgroupSpec& s : decl_.subgroups)
        if (s.family && formOf(s) == &f) families.emplace_back(s.family);
      checkHeld(f, families);
      for (const KindForm& sub : f.subforms) checkSubformCodes(sub, f, families);
    }
  }
  const KindForm* formOf(const SubgroupSpec& s) const { return s.form ? formById(s.form) : &decl_.forms[0]; }

  // `families`: those of the subgroups edited with `top`, the form the sub-form belongs to.
  void checkSubformCodes(const KindForm& sub, const KindForm& top, const std::vector<std::string>& families) const {
    for (const std::string& code : sub.codes)
      if (std::find(families.begin(), families.end(), code) == families.end())
        failIn(sub, "the family code \"" + code + "\" is that of no subgroup edited with form " +
                        std::to_string(top.form.id) + " (" + joined(families) + ")");
    // Narrows the top form's families to those the sub-form serves; one without codes serves them
    // all. Its fields need to exist only for these, so a sub-form for IZ alone may edit fields
    // kept only for IZ while the top form serves OB as well.
    std::vector<std::string> its;
    for (const std::string& family : families)
      if (KindHandler::subformApplies(sub, family)) its.push_back(family);
    checkHeld(sub, its);
    for (const KindForm& inner : sub.subforms) checkSubformCodes(inner, top, families);
  }

  // Every field the form edits is one the elements of each of `families` hold.
  void checkHeld(const KindForm& f, const std::vector<std::string>& families) const {
    for (const ControlDecl& c : f.form.controls) {
      if (!c.field || families.empty()) continue;
      // at() cannot miss: holders() records names by the same rule as find(), through which
      // checkBinding has already found the field.
      const Holders& h = holders_.at(c.field);  // bindings are checked already
      if (h.always) continue;
      for (const std::string& family : families)
        if (std::find(h.families.begin(), h.families.end(), family) == h.families.end())
          failIn(f, "control " + std::to_string(c.id) + " is bound to \"" + c.field +
                        "\", which the layout keeps only for the family code(s) " + joined(h.families) +
                        ", not for \"" + family + "\"");
    }
  }
  struct Holders {
    bool always = false;                // outside any case of the family field
    std::vector<std::string> families;  // the codes of the cases holding it
  };
  // Gathers holders_ over the fields of `l`, within the case of `codes` (none: outside the family's cases).
  void holders(const Layout& l, const std::vector<std::string>* codes) {
    for (const Node& n : l) {
      if (n.name && n.kind != Node::Kind::Choose && n.kind != Node::Kind::Count) {
        Holders& h = holders_[n.name];
        // One occurrence outside the family's cases settles it for every family. Otherwise the
        // codes add up: a field in a case for OB and again in one for IZ ends with both, and
        // repeats do no harm as the list is only searched and printed.
        if (!codes) h.always = true;
        else h.families.insert(h.families.end(), codes->begin(), codes->end());
      }
      const bool family =
          n.kind == Node::Kind::Choose && n.test == Node::Test::Code && std::strcmp(n.name, decl_.familyField) == 0;
      // A case of another field narrows nothing by family, so its block inherits the codes it
      // stands in; a case of the family field replaces them.
      for (const auto& c : n.cases) holders(c.block, family ? &c.codes : codes);
    }
  }
  // The keys are views of the layout's own names, which outlive this object. They compare by
  // content, so a control's field matches whatever pointer it holds.
  std::unordered_map<std::string_view, Holders> holders_;

  // A case code is one the tested field can hold: a subgroup's family code, or a code of the table of the
  // combo that edits the field.
  void checkCaseCodes(const Layout& l, const char* whose) const {
    for (const Node& n : l) {
      for (const auto& c : n.cases) checkCaseCodes(c.block, whose);
      if (n.kind != Node::Kind::Choose || n.test != Node::Test::Code) continue;
      const bool family = decl_.familyField && std::strcmp(n.name, decl_.familyField) == 0;
      const auto [f, table] = tableOf(n.name);
      // A field that is neither the family field nor edited from a table has no known set of codes
      // to hold its cases against.
      if (!family && !table) continue;
      for (const auto& c : n.cases)
        for (const std::string& code : c.codes) {
          if (family ? !kind_.subgroupOfFamily(code) : !inTable(*table, code))
            fail(std::string(whose) + " case \"" + code + "\" of \"" + n.name + "\" is " +
                 (family ? std::string("no subgroup's family code")
                         : "no code of the table of form " + std::to_string(f->form.id) + " \"" + f->form.caption + "\""));
        }
    }
  }
  // The form whose combo edits `field` from a table, and the table; none for a field edited otherwise.
  std::pair<const KindForm*, const CodeTable*> tableOf(const char* field) const {
    std::pair<const KindForm*, const CodeTable*> found{};
    // The lambda gets itself as `self` because it cannot name itself. Each form is tried before
    // its sub-forms, in declaration order, and the first table found stays: the walk goes on, but
    // the test of found.second keeps it from being replaced.
    const auto look = [&](const KindForm& f, auto& self) -> void {
      const ControlDecl* c = KindHandler::controlOf(f, field);
      if (!found.second && c && c->table) found = {&f, c->table};
      for (const KindForm& sub : f.subforms) self(sub, self);
    };
    for (const KindForm& f : decl_.forms) look(f, look);
    return found;
  }
  static bool inTable(const CodeTable& t, const std::string& code) {
    return std::any_of(t.begin(), t.end(), [&](const CodeRow& r) { return code == r.code; });
  }
  static std::string joined(const std::vector<std::string>& codes) {
    std::string s;
    for (const std::string& c : codes) s += (s.empty() ? "" : ", ") + c;
    return s.empty() ? "none" : s;
  }

  const KindHandler& kind_;
  const KindSpec& decl_;
};

}  // namespace

void checkDeclaration(const KindHandler& kind) { Checker(kind).run(); }

}  // namespace quillon
