/*
 * Drives the dialogs of a declared element kind and turns their contents into elements. One layout
 * walk serves both directions: an element is read into a dialog model through FillSink, and
 * StoreSource reads the model back into an element, taking from base values what no control edits.
 * The constructor completes the forms and plans which control belongs to which node; open then
 * builds a model, and add, edit and copy run it and store it through storeAll. Sub-forms have
 * child models, filled and stored after their parent.
 */
#include "core/engine/kind.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/engine/kind_check.h"
#include "core/ui/code_table.h"
#include "core/ui/dialog_model.h"
#include "core/ui/pickers.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

// A field bound to a control of another type counts as unbound here, so its list is left to the
// base values.
const ControlDecl* listControlOf(const KindForm& f, const char* list) {
  const ControlDecl* c = list ? KindHandler::controlOf(f, list) : nullptr;
  return c && c->type == ControlDecl::Type::List ? c : nullptr;
}

// The controls of one form that edit the nodes met outside lists, by node: what controlOf and
// listControlOf answer, found once instead of by name per value.
struct FormPlan {
  struct Entry {
    const ControlDecl* control = nullptr;
    const ControlDecl* box = nullptr;
    std::vector<const ControlDecl*> items;  // an array's
  };
  std::unordered_map<const Node*, Entry> nodes;

  void add(const KindForm& f, const Layout& block) {
    for (const Node& n : block) {
      // Descends into case blocks only, since their fields are met outside lists. A node without
      // an entry is still looked up by name in Bindings.
      for (const Node::Case& c : n.cases) add(f, c.block);
      if (!n.name) continue;
      Entry& e = nodes[&n];
      e.control = KindHandler::controlOf(f, n.name);
      e.box = listControlOf(f, n.name);
      if (n.kind == Node::Kind::Array)
        for (int32_t i = 0; i < n.size; ++i) e.items.push_back(KindHandler::controlOf(f, n.name, i));
    }
  }
};

// Which control edits a node: from the form's plan when there is one, else by name.
class Bindings {
 public:
  Bindings(const KindForm& f, const FormPlan* plan) : f_(f), plan_(plan) {}
  const KindForm& form() const { return f_; }
  const ControlDecl* field(const Node& n) const {
    if (const FormPlan::Entry* e = entry(n)) return e->control;
    return n.name ? KindHandler::controlOf(f_, n.name) : nullptr;
  }
  const ControlDecl* box(const Node& n) const {
    if (const FormPlan::Entry* e = entry(n)) return e->box;
    return listControlOf(f_, n.name);
  }
  const ControlDecl* item(const Node& array, int index) const {
    if (const FormPlan::Entry* e = entry(array); e && index >= 0 && static_cast<size_t>(index) < e->items.size())
      return e->items[index];
    return KindHandler::controlOf(f_, array.name, index);
  }

 private:
  const FormPlan::Entry* entry(const Node& n) const {
    if (!plan_) return nullptr;
    const auto it = plan_->nodes.find(&n);
    return it == plan_->nodes.end() ? nullptr : &it->second;
  }
  const KindForm& f_;
  // Null means that each lookup goes by name. The plan is not owned and must outlive the walk.
  const FormPlan* plan_;
};

// A list or array being walked: a top-level list bound to a list box, a top-level array whose items
// controls edit, or anything else (left to the base values).
struct OpenList {
  const Node* node;
  const ControlDecl* box;  // the list box of a bound list
  bool top;                // a top-level list or array
  int index = -1;
  size_t cell = 0;
};

// The dialog's values where a control edits the field, the base values elsewhere.
class StoreSource final : public Source {
 public:
  StoreSource(const DialogModel& m, Bindings f, JsonSource& base, bool isNew)
      : m_(m), f_(f), base_(base), isNew_(isNew) {}
  // The view returned may point into buf_, which the next call overwrites, so the reader has to
  // use it before asking for another value.
  std::string_view text(const Node& n) override {
    if (inBox()) {
      buf_ = cell();
      return buf_;
    }
    const ControlDecl* c = bound(n);
    if (!c) return base_.text(n);
    const std::string& shown = m_.text(c->id);
    // A combo coded on confirm already holds the code here, put there when its sub-dialog was
    // confirmed, and must not be translated again.
    if (!c->table || c->codeOnConfirm) return shown;
    // A typed text in no row: empty on a new element, unchanged on an edited one.
    if (auto code = codeOf(*c->table, shown)) {
      buf_ = std::move(*code);
      return buf_;
    }
    // A code typed as it is stored is that code.
    for (const CodeRow& r : *c->table)
      if (shown == r.code) return shown;
    if (isNew_) return {};
    const std::string_view stored = base_.text(n);
    // With typedClears, a text that differs from what the stored code shows empties the field. An
    // untouched text keeps the stored code, so confirming a dialog without changes does not lose a
    // code that the table lacks.
    if (c->typedClears && shown != shownText(*c->table, stored)) return {};
    return stored;
  }
  int32_t integer(const Node& n) override {
    if (inBox()) return DialogModel::cellInteger(cell());
    const ControlDecl* c = bound(n);
    return c ? m_.integer(c->id) : base_.integer(n);
  }
  int32_t count(const Node& n) override {
    if (const ControlDecl* box = open_.empty() ? f_.box(n) : nullptr)
      return static_cast<int32_t>(m_.rows(box->id).size());
    return base_.count(n);
  }
  // Opens the list as well as giving its size, so each call is matched by a leaveList. Only a list
  // met with no other open can be bound to a list box; its size is then the number of rows in the
  // dialog.
  int32_t listSize(const Node& n) override {
    const bool top = open_.empty();
    if (const ControlDecl* box = top ? f_.box(n) : nullptr) {
      open_.push_back({&n, box, true});
      return static_cast<int32_t>(m_.rows(box->id).size());
    }
    if (inBox()) {  // a list nested in a list box's item: the box holds none
      // The outer box is carried along so that leaveList pops this entry without calling the base,
      // which never opened the list.
      open_.push_back({&n, open_.back().box, false});
      return 0;
    }
    open_.push_back({&n, nullptr, top});
    return base_.listSize(n);
  }
  void enterItem(const Node& list, int32_t index) override {
    open_.back().index = index;
    // Cells are taken by position, so the count starts again with each row.
    open_.back().cell = 0;
    if (!open_.back().box) base_.enterItem(list, index);
  }
  void leaveItem() override {
    if (!open_.back().box) base_.leaveItem();
  }
  void leaveList() override {
    // The base hears of leaving only the lists it was asked to open in listSize; otherwise its own
    // position would go astray.
    if (!open_.back().box) base_.leaveList();
    open_.pop_back();
  }

 private:
  bool inBox() const { return !open_.empty() && open_.back().box; }
  std::string cell() {
    OpenList& o = open_.back();
    const auto& rows = m_.rows(o.box->id);
    // The column moves on even when the row is short, so values stay in step: in a row of two
    // cells the third value reads as empty.
    const size_t k = o.cell++;
    if (o.index < 0 || static_cast<size_t>(o.index) >= rows.size() || k >= rows[o.index].size()) return {};
    return rows[o.index][k];
  }
  const ControlDecl* bound(const Node& n) const {
    if (open_.empty()) return f_.field(n);
    const OpenList& o = open_.back();
    // An unnamed value directly inside a top-level array goes to the control with that item's
    // index. Values in deeper or unbound lists have no control and come from the base.
    if (open_.size() == 1 && o.top && o.node->kind == Node::Kind::Array && !n.name) return f_.item(*o.node, o.index);
    return nullptr;
  }
  const DialogModel& m_;
  Bindings f_;
  JsonSource& base_;
  bool isNew_;
  std::vector<OpenList> open_;
  std::string buf_;
};

// The other direction: values met in the walk go into the model. Those that no control edits are
// dropped here, which is why storing needs the element's own values as a base.
class FillSink final : public Sink {
 public:
  FillSink(DialogModel& m, Bindings f) : m_(m), f_(f) {}
  void text(const Node& n, std::string_view v) override {
    if (inBox()) {
      row().emplace_back(v);
      return;
    }
    // A table combo shows the text of its row. One coded on confirm gets the raw code, which
    // translateCodes turns into text when its sub-dialog opens.
    if (const ControlDecl* c = bound(n)) m_.setText(c->id, c->table && !c->codeOnConfirm ? shownText(*c->table, v) : std::string(v));
  }
  void integer(const Node& n, int32_t v) override {
    if (inBox()) {
      row().push_back(std::to_string(v));
      return;
    }
    if (const ControlDecl* c = bound(n)) m_.setInteger(c->id, v);
  }
  void beginList(const Node& n, int32_t) override {
    const bool top = open_.empty();
    const ControlDecl* box = top ? f_.box(n) : nullptr;
    if (box) {
      // Old rows go first, or filling the same model again would add to them; the selection would
      // point at a row that is gone.
      m_.rows(box->id).clear();
      m_.setSelectedRow(box->id, -1);
    }
    open_.push_back({&n, box, top});
  }
  void beginItem(const Node&) override {
    OpenList& o = open_.back();
    // The index starts at -1, so the first item becomes 0. For a box a new row is added, and row()
    // then always means this last one.
    ++o.index;
    if (o.box) m_.rows(o.box->id).emplace_back();
  }
  void endList(const Node&, int32_t) override { open_.pop_back(); }

 private:
  // Only the values of a box's own items; a list nested in an item is not shown.
  bool inBox() const { return open_.size() == 1 && open_.back().box; }
  DialogModel::Row& row() { return m_.rows(open_.back().box->id).back(); }
  const ControlDecl* bound(const Node& n) const {
    if (open_.empty()) return f_.field(n);
    const OpenList& o = open_.back();
    if (open_.size() == 1 && o.top && !o.box && o.node->kind == Node::Kind::Array && !n.name)
      return f_.item(*o.node, o.index);
    return nullptr;
  }
  DialogModel& m_;
  Bindings f_;
  std::vector<OpenList> open_;
};

std::string versionOf(const char* tag) {
  // "TSR27" is version 2.7.
  const std::string t = tag;
  // A tag of fewer than five characters is shown whole.
  return t.size() >= 5 ? std::string{t[3], '.', t[4]} : t;
}

// The codes of `f`'s combos coded on confirm, turned into their texts (`toText`) or back; a value in
// no row passes unchanged.
void translateCodes(DialogModel& m, const KindForm& f, bool toText) {
  for (const ControlDecl& c : f.form.controls) {
    if (!c.codeOnConfirm) continue;
    const std::string& v = m.text(c.id);
    if (toText) {
      std::string shown = shownText(*c.table, v);
      // An empty result means there is no text to show, so the code itself stays in the field.
      if (!shown.empty()) m.setText(c.id, std::move(shown));
    } else if (auto code = codeOf(*c.table, v)) {
      m.setText(c.id, std::move(*code));
    }
  }
}

// The buttons every declared form has: pictures, caption buttons, and the sub-dialogs they open.
void installActions(Ui& ui, DialogModel& m, const KindForm& f, const std::string& family) {
  for (const auto& c : f.form.controls) {
    if (c.type == ControlDecl::Type::Picture)
      m.setAction(c.id, [&ui, target = c.target](DialogModel& d) { choosePicture(ui, d, target); });
    if (c.type == ControlDecl::Type::Button && c.target)
      m.setAction(c.id, [target = c.target, text = utf8ToCp1251Lossy(c.label)](DialogModel& d) { d.setText(target, text); });
    // A control of no field (the batch's standard) shows its first value however the dialog opens.
    if (!c.field && !c.initial.empty()) m.setText(c.id, utf8ToCp1251Lossy(c.initial));
  }
  if (f.batch.flag) m.setAction(f.batch.button, [&ui, button = f.batch.button](DialogModel& d) { pickBatch(ui, d, button); });
  for (const KindForm& sub : f.subforms) {
    if (!KindHandler::subformApplies(sub, family)) {
      // Several sub-forms may share an opener for different families. The button is switched off
      // only if no applicable one has claimed it yet, and an applicable one met later switches it
      // on again.
      if (!m.hasAction(sub.opener)) m.setEnabled(sub.opener, false);
      continue;
    }
    m.setEnabled(sub.opener, true);
    installActions(ui, m.child(sub.form), sub, family);
    // The action keeps a reference to the sub-form, so the declaration must outlive the model.
    m.setAction(sub.opener, [&ui, &sub](DialogModel& d) {
      if (!d.enabled(sub.opener)) return;
      // The sub-dialog works on a copy. Cancelling drops it, and the child changes only after
      // confirmation, once the texts are codes again.
      DialogModel copy = d.child(sub.form);
      translateCodes(copy, sub, true);
      copy.holdChoices();
      if (!ui.runDialog(copy)) return;
      translateCodes(copy, sub, false);
      d.child(sub.form) = std::move(copy);
    });
  }
}

void setInitial(DialogModel& m, const KindForm& f) {
  for (const auto& c : f.form.controls)
    if (!c.initial.empty()) m.setText(c.id, utf8ToCp1251Lossy(c.initial));
  // Which sub-forms apply depends on the family value in the model, so callers set kFamilyValue
  // before this; otherwise sub-forms limited to certain codes would be skipped.
  for (const KindForm& sub : f.subforms)
    if (KindHandler::subformApplies(sub, m.text(kFamilyValue))) setInitial(m.child(sub.form), sub);
}

}  // namespace

// Plans are found by the address of the form. A form that is not among them gets a null plan and
// works by name.
struct KindHandler::Plans {
  std::unordered_map<const KindForm*, FormPlan> forms;
  Bindings of(const KindForm& f) const {
    const auto it = forms.find(&f);
    return {f, it == forms.end() ? nullptr : &it->second};
  }
};

// What withControls needs to store repeatedly without reading the element again. The form is only
// referred to and must outlive this state.
struct KindHandler::Prefilled::State {
  const KindForm& form;
  DialogModel model;
  json::Value base;
};

KindHandler::Prefilled::Prefilled(std::unique_ptr<State> s) : s_(std::move(s)) {}
// unique_ptr needs the full State to destroy it, so the destructor and the move are defined after
// it.
KindHandler::Prefilled::~Prefilled() = default;
KindHandler::Prefilled::Prefilled(Prefilled&&) noexcept = default;

KindHandler::KindHandler(KindSpec decl, int index)
    : decl_(std::move(decl)),
      kind_{index, "", decl_.signature, decl_.listText, decl_.previousTag, decl_.currentTag, decl_.subgroups},
      codec_(decl_.layout, decl_.previous) {
  const std::string sig = decl_.signature;
  // The name is what follows the last marker, five characters long: "X_DAN_Beam" gives "Beam". A
  // signature without the marker is used whole.
  kind_.name = sig.substr(sig.rfind("_DAN_") == std::string::npos ? 0 : sig.rfind("_DAN_") + 5);
  // Plans use node addresses as keys, so the layout must be in its final place before planForm
  // runs. Replacing it later would leave the plans pointing at nodes that no longer exist.
  decl_.layout = codec_.layout();
  decl_.previous = codec_.previous();
  // The lambda receives itself as an argument so that it can descend into sub-forms.
  const auto prepareForm = [](KindForm& f, auto& self) -> void {
    for (auto& c : f.form.controls) {
      // A combo lists its table's texts unless the form offers fewer.
      if (c.table && c.items.empty()) c.items = tableItems(*c.table);
      // Sorting follows the filling from the table, so both sources of items are covered.
      // Comparing upper-cased CP1251 text makes the order ignore letter case.
      if (c.sorted)
        std::sort(c.items.begin(), c.items.end(), [](const std::string& a, const std::string& b) {
          return cp1251Upper(utf8ToCp1251Lossy(a)) < cp1251Upper(utf8ToCp1251Lossy(b));
        });
    }
    if (f.batch.flag) {
      // The copy is taken after the combos are filled, so both forms offer the same items. Editing
      // concerns one element, hence the batch box is unavailable there.
      f.editForm = f.form;
      for (auto& c : f.editForm.controls)
        if (c.id == f.batch.flag) c.unavailable = true;
    }
    for (KindForm& sub : f.subforms) self(sub, self);
  };
  for (auto& f : decl_.forms) prepareForm(f, prepareForm);
  checkDeclaration(*this);
  auto plans = std::make_shared<Plans>();
  const auto planForm = [&](const KindForm& f, auto& self) -> void {
    // Each form, nested ones included, is planned against the whole layout, because a sub-form is
    // filled and stored by a full walk of its own.
    plans->forms[&f].add(f, decl_.layout);
    for (const KindForm& sub : f.subforms) self(sub, self);
  };
  for (const KindForm& f : decl_.forms) planForm(f, planForm);
  plans_ = std::move(plans);
}

// Gives the place in the declared list, not a code; -1 when the code is not declared.
int KindHandler::subgroupPosition(int subgroupCode) const {
  for (size_t i = 0; i < decl_.subgroups.size(); ++i)
    if (decl_.subgroups[i].code == subgroupCode) return static_cast<int>(i);
  return -1;
}

const SubgroupSpec* KindHandler::subgroupOfFamily(std::string_view code) const {
  // Subgroups without a family code are passed over, and the first match wins.
  for (const SubgroupSpec& s : decl_.subgroups)
    if (s.family && code == s.family) return &s;
  return nullptr;
}

bool KindHandler::subformApplies(const KindForm& sub, std::string_view family) {
  // A sub-form that names no codes applies to every family.
  return sub.codes.empty() || std::find(sub.codes.begin(), sub.codes.end(), family) != sub.codes.end();
}

const ControlDecl* KindHandler::controlOf(const KindForm& f, const char* field, int index) {
  for (const ControlDecl& c : f.form.controls)
    if (c.field && (index < 0 ? c.index < 0 : c.index == index) && std::strcmp(c.field, field) == 0) return &c;
  return nullptr;
}

std::string KindHandler::conversionMessage() const {
  return "Этот файл от старой версии " + versionOf(decl_.previousTag) + ".\rБудет произведена автоматическая конвертация\r" +
         "в новую версию " + versionOf(decl_.currentTag) + (decl_.messageEndsLine ? ".\r" : ".");
}

std::string KindHandler::listLine(const Element& e) const {
  return decl_.listLine ? decl_.listLine(*this, e) : std::string(typeName(e));
}


void KindHandler::clearAnalog(Element& e) const {
  if (!decl_.analogField) return;
  // The value is emptied, not removed, so the positions of the others stay the same.
  if (const auto at = codec_.locate(e, decl_.analogField)) e.setText(*at, {});
}

const KindForm* KindHandler::formById(int id) const {
  for (const auto& f : decl_.forms)
    if (f.form.id == id) return &f;
  return nullptr;
}

const KindForm* KindHandler::formOf(const Element& e) const {
  // With a single form the family is not consulted, so even an unknown code can be edited. With
  // several, an unknown code gives null and callers end in noForm.
  if (decl_.forms.size() == 1) return &decl_.forms.front();
  const SubgroupSpec* s = decl_.familyField ? subgroupOfFamily(field(e, decl_.familyField)) : nullptr;
  return s ? formById(s->form) : nullptr;
}

const KindForm* KindHandler::formOfSubgroup(int subgroupCode) const {
  if (decl_.subgroups.empty()) return &decl_.forms.front();
  const int at = subgroupPosition(subgroupCode);
  if (at < 0) return nullptr;
  // A subgroup with form id 0 uses the first declared form.
  const int id = decl_.subgroups[at].form;
  return id ? formById(id) : &decl_.forms.front();
}

bool KindHandler::duplicateTested(const Element& e) const {
  const KindForm* f = formOf(e);
  // An element without a form is still tested for duplicates.
  return !f || f->duplicateTest;
}

// Fills the controls of `f` itself; sub-forms are the concern of fillAll.
void KindHandler::fill(DialogModel& m, const KindForm& f, const Element& e) const {
  ElementSource src(e);
  FillSink sink(m, Bindings(f, nullptr));
  walk(decl_.layout, src, sink);
}

Element KindHandler::store(const DialogModel& m, const KindForm& f, const json::Value& base, bool isNew) const {
  JsonSource values(base, false, false);
  StoreSource src(m, Bindings(f, nullptr), values, isNew);
  ElementSink out;
  walk(decl_.layout, src, out);
  return out.take();
}

void KindHandler::fillAll(DialogModel& m, const KindForm& f, const Element& e, const Plans* plans) const {
  if (plans) {
    ElementSource src(e);
    FillSink sink(m, plans->of(f));
    walk(decl_.layout, src, sink);
  } else {
    fill(m, f, e);
  }
  // A sub-form is given the whole element and picks out its own fields. The family value must be
  // in the model by now, as it decides which ones are filled.
  for (const KindForm& sub : f.subforms)
    if (subformApplies(sub, m.text(kFamilyValue))) fillAll(m.child(sub.form), sub, e, plans);
}

// Builds the element in passes. If the main form edits A and a sub-form edits B, the first pass
// takes A from the dialog and B from `base`; the second takes that result as its base and replaces
// only B. Where two sub-forms edit one field, the later one wins.
Element KindHandler::storeAll(const DialogModel& m, const KindForm& f, const json::Value& base, bool isNew,
                              const Plans* plans) const {
  Element out;
  if (plans) {
    JsonSource values(base, false, false);
    StoreSource src(m, plans->of(f), values, isNew);
    ElementSink sink;
    walk(decl_.layout, src, sink);
    out = sink.take();
  } else {
    out = store(m, f, base, isNew);
  }
  for (const KindForm& sub : f.subforms)
    if (const DialogModel* child = m.findChild(sub.form.id)) out = storeAll(*child, sub, values(out), isNew, plans);
  return out;
}

namespace {
void setControls(DialogModel& m, const KindForm& f, const std::vector<KindHandler::ControlValue>& set) {
  for (const KindHandler::ControlValue& v : set) {
    // A control is looked for in the model of the form that owns it: `f` itself or a direct child.
    DialogModel& target = v.owner == &f ? m : m.child(v.owner->form);
    bool isCheck = false;
    const auto& controls = v.owner->form.controls;
    for (auto c = controls.rbegin(); c != controls.rend(); ++c)  // the last of an id decides
      if (c->id == v.control) {
        isCheck = c->type == ControlDecl::Type::Check || c->type == ControlDecl::Type::Integer;
        break;
      }
    // StoreSource reads integers and texts by separate calls, so the value has to be set in the
    // kind its control uses. An id found among no controls is set as text.
    if (isCheck)
      target.setInteger(v.control, DialogModel::cellInteger(v.value));
    else
      target.setText(v.control, v.value);
  }
}
}  // namespace

// Gives what a user would get by opening the element, changing just these controls and confirming,
// but without a dialog. The values are set after filling, or filling would overwrite them.
Element KindHandler::withControls(const Element& e, const KindForm& f, const std::vector<ControlValue>& set) const {
  DialogModel m(f.form);
  m.setText(kFamilyValue, decl_.familyField ? field(e, decl_.familyField) : "");
  fillAll(m, f, e);
  setControls(m, f, set);
  return storeAll(m, f, values(e), false);
}

// Does the reading half of withControls once, with the plans, so that many sets of values can be
// tried on one element.
KindHandler::Prefilled KindHandler::prefill(const Element& e, const KindForm& f) const {
  auto s = std::make_unique<Prefilled::State>(Prefilled::State{f, DialogModel(f.form), values(e)});
  s->model.setText(kFamilyValue, decl_.familyField ? field(e, decl_.familyField) : "");
  fillAll(s->model, f, e, plans_.get());
  return Prefilled(std::move(s));
}

Element KindHandler::withControls(const Prefilled& p, const std::vector<ControlValue>& set) const {
  // The prefilled model is copied, so one call's values do not leak into the next.
  DialogModel m = p.s_->model;
  setControls(m, p.s_->form, set);
  return storeAll(m, p.s_->form, p.s_->base, false, plans_.get());
}

Element KindHandler::blank(const KindForm& f, const std::string& family) const {
  DialogModel m(f.form);
  m.setText(kFamilyValue, family);
  setInitial(m, f);
  json::Object base;
  // The family goes into the base because a form need not have a control for it.
  if (decl_.familyField && !family.empty()) base.emplace_back(decl_.familyField, family);
  return storeAll(m, f, json::Value(std::move(base)), true);
}

DialogModel KindHandler::open(Ui& ui, const KindForm& f, const std::string& family, const Element* from,
                              bool forEdit) const {
  // Only the model differs for editing; filling and storing still go by `f`, whose controls have
  // the same ids.
  DialogModel m(forEdit && f.batch.flag ? f.editForm : f.form);
  m.setText(kFamilyValue, family);
  if (f.captionFromFamily) {
    const SubgroupSpec* s = subgroupOfFamily(family);
    m.setCaption(s ? s->text : "");
  }
  installActions(ui, m, f, family);
  if (from)
    fillAll(m, f, *from);
  else
    setInitial(m, f);
  // Runs after filling, so the kind's own preparation sees the values the dialog will show.
  if (decl_.prepare) decl_.prepare(ui, m, f);
  m.holdChoices();
  return m;
}

std::optional<Element> KindHandler::add(Ui& ui, int subgroupCode) const {
  auto a = runAdd(ui, subgroupCode);
  // A confirmed batch gives nothing here, even with one element; addSeveral is the call that hands
  // batches over.
  if (!a || a->batch || a->elements.empty()) return std::nullopt;
  return std::move(a->elements.front());
}

std::optional<KindHandler::Added> KindHandler::addSeveral(Ui& ui, int subgroupCode) const {
  return runAdd(ui, subgroupCode);
}

std::optional<KindHandler::Added> KindHandler::runAdd(Ui& ui, int subgroupCode) const {
  const KindForm* f = formOfSubgroup(subgroupCode);
  if (!f) return std::nullopt;
  const int at = subgroupPosition(subgroupCode);
  // Null when the kind has no family field or the subgroup is not declared; the element is then
  // stored without a family in its base.
  const char* family = decl_.familyField && at >= 0 ? decl_.subgroups[at].family : nullptr;
  DialogModel m = open(ui, *f, family ? family : "", nullptr, false);
  if (!ui.runDialog(m)) return std::nullopt;
  Added a;
  // With the box ticked the single-element fields are ignored: each chosen name makes one element,
  // holding that name in every name field plus the common standard. Two names give two elements;
  // no names give a batch with an empty list.
  if (f->batch.flag && m.integer(f->batch.flag) != 0) {
    a.batch = true;
    std::string standard;
    for (const auto& c : f->form.controls)
      if (c.id == f->batch.standardCombo && c.table) standard = codeOf(*c.table, m.text(c.id)).value_or("");
    for (const std::string& name : batchNames(m, f->batch.button)) {
      json::Object base;
      for (const char* field : f->batch.nameFields) base.emplace_back(field, name);
      base.emplace_back(f->batch.standardField, standard);
      const json::Value tree(std::move(base));
      JsonSource src(tree, false, false);
      ElementSink out;
      walk(decl_.layout, src, out);
      a.elements.push_back(out.take());
    }
    return a;
  }
  json::Object base;
  if (family) base.emplace_back(decl_.familyField, std::string(family));
  a.elements.push_back(storeAll(m, *f, json::Value(std::move(base)), true));
  return a;
}

bool KindHandler::noForm(Ui& ui, const Element& e) const {
  // The code comes from a file: shown with its control characters escaped.
  const std::string code = decl_.familyField ? printable(cp1251ToUtf8(field(e, decl_.familyField))) : std::string();
  ui.message("Quillon", "Для кода семейства «" + code + "» нет формы ввода. Элемент остался без изменений.",
             Ui::Icon::Warning, Ui::Buttons::Ok);
  return false;
}

bool KindHandler::edit(Ui& ui, Element& e) const {
  const KindForm* f = formOf(e);
  if (!f) return noForm(ui, e);
  DialogModel m = open(ui, *f, decl_.familyField ? field(e, decl_.familyField) : "", &e, true);
  if (!ui.runDialog(m)) return false;
  // The element is replaced only after confirmation. Its own values are the base, so fields
  // without a control keep what they had.
  e = storeAll(m, *f, values(e), false);
  return true;
}

std::optional<Element> KindHandler::copyAndAdd(Ui& ui, const Element& source) const {
  const KindForm* f = formOf(source);
  if (!f) {
    noForm(ui, source);
    return std::nullopt;
  }
  // Opened as for editing, so the batch box is unavailable: a copy makes exactly one element.
  DialogModel m = open(ui, *f, decl_.familyField ? field(source, decl_.familyField) : "", &source, true);
  // The copy needs a name of its own: the type name is selected for the new one to replace it.
  if (const char* nameField = decl_.layout.empty() ? nullptr : decl_.layout.front().name)
    if (const ControlDecl* c = controlOf(*f, nameField)) m.setSelectedOnOpen(c->id);
  if (!ui.runDialog(m)) return std::nullopt;
  // Fields no control edits come over from the element copied.
  return storeAll(m, *f, values(source), true);
}

namespace form {
std::vector<ControlDecl> withBatchGroup(std::vector<ControlDecl> single, const BatchAdd& batch, const char* standard) {
  // The ids are collected before the controls are moved out of `single`. Controls with id 0 are
  // left out of the list to disable.
  std::vector<int> singleIds;
  for (const ControlDecl& c : single)
    if (c.id) singleIds.push_back(c.id);
  std::vector<ControlDecl> c = {line(), group("")};
  for (auto& s : single) c.push_back(std::move(s));
  c.push_back(end());
  c.push_back(group("Добавить из папки"));
  ControlDecl box = check(batch.flag, "Добавить", nullptr);
  // Ticking the box swaps the two halves: the folder button and the standard become usable and the
  // single-element controls do not.
  box.enables = {batch.button, batch.standardCombo};
  box.disables = std::move(singleIds);
  c.push_back(std::move(box));
  c.push_back(ControlDecl{batch.button, ControlDecl::Type::Button, "Открыть папку"});
  // This combo is bound to no field, so a layout walk does not store it; installActions gives it
  // its first value and runAdd reads it by id.
  c.push_back(combo(batch.standardCombo, "Стандарт", nullptr, standardTable(), standard));
  c.push_back(end());
  // Closes what line() opened, after both groups have been closed.
  c.push_back(end());
  return c;
}
}  // namespace form

}  // namespace quillon
