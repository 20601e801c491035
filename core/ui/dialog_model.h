#pragma once
// The state of one input dialog, without its widgets.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillon {

struct ControlDecl;
struct FormDecl;

// A combo whose field holds a code: its table's, or one of its own items (a unit). Such a box takes only
// its list's texts (and the table's codes).
bool holdsCode(const ControlDecl& c);

// One text or integer per control, filled before the dialog opens and read back on OK.
class DialogModel {
 public:
  explicit DialogModel(const FormDecl& form) : form_(&form) {}
  const FormDecl& form() const { return *form_; }
  // The window title: the form's caption unless the opener set another (UTF-8).
  const std::string& caption() const;
  void setCaption(std::string caption) { caption_ = std::move(caption); }

  const std::string& text(int control) const;  // Windows-1251
  void setText(int control, std::string value) { texts_[control] = std::move(value); }
  int32_t integer(int control) const;
  void setInteger(int control, int32_t value) { ints_[control] = value; }

  // A list box: its rows (each row the values of one item, Windows-1251) and the selected row (-1: none).
  using Row = std::vector<std::string>;
  const std::vector<Row>& rows(int control) const;
  std::vector<Row>& rows(int control) { return lists_[control].rows; }
  int selectedRow(int control) const;
  void setSelectedRow(int control, int row) { lists_[control].selected = row; }
  // A row's integer value, kept in the row as decimal text; 0 for anything else.
  static int32_t cellInteger(const std::string& cell);
  // The lines the list box shows: by the opener's formatter, else by the declaration's.
  std::vector<std::string> lines(int control) const;
  // For lines that depend on more than the rows (the dialog's mode, a code it was opened for).
  using LineFormatter = std::function<std::vector<std::string>(const DialogModel&, const std::vector<Row>&)>;
  void setLineFormatter(int control, LineFormatter f) { formatters_[control] = std::move(f); }

  // The box that opens focused with its whole text selected, so that typing replaces it (0: the form's
  // first box, as it comes).
  int selectedOnOpen() const { return selectedOnOpen_; }
  void setSelectedOnOpen(int control) { selectedOnOpen_ = control; }

  // Controls are enabled unless the opener or an action disables them.
  bool enabled(int control) const { return disabled_.count(control) == 0; }
  void setEnabled(int control, bool on) {
    if (on) disabled_.erase(control);
    else disabled_.insert(control);
  }

  // The working copies a rich dialog keeps for the sub-dialogs it opens, one per form id; created
  // empty on first use (the reference lasts until the next call). Copied with the model, so that
  // "Отмена" drops their changes too.
  DialogModel& child(const FormDecl& form);
  const DialogModel* findChild(int formId) const;

  // A push button of the dialog acting on the model (voltage button, picture chooser, ...).
  using Action = std::function<void(DialogModel&)>;
  void setAction(int control, Action action) { actions_[control] = std::move(action); }
  bool hasAction(int control) const { return actions_.count(control) != 0; }
  void trigger(int control);

  // Checked when OK is pressed: a message and the control to focus, or nothing to accept.
  struct Rejection {
    std::string message;
    int focusControl;
  };
  using Validator = std::function<std::optional<Rejection>(const DialogModel&)>;
  void setValidator(Validator v) { validator_ = std::move(v); }
  // A refused choice (below) first, then the opener's check.
  std::optional<Rejection> validate() const;
  // A combo whose field holds a code (its table's, or one of its own items) takes only its list's texts,
  // the table's codes, no text, or what it showed when the dialog opened: a stored value no list has
  // stays as it was. The opener calls this once the dialog is filled.
  void holdChoices();

 private:
  struct ListBox {
    std::vector<Row> rows;
    int selected = -1;
  };
  const FormDecl* form_;
  std::string caption_;
  std::map<int, std::string> texts_;
  std::map<int, ListBox> lists_;
  std::set<int> disabled_;
  std::vector<DialogModel> children_;
  std::map<int, int32_t> ints_;
  std::map<int, Action> actions_;
  std::map<int, LineFormatter> formatters_;
  Validator validator_;
  int selectedOnOpen_ = 0;
  std::map<int, std::string> held_;  // what the coded combos showed on opening
};

}  // namespace quillon
