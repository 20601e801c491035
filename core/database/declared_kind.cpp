#include "database/declared_kind.h"

#include "archive/archive.h"
#include "archive/codec.h"
#include "json/fields.h"
#include "ui/ui.h"

#include <cstring>

namespace quillon {

DeclaredKind::DeclaredKind(KindDecl decl) : decl_(std::move(decl)) {
  for (size_t i = 0; i < decl_.fields.size(); ++i) {
    const auto& f = decl_.fields[i];
    if (decl_.analogField && std::strcmp(f.name, decl_.analogField) == 0) analogIndex_ = static_cast<int>(i);
    if (!f.table) continue;
    // The combo lists exactly the table's texts, in its order.
    for (auto& c : decl_.form.controls)
      if (c.id == f.control) c.items = tableItems(*f.table);
  }
}

const ElementKind& DeclaredKind::kind() const { return elementKinds()[decl_.kindIndex]; }

Element DeclaredKind::blank() const {
  Element e;
  for (size_t i = 0; i < decl_.fields.size(); ++i) e.append({});
  return e;
}

Element DeclaredKind::read(ArchiveReader& in, bool previousLayout) const {
  Element e;
  for (const auto& f : decl_.fields) e.append(previousLayout && !f.inPrevious ? std::string() : in.readString());
  return e;
}

void DeclaredKind::write(ArchiveWriter& out, const Element& e) const {
  for (size_t i = 0; i < decl_.fields.size(); ++i) out.writeString(e.text(i));
}

void DeclaredKind::clearAnalog(Element& e) const {
  if (analogIndex_ >= 0) e.setText(static_cast<size_t>(analogIndex_), {});
}

DialogModel DeclaredKind::newModel() const {
  DialogModel m(decl_.form);
  prepare(m);
  return m;
}

void DeclaredKind::fill(DialogModel& m, const Element& e) const {
  for (size_t i = 0; i < decl_.fields.size(); ++i) {
    const auto& f = decl_.fields[i];
    if (!f.control) continue;
    const auto value = e.text(i);
    if (!f.table) {
      m.setText(f.control, std::string(value));
      continue;
    }
    m.setText(f.control, shownText(*f.table, value));
  }
}

void DeclaredKind::store(const DialogModel& m, Element& e, bool isNew) const {
  for (size_t i = 0; i < decl_.fields.size(); ++i) {
    const auto& f = decl_.fields[i];
    if (!f.control) continue;
    const auto& shown = m.text(f.control);
    if (!f.table) {
      e.setText(i, shown);
      continue;
    }
    // A typed text in no row: empty on a new element, unchanged on an edited one.
    if (const auto code = codeOf(*f.table, shown)) e.setText(i, *code);
    else if (isNew) e.setText(i, {});
  }
}

Element DeclaredKind::build(const DialogModel& m) const {
  Element e = blank();
  store(m, e, true);
  return e;
}

void DeclaredKind::writeBack(const DialogModel& m, Element& e) const { store(m, e, false); }

std::optional<Element> DeclaredKind::add(Ui& ui, int) const {
  DialogModel m = newModel();
  for (const auto& [control, text] : decl_.addDefaults) m.setText(control, utf8ToCp1251Lossy(text));
  if (!ui.runDialog(m)) return std::nullopt;
  return build(m);
}

bool DeclaredKind::edit(Ui& ui, Element& e) const {
  DialogModel m = newModel();
  fill(m, e);
  if (!ui.runDialog(m)) return false;
  writeBack(m, e);
  return true;
}

std::optional<Element> DeclaredKind::copyAndAdd(Ui& ui, const Element& source) const {
  DialogModel m = newModel();
  fill(m, source);
  if (!ui.runDialog(m)) return std::nullopt;
  // Fields no control edits come over from the element copied.
  Element e = source;
  store(m, e, true);
  return e;
}

json::Value DeclaredKind::toJson(const Element& e) const {
  json::Object o;
  for (size_t i = 0; i < decl_.fields.size(); ++i) o.emplace_back(decl_.fields[i].name, cp1251ToUtf8(e.text(i)));
  return o;
}

Element DeclaredKind::fromJson(const json::Value& v) const {
  if (!v.isObject()) throw json::Error("an element must be an object");
  for (const auto& [key, value] : v.object()) {
    bool known = false;
    for (const auto& f : decl_.fields) known = known || key == f.name;
    if (!known) throw json::Error("unknown field \"" + key + "\" in a " + kind().name + " element");
  }
  Element e;
  for (const auto& f : decl_.fields) e.append(json::cp1251Field(v, f.name));
  return e;
}

}  // namespace quillon
