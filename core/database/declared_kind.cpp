/*
 * Does every job on an element, from archive and JSON traffic to dialogs, by walking the declared
 * layout with a source that supplies values and a sink that takes them. To show an element,
 * ElementSource feeds FillSink, which puts the values into controls; to build one back,
 * StoreSource answers from the dialog model and falls back to a JSON tree of base values. Adding,
 * editing and copying make a fresh model, fill it, run the dialog and build the element only after
 * OK. The dialog source and sink keep a stack of open lists, so list calls must come in matched
 * pairs.
 */
#include "database/declared_kind.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "archive/codec.h"
#include "ui/ui.h"

namespace quillon {
namespace {

const ControlDecl* controlOf(const KindForm& f, const char* field) {
  for (const auto& c : f.form.controls)
    if (c.field && c.index < 0 && std::strcmp(c.field, field) == 0) return &c;
  return nullptr;
}

// The control of item `index` of the array `field`.
const ControlDecl* controlAt(const KindForm& f, const char* field, int index) {
  for (const auto& c : f.form.controls)
    if (c.field && c.index == index && std::strcmp(c.field, field) == 0) return &c;
  return nullptr;
}

const ControlDecl* listControlOf(const KindForm& f, const char* list) {
  const ControlDecl* c = list ? controlOf(f, list) : nullptr;
  return c && c->type == ControlDecl::Type::List ? c : nullptr;
}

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
  StoreSource(const DialogModel& m, const KindForm& f, JsonSource& base, bool isNew)
      : m_(m), f_(f), base_(base), isNew_(isNew) {}
  std::string_view text(const Node& n) override {
    if (inBox()) {
      // The cell is a temporary, so buf_ keeps it alive for the returned view, which lasts until
      // the next call that writes buf_.
      buf_ = cell();
      return buf_;
    }
    const ControlDecl* c = bound(n);
    if (!c) return base_.text(n);
    const std::string& shown = m_.text(c->id);
    if (!c->table) return shown;
    // A typed text in no row: empty on a new element, unchanged on an edited one.
    if (auto code = codeOf(*c->table, shown)) {
      buf_ = std::move(*code);
      return buf_;
    }
    if (isNew_) return {};
    const std::string_view stored = base_.text(n);
    // Reached when the shown text has no code. With typedClears a changed text empties the field,
    // while one still equal to what the stored code shows leaves that code alone, so confirming an
    // untouched dialog does not drop a code the table lacks.
    if (c->typedClears && shown != shownText(*c->table, stored)) return {};
    return stored;
  }
  int32_t integer(const Node& n) override {
    if (inBox()) return DialogModel::cellInteger(cell());
    const ControlDecl* c = bound(n);
    return c ? m_.integer(c->id) : base_.integer(n);
  }
  int32_t count(const Node& n) override {
    if (const ControlDecl* box = open_.empty() ? listControlOf(f_, n.name) : nullptr)
      return static_cast<int32_t>(m_.rows(box->id).size());
    return base_.count(n);
  }
  int32_t listSize(const Node& n) override {
    const bool top = open_.empty();
    if (const ControlDecl* box = top ? listControlOf(f_, n.name) : nullptr) {
      open_.push_back({&n, box, true});
      return static_cast<int32_t>(m_.rows(box->id).size());
    }
    if (inBox()) {  // a list nested in a list box's item: the box holds none
      // Passing the outer box down keeps inBox() true, so the base source is not told to enter or
      // leave a list it never opened.
      open_.push_back({&n, open_.back().box, false});
      return 0;
    }
    open_.push_back({&n, nullptr, top});
    return base_.listSize(n);
  }
  void enterItem(const Node& list, int32_t index) override {
    open_.back().index = index;
    open_.back().cell = 0;
    if (!open_.back().box) base_.enterItem(list, index);
  }
  void leaveItem() override {
    if (!open_.back().box) base_.leaveItem();
  }
  // The base is told before the pop, because the entry on top decides whether the base had opened
  // this list at all.
  void leaveList() override {
    if (!open_.back().box) base_.leaveList();
    open_.pop_back();
  }

 private:
  bool inBox() const { return !open_.empty() && open_.back().box; }
  std::string cell() {
    OpenList& o = open_.back();
    const auto& rows = m_.rows(o.box->id);
    // The column moves on even when the result is empty, so values must be asked for in layout
    // order. A row {"A", "5"} gives "A", then "5", then "" for a further field.
    const size_t k = o.cell++;
    if (o.index < 0 || static_cast<size_t>(o.index) >= rows.size() || k >= rows[o.index].size()) return {};
    return rows[o.index][k];
  }
  // At top level the name picks the control. Inside a top-level array the items have no name, so
  // the array's name and the item number pick it: item 2 goes to the control with index 2. Deeper
  // values have no control and give nullptr.
  const ControlDecl* bound(const Node& n) const {
    if (open_.empty()) return n.name ? controlOf(f_, n.name) : nullptr;
    const OpenList& o = open_.back();
    if (open_.size() == 1 && o.top && o.node->kind == Node::Kind::Array && !n.name)
      return controlAt(f_, o.node->name, o.index);
    return nullptr;
  }
  const DialogModel& m_;
  const KindForm& f_;
  JsonSource& base_;
  bool isNew_;
  std::vector<OpenList> open_;
  std::string buf_;
};

// Mirror of StoreSource: an item of a boxed list becomes a row, its values become cells in layout
// order, and an integer is written as decimal text that StoreSource reads back through
// cellInteger.
class FillSink final : public Sink {
 public:
  FillSink(DialogModel& m, const KindForm& f) : m_(m), f_(f) {}
  void text(const Node& n, std::string_view v) override {
    if (inBox()) {
      row().emplace_back(v);
      return;
    }
    if (const ControlDecl* c = bound(n)) m_.setText(c->id, c->table ? shownText(*c->table, v) : std::string(v));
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
    const ControlDecl* box = top ? listControlOf(f_, n.name) : nullptr;
    if (box) {
      // Clearing first keeps a second fill from adding to the old rows, and the selection is
      // dropped as it would point at a row that is gone.
      m_.rows(box->id).clear();
      m_.setSelectedRow(box->id, -1);
    }
    // Lists without a box are pushed as well: endList pops one entry per list, and with the stack
    // empty their fields would be taken for top-level ones.
    open_.push_back({&n, box, top});
  }
  void beginItem(const Node&) override {
    OpenList& o = open_.back();
    ++o.index;
    if (o.box) m_.rows(o.box->id).emplace_back();
  }
  void endList(const Node&, int32_t) override { open_.pop_back(); }

 private:
  // Only the values of a box's own items; a list nested in an item is not shown.
  bool inBox() const { return open_.size() == 1 && open_.back().box; }
  DialogModel::Row& row() { return m_.rows(open_.back().box->id).back(); }
  const ControlDecl* bound(const Node& n) const {
    if (open_.empty()) return n.name ? controlOf(f_, n.name) : nullptr;
    const OpenList& o = open_.back();
    if (open_.size() == 1 && o.top && !o.box && o.node->kind == Node::Kind::Array && !n.name)
      return controlAt(f_, o.node->name, o.index);
    return nullptr;
  }
  DialogModel& m_;
  const KindForm& f_;
  std::vector<OpenList> open_;
};

// Where a top-level field's value lies in an element.
class LocateSink final : public Sink {
 public:
  LocateSink(const ElementSource& src, const char* name) : src_(src), name_(name) {}
  void text(const Node& n, std::string_view) override { note(n); }
  void integer(const Node& n, int32_t) override { note(n); }
  void beginList(const Node&, int32_t) override { ++depth_; }
  void endList(const Node&, int32_t) override { --depth_; }
  std::optional<size_t> found;

 private:
  void note(const Node& n) {
    // The source has already moved past the value when the sink gets it, hence the minus one. The
    // first match at depth 0 is kept; an equal name inside a list is ignored.
    if (!found && depth_ == 0 && n.name && std::strcmp(n.name, name_) == 0) found = src_.position() - 1;
  }
  const ElementSource& src_;
  const char* name_;
  int depth_ = 0;
};

// Walks the element itself because a field's position can depend on which case blocks it holds.
// Gives nullopt when the walk never meets the name.
std::optional<size_t> locate(const Layout& l, const Element& e, const char* name) {
  ElementSource src(e);
  LocateSink sink(src, name);
  walk(l, src, sink);
  return sink.found;
}

bool hasAdded(const Layout& l) {
  for (const Node& n : l) {
    if (!n.inPrevious) return true;
    for (const auto& c : n.cases)
      if (hasAdded(c.block)) return true;
    if (hasAdded(n.item)) return true;
  }
  return false;
}

}  // namespace

// Prepares the declaration once. A previous layout given by the kind is kept; otherwise one is
// derived if some field is marked as added, and with neither it stays empty, which read() takes as
// having no older layout. Deriving comes before finish(), so both layouts are finished the same
// way.
DeclaredKind::DeclaredKind(KindDecl decl) : decl_(std::move(decl)) {
  const bool ownPrevious = !decl_.previous.empty();
  const bool converts = ownPrevious || hasAdded(decl_.layout);
  if (converts && !ownPrevious) decl_.previous = layout::previousOf(decl_.layout);
  layout::finish(decl_.layout);
  layout::finish(decl_.previous);
  for (auto& f : decl_.forms) {
    for (auto& c : f.form.controls) {
      // A combo lists its table's texts unless the form offers fewer.
      if (c.table && c.items.empty()) c.items = tableItems(*c.table);
      if (c.sorted)
        std::sort(c.items.begin(), c.items.end(), [](const std::string& a, const std::string& b) {
          // Compares upper-cased code page bytes, so case does not matter: "а" (0xE0) counts as
          // "А" (0xC0) and comes before "Б" (0xC1). The items themselves stay UTF-8.
          return cp1251Upper(utf8ToCp1251Lossy(a)) < cp1251Upper(utf8ToCp1251Lossy(b));
        });
    }
    if (f.batch.flag) {
      f.editForm = f.form;
      for (auto& c : f.editForm.controls)
        if (c.id == f.batch.flag) c.unavailable = true;
    }
  }
}

const ElementKind& DeclaredKind::kind() const { return elementKinds()[decl_.kindIndex]; }

Element DeclaredKind::read(ArchiveReader& in, bool previousLayout) const {
  ArchiveSource src(in);
  ElementSink out;
  if (!previousLayout || decl_.previous.empty()) {
    walk(decl_.layout, src, out);
    return out.take();
  }
  // Through a value tree keyed by field name: what the previous layout lacks becomes "" or 0.
  JsonSink old(false);
  walk(decl_.previous, src, old);
  const json::Value tree = old.take();
  JsonSource values(tree, false, false);
  walk(decl_.layout, values, out);
  return out.take();
}

// Writes the current layout alone, so an element read from an older archive is saved in the new
// form.
void DeclaredKind::write(ArchiveWriter& out, const Element& e) const {
  ElementSource src(e);
  ArchiveSink sink(out);
  walk(decl_.layout, src, sink);
}

json::Value DeclaredKind::values(const Element& e) const {
  ElementSource src(e);
  JsonSink sink(false);
  walk(decl_.layout, src, sink);
  return sink.take();
}

json::Value DeclaredKind::toJson(const Element& e) const {
  ElementSource src(e);
  JsonSink sink(true);
  walk(decl_.layout, src, sink);
  return sink.take();
}

Element DeclaredKind::fromJson(const json::Value& v) const {
  JsonSource src(v, true, true);
  ElementSink out;
  walk(decl_.layout, src, out);
  src.checkAllTaken();
  return out.take();
}

std::string DeclaredKind::field(const Element& e, const char* name) const {
  const auto at = locate(decl_.layout, e, name);
  return at ? std::string(e.text(*at)) : std::string();
}

void DeclaredKind::clearAnalog(Element& e) const {
  if (!decl_.analogField) return;
  if (const auto at = locate(decl_.layout, e, decl_.analogField)) e.setText(*at, {});
}

// Without a family field the first form serves every element. With one, the stored value must
// equal a form's family exactly; no match gives nullptr, and edit() and copyAndAdd() then end
// without a dialog.
const KindForm* DeclaredKind::formOf(const Element& e) const {
  if (!decl_.familyField) return decl_.forms.empty() ? nullptr : &decl_.forms.front();
  const std::string family = field(e, decl_.familyField);
  for (const auto& f : decl_.forms)
    if (f.family && family == f.family) return &f;
  return nullptr;
}

const KindForm* DeclaredKind::formOfSubgroup(int subgroupCode) const {
  if (!decl_.familyField) return decl_.forms.empty() ? nullptr : &decl_.forms.front();
  for (const auto& f : decl_.forms)
    if (f.subgroup == subgroupCode) return &f;
  return nullptr;
}

bool DeclaredKind::duplicateTested(const Element& e) const {
  const KindForm* f = formOf(e);
  return !f || f->duplicateTest;
}

void DeclaredKind::fill(DialogModel& m, const KindForm& f, const Element& e) const {
  ElementSource src(e);
  FillSink sink(m, f);
  walk(decl_.layout, src, sink);
}

Element DeclaredKind::store(const DialogModel& m, const KindForm& f, const json::Value& base, bool isNew) const {
  JsonSource values(base, false, false);
  StoreSource src(m, f, values, isNew);
  ElementSink out;
  walk(decl_.layout, src, out);
  return out.take();
}

namespace {
// The buttons every declared form has: pictures, caption buttons, and the sub-dialogs they open.
void installActions(Ui& ui, DialogModel& m, const KindForm& f) {
  for (const auto& c : f.form.controls) {
    // The actions work on the model they are handed, not on m: models are copied and moved after
    // this, and a captured reference would point to the old one. ui is captured by reference and
    // must outlive the model.
    if (c.type == ControlDecl::Type::Picture)
      m.setAction(c.id, [&ui, target = c.target](DialogModel& d) { choosePicture(ui, d, target); });
    if (c.type == ControlDecl::Type::Button && c.target)
      m.setAction(c.id, [target = c.target, text = utf8ToCp1251Lossy(c.label)](DialogModel& d) { d.setText(target, text); });
    // A control of no field (the batch's standard) shows its first value however the dialog opens.
    if (!c.field && !c.initial.empty()) m.setText(c.id, utf8ToCp1251Lossy(c.initial));
  }
  for (const KindForm& sub : f.subforms) {
    installActions(ui, m.child(sub.form), sub);
    m.setAction(sub.opener, [&ui, &sub](DialogModel& d) {
      DialogModel copy = d.child(sub.form);
      if (ui.runDialog(copy)) d.child(sub.form) = std::move(copy);
    });
  }
}

void setInitial(DialogModel& m, const KindForm& f) {
  for (const auto& c : f.form.controls)
    if (!c.initial.empty()) m.setText(c.id, utf8ToCp1251Lossy(c.initial));
  for (const KindForm& sub : f.subforms) setInitial(m.child(sub.form), sub);
}
}  // namespace

void DeclaredKind::fillAll(DialogModel& m, const KindForm& f, const Element& e) const {
  fill(m, f, e);
  for (const KindForm& sub : f.subforms) fillAll(m.child(sub.form), sub, e);
}

// Each dialog's result becomes the base of the next. If the main form sets A and a sub-form sets
// B, the second pass finds A in values(out) and keeps it, then puts in B. A sub-form with no child
// model is skipped and its fields stay as they were.
Element DeclaredKind::storeAll(const DialogModel& m, const KindForm& f, const json::Value& base, bool isNew) const {
  Element out = store(m, f, base, isNew);
  for (const KindForm& sub : f.subforms)
    if (const DialogModel* child = m.findChild(sub.form.id)) out = storeAll(*child, sub, values(out), isNew);
  return out;
}

DialogModel DeclaredKind::newModel(Ui& ui, const KindForm& f, bool forEdit) const {
  DialogModel m(forEdit && f.batch.flag ? f.editForm : f.form);
  installActions(ui, m, f);
  if (f.batch.flag) m.setAction(f.batch.button, [&ui, button = f.batch.button](DialogModel& d) { pickBatch(ui, d, button); });
  prepare(ui, m, f);
  return m;
}

std::optional<Element> DeclaredKind::add(Ui& ui, int subgroupCode) const {
  auto a = runAdd(ui, subgroupCode);
  if (!a || a->batch || a->elements.empty()) return std::nullopt;
  return std::move(a->elements.front());
}

// KindHandler's version calls the virtual add(), so a kind's own override still runs.
std::optional<KindHandler::Added> DeclaredKind::addSeveral(Ui& ui, int subgroupCode) const {
  const KindForm* f = formOfSubgroup(subgroupCode);
  // Only a form that adds batches needs more than add(), which a kind may have made its own.
  if (!f || !f->batch.flag) return KindHandler::addSeveral(ui, subgroupCode);
  return runAdd(ui, subgroupCode);
}

std::optional<KindHandler::Added> DeclaredKind::runAdd(Ui& ui, int subgroupCode) const {
  const KindForm* f = formOfSubgroup(subgroupCode);
  if (!f) return std::nullopt;
  DialogModel m = newModel(ui, *f);
  setInitial(m, *f);
  if (!ui.runDialog(m)) return std::nullopt;
  Added a;
  // In a batch the elements come from the picked names and the chosen standard; what the other
  // controls show is not read. Fields outside this small base become "" or 0.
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
  // The family goes in through the base, so that formOf() finds this same form when the element is
  // edited later.
  if (decl_.familyField && f->family) base.emplace_back(decl_.familyField, std::string(f->family));
  a.elements.push_back(storeAll(m, *f, json::Value(std::move(base)), true));
  return a;
}

// The element changes only after OK. Its old values are the base, so fields no control edits
// survive.
bool DeclaredKind::edit(Ui& ui, Element& e) const {
  const KindForm* f = formOf(e);
  if (!f) return false;
  DialogModel m = newModel(ui, *f, true);
  fillAll(m, *f, e);
  if (!ui.runDialog(m)) return false;
  e = storeAll(m, *f, values(e), false);
  return true;
}

// Differs from edit() in passing isNew: a typed text with no code becomes empty instead of
// possibly keeping the source's code.
std::optional<Element> DeclaredKind::copyAndAdd(Ui& ui, const Element& source) const {
  const KindForm* f = formOf(source);
  if (!f) return std::nullopt;
  DialogModel m = newModel(ui, *f, true);
  fillAll(m, *f, source);
  if (!ui.runDialog(m)) return std::nullopt;
  // Fields no control edits come over from the element copied.
  return storeAll(m, *f, values(source), true);
}

void choosePicture(Ui& ui, DialogModel& m, int target) {
  const auto path = ui.chooseOpenFile({{"Рисунок (*.gif)", "*.gif"}, {"Все файлы (*.*)", "*.*"}});
  if (!path) {
    m.setText(target, {});
    return;
  }
  std::string name = *path;
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  // Only the last extension goes: "a.b.gif" becomes "a.b". A dot in first place is kept, as
  // cutting there would leave no name.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  // The handbook looks the picture up by this name: a '?' in place of a letter would name no file.
  auto bytes = utf8ToCp1251(name);
  if (!bytes) {
    ui.message("Quillon",
               "Имя файла \"" + name +
                   "\" содержит знаки, которых нет в кодировке Windows-1251, и не может быть сохранено. "
                   "Переименуйте рисунок. Поле осталось без изменений.",
               Ui::Icon::Warning, Ui::Buttons::Ok);
    return;
  }
  m.setText(target, std::move(*bytes));
}

namespace {
std::string fileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

void pickBatch(Ui& ui, DialogModel& m, int button) {
  // Emptied before the dialog, so Cancel leaves no names from an earlier pick.
  m.setText(button, {});
  const auto paths = ui.chooseOpenFiles({{"GIF файлы (*.gif)", "*.gif"}, {"Все файлы (*.*)", "*.*"}});
  if (!paths) return;
  if (paths->size() > 1) {
    const std::string& first = paths->front();
    if (const size_t slash = first.find_last_of('/'); slash != std::string::npos)
      ui.setCurrentFolder(slash == 0 ? "/" : first.substr(0, slash));
  }
  // Names end in '\0', which no file name holds.
  std::string names;
  std::vector<std::string> refused;
  for (const std::string& path : *paths) {
    const std::string file = fileNameOf(path);
    auto bytes = utf8ToCp1251(file);
    if (!bytes) {
      refused.push_back(file);
      continue;
    }
    // Cut after the conversion, when one byte is one character: "BC547.gif" has 9 bytes and leaves
    // "BC547". A name of four bytes or fewer stays whole.
    if (bytes->size() > 4) bytes->resize(bytes->size() - 4);
    if (bytes->empty()) continue;
    names += *bytes;
    names += '\0';
  }
  m.setText(button, std::move(names));
  if (refused.empty()) return;
  std::string text = "Имена этих файлов содержат знаки, которых нет в кодировке Windows-1251; файлы пропущены. "
                     "Переименуйте их:";
  for (const auto& f : refused) text += "\r" + f;
  ui.message("Quillon", text, Ui::Icon::Warning, Ui::Buttons::Ok);
}

std::vector<std::string> batchNames(const DialogModel& m, int button) {
  std::vector<std::string> out;
  const std::string& all = m.text(button);
  size_t begin = 0;
  // Only text closed by '\0' counts. "A\0B\0" gives A from 0 to 1 and B from 2 to 3; the search
  // from 4 finds nothing and ends the loop. An empty text gives no names.
  for (size_t end; (end = all.find('\0', begin)) != std::string::npos; begin = end + 1)
    out.push_back(all.substr(begin, end - begin));
  return out;
}

}  // namespace quillon
