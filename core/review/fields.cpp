/*
 * Flattens an element into a list of values named by path, and finds for each value the control
 * that edits it. fieldValues walks the layout with a FlattenSink, which tracks the open lists and
 * writes one FieldValue per text or integer. FieldRoles then searches the forms for the control,
 * and FieldShown passes on its label and code table. Formats without forms get the same FieldShown
 * from the labels of their file type.
 */
#include "core/review/fields.h"

#include <span>

#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/engine/layout.h"
#include "core/formats/file_type.h"
#include "core/ui/code_table.h"

namespace quillon {
namespace {

class FlattenSink final : public Sink {
 public:
  explicit FlattenSink(std::vector<FieldValue>& out) : out_(out) {}
  void text(const Node& n, std::string_view v) override { add(n, false).text = v; }
  void integer(const Node& n, int32_t v) override { add(n, true).integer = v; }
  // The index starts at -1 because beginItem raises it before the item's values arrive, so the
  // first item gets 0.
  void beginList(const Node& n, int32_t) override { open_.push_back({&n, -1}); }
  void beginItem(const Node&) override { ++open_.back().index; }
  void endList(const Node&, int32_t) override { open_.pop_back(); }

 private:
  struct Open {
    const Node* node;
    int index;
  };
  // Inside item 3 of `pins`, the member `symbol` gives path pins[3].symbol, field pins, index 3
  // and member symbol. The reference returned holds only until the next value is added.
  FieldValue& add(const Node& n, bool isInt) {
    FieldValue& f = out_.emplace_back();
    f.isInt = isInt;
    if (open_.empty()) {
      f.path = n.name ? n.name : "";
      f.field = n.name;
      return f;
    }
    for (const Open& o : open_) {
      if (!f.path.empty()) f.path += '.';
      f.path.append(o.node->name).append("[").append(std::to_string(o.index)).append("]");
      // One counted list among the open levels is enough; a value in arrays alone keeps `inList`
      // false.
      f.inList = f.inList || o.node->kind == Node::Kind::List;
    }
    if (n.name) f.path.append(".").append(n.name);
    // With nested lists, `field` and `index` describe the outermost one; the inner levels show
    // only in the path.
    f.field = open_.front().node->name;
    f.index = open_.front().index;
    f.member = n.name;
    return f;
  }
  std::vector<FieldValue>& out_;
  std::vector<Open> open_;
};

// A form comes before its sub-forms, which sets the search order of find. A sub-form that does not
// apply to the family drops out with everything below it.
void collect(const KindForm& f, const std::string& family, std::vector<const KindForm*>& out) {
  out.push_back(&f);
  for (const KindForm& sub : f.subforms)
    if (KindHandler::subformApplies(sub, family)) collect(sub, family, out);
}

void collectAll(const KindForm& f, std::vector<const KindForm*>& out) {
  out.push_back(&f);
  for (const KindForm& sub : f.subforms) collectAll(sub, out);
}

// A top-level value is edited by the control bound to its field; an array's item by the control bound to
// that item; a list's values by the list box showing the list.
const ControlDecl* find(const std::vector<const KindForm*>& forms, const FieldValue& v) {
  // No control is looked up for a value without a field name, as from recordValues, nor for a
  // member of an array item.
  if (!v.field || (v.member && !v.inList)) return nullptr;
  for (const KindForm* f : forms) {
    // A list box is bound to the list as a whole, hence -1 in place of the item's index. A control
    // of another type does not end the search.
    const ControlDecl* c = KindHandler::controlOf(*f, v.field, v.inList ? -1 : v.index);
    if (c && (!v.inList || c->type == ControlDecl::Type::List)) return c;
  }
  return nullptr;
}

}  // namespace

std::vector<FieldValue> fieldValues(const KindHandler& kind, const Element& e) {
  return fieldValues(kind.declaration().layout, e);
}

std::vector<FieldValue> fieldValues(const Layout& layout, const Element& e) {
  std::vector<FieldValue> out;
  ElementSource src(e);
  FlattenSink sink(out);
  walk(layout, src, sink);
  return out;
}

std::vector<FieldValue> recordValues(const json::Value& record) {
  std::vector<FieldValue> out;
  for (const auto& [key, value] : record.object()) {
    FieldValue& f = out.emplace_back();
    f.path = key;
    f.isInt = value.isInt();
    if (f.isInt)
      f.integer = static_cast<int32_t>(value.integer());
    else if (value.isString())
      f.text = utf8ToCp1251Lossy(value.str());
  }
  return out;
}

// With no form for the element `own_` stays empty, and control() goes straight to the kind's other
// forms. The pointers kept lead into the kind's forms, so the handler must outlive this object.
FieldRoles::FieldRoles(const KindHandler& kind, const Element& e) : kind_(kind) {
  if (const KindForm* f = kind.formOf(e)) {
    const char* familyField = kind.declaration().familyField;
    collect(*f, familyField ? kind.field(e, familyField) : std::string(), own_);
  }
}

const ControlDecl* FieldRoles::ownControl(const FieldValue& v) const { return find(own_, v); }

const ControlDecl* FieldRoles::control(const FieldValue& v) const {
  if (const ControlDecl* c = find(own_, v)) return c;
  // The fallback covers values that the element's own forms do not edit, taking sub-forms of every
  // family.
  std::vector<const KindForm*> all;
  for (const KindForm& f : kind_.declaration().forms) collectAll(f, all);
  return find(all, v);
}

std::string FieldRoles::caption(const FieldValue& v) const {
  const ControlDecl* c = control(v);
  return c ? c->label : std::string();
}

FieldShown FieldRoles::shown(const FieldValue& v) const {
  const ControlDecl* c = control(v);
  return c ? FieldShown{c->label, c->table} : FieldShown{};
}

std::optional<std::string> FieldShown::text(const json::Value& value) const {
  if (!table || !value.isString()) return std::nullopt;
  // The table is searched in Windows-1251, so the value is converted there and the result back. An
  // empty result counts as no text, and the caller then shows the bare code.
  const std::string shown = shownText(*table, utf8ToCp1251Lossy(value.str()));
  if (shown.empty()) return std::nullopt;
  return cp1251ToUtf8(shown);
}

namespace {
// `table` is called to get the rows, and only where it is set; a label without one gives a caption
// alone.
FieldShown shownOf(const FieldLabel& l) { return {l.caption, l.table ? &l.table() : nullptr}; }
}  // namespace

FieldShown plainField(FileFormat format, std::string_view path) { return shownOf(fileType(format).field(path)); }

FieldShown headerField(FileFormat format, std::string_view member) {
  return shownOf(fileType(format).headerMember(member));
}

}  // namespace quillon
