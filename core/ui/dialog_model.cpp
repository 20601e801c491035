/*
 * Keeps a dialog's values by control id and checks them before OK is accepted. The opener fills
 * the model and then calls holdChoices, which snapshots the coded combos; validate compares them
 * with that snapshot, then with their lists, and last runs the opener's validator. The const
 * getters answer for a control that was never set with an empty or default value and add no entry.
 */
#include "core/ui/dialog_model.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "core/archive/codec.h"
#include "core/ui/code_table.h"
#include "core/ui/form.h"
#include "core/ui/ui.h"

namespace quillon {

bool holdsCode(const ControlDecl& c) {
  using T = ControlDecl::Type;
  if (!c.field || (c.type != T::Combo && c.type != T::ColumnCombo)) return false;
  // A table decides alone: the items count only for a combo without one.
  return c.table ? !c.codeOnConfirm : !c.items.empty();
}

void DialogModel::holdChoices() {
  held_.clear();
  for (const ControlDecl& c : form().controls)
    if (holdsCode(c)) held_[c.id] = text(c.id);
}

std::optional<DialogModel::Rejection> DialogModel::validate() const {
  for (const ControlDecl& c : form().controls) {
    if (!holdsCode(c)) continue;
    const std::string& v = text(c.id);
    if (v.empty()) continue;
    // A box unchanged since holdChoices passes even with an unlisted value; if holdChoices was not
    // called, no value gets this pass.
    if (const auto h = held_.find(c.id); h != held_.end() && h->second == v) continue;
    // The declaration's own items win over the table's texts, both for the check and for the list
    // in the message.
    const std::vector<std::string> items = c.items.empty() && c.table ? tableItems(*c.table) : c.items;
    bool known = std::any_of(items.begin(), items.end(), [&](const std::string& i) { return utf8ToCp1251Lossy(i) == v; });
    // A stored code passes too: with the standard table both "R" and "Отечественные" are accepted.
    if (c.table)
      for (const CodeRow& r : *c.table) known = known || v == r.code;
    if (known) continue;
    return Rejection{notAmongItems(v, c.label, items), c.id};
  }
  return validator_ ? validator_(*this) : std::nullopt;
}

const std::string& DialogModel::text(int control) const {
  static const std::string kEmpty;
  const auto it = texts_.find(control);
  return it == texts_.end() ? kEmpty : it->second;
}

int32_t DialogModel::integer(int control) const {
  const auto it = ints_.find(control);
  return it == ints_.end() ? 0 : it->second;
}

const std::string& DialogModel::caption() const { return caption_.empty() ? form_->caption : caption_; }

const std::vector<DialogModel::Row>& DialogModel::rows(int control) const {
  static const std::vector<Row> kNone;
  const auto it = lists_.find(control);
  return it == lists_.end() ? kNone : it->second.rows;
}

int DialogModel::selectedRow(int control) const {
  const auto it = lists_.find(control);
  return it == lists_.end() ? -1 : it->second.selected;
}

int32_t DialogModel::cellInteger(const std::string& cell) {
  int32_t v = 0;
  // On text that is not a number or does not fit, from_chars leaves v alone, hence 0.
  std::from_chars(cell.data(), cell.data() + cell.size(), v);
  return v;
}

std::vector<std::string> DialogModel::lines(int control) const {
  const auto& r = rows(control);
  if (const auto f = formatters_.find(control); f != formatters_.end()) return f->second(*this, r);
  for (const auto& c : form_->controls)
    if (c.id == control && c.type == ControlDecl::Type::List && c.lines) return c.lines(r);
  std::vector<std::string> out;
  for (const auto& row : r) out.push_back(row.empty() ? std::string() : row.front());
  return out;
}

DialogModel& DialogModel::child(const FormDecl& form) {
  for (auto& c : children_)
    if (c.form().id == form.id) return c;
  // Growing the vector may move the children already there, so earlier references and findChild
  // pointers must not be kept across this call.
  return children_.emplace_back(form);
}

const DialogModel* DialogModel::findChild(int formId) const {
  for (const auto& c : children_)
    if (c.form().id == formId) return &c;
  return nullptr;
}

void DialogModel::trigger(int control) {
  const auto it = actions_.find(control);
  if (it != actions_.end()) it->second(*this);
}

bool Ui::setCurrentFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::path(folder), ec);  // paths are UTF-8 bytes here
  return !ec;
}

}  // namespace quillon
