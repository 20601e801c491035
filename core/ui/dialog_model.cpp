/*
 * Answers a dialog's questions from maps keyed by control id. The const getters insert nothing: an
 * id never set reads as empty text, 0, no rows or row -1. lines() turns the rows into what the
 * list shows, and child() nests a further model per form id inside this one.
 */
#include "ui/dialog_model.h"

#include <charconv>
#include <filesystem>

#include "ui/form.h"
#include "ui/ui.h"

namespace quillon {

const std::string& DialogModel::text(int control) const {
  // Returned by reference, so the fallback has to outlive the call.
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
  // On failure from_chars leaves v alone, so "", "abc" and a number beyond int32_t all give 0.
  // Parsing stops at the first character that is no digit: "12x" gives 12.
  std::from_chars(cell.data(), cell.data() + cell.size(), v);
  return v;
}

std::vector<std::string> DialogModel::lines(int control) const {
  const auto& r = rows(control);
  if (const auto f = formatters_.find(control); f != formatters_.end()) return f->second(*this, r);
  for (const auto& c : form_->controls)
    if (c.id == control && c.type == ControlDecl::Type::List && c.lines) return c.lines(r);
  std::vector<std::string> out;
  // An empty row still gives a line, so line numbers match row numbers.
  for (const auto& row : r) out.push_back(row.empty() ? std::string() : row.front());
  return out;
}

DialogModel& DialogModel::child(const FormDecl& form) {
  for (auto& c : children_)
    if (c.form().id == form.id) return c;
  // The child stores the form's address, so `form` must outlive the model.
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
