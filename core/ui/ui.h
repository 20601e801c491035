#pragma once
// The port through which the editors talk to the user. The GUI implements it with Qt; tests script it.
// Texts of the program (captions, messages, labels) are UTF-8; texts of records are Windows-1251.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillon {

struct FormDecl;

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
  std::optional<Rejection> validate() const { return validator_ ? validator_(*this) : std::nullopt; }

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
};

class Ui {
 public:
  enum class Icon { None, Information, Warning, Question, Stop };
  // YesNoDefaultNo: Enter answers No, for a question whose Yes loses data.
  enum class Buttons { Ok, YesNo, YesNoCancel, YesNoDefaultNo };
  enum class Answer { Ok, Yes, No, Cancel };
  struct Filter {
    std::string text;     // "Данные (*.dan)"
    std::string pattern;  // "*.dan"
  };

  virtual ~Ui() = default;
  virtual Answer message(const std::string& caption, const std::string& text, Icon icon, Buttons buttons) = 0;
  // Paths are UTF-8. Nothing when the user cancels.
  virtual std::optional<std::string> chooseOpenFile(const std::vector<Filter>& filters) = 0;
  // Asks before overwriting; adds no extension.
  virtual std::optional<std::string> chooseSaveFile(const std::vector<Filter>& filters) = 0;
  // Runs the dialog modally; true when it ended with OK (after the model's validator accepted it).
  virtual bool runDialog(DialogModel& model) = 0;
  // Several files picked at once (UTF-8 paths, in the dialog's order); nothing when cancelled.
  virtual std::optional<std::vector<std::string>> chooseOpenFiles(const std::vector<Filter>& filters) {
    auto one = chooseOpenFile(filters);
    if (!one) return std::nullopt;
    return std::vector<std::string>{std::move(*one)};
  }
  // Makes `folder` (UTF-8) the process's current folder; false when it cannot.
  virtual bool setCurrentFolder(const std::string& folder);
};

}  // namespace quillon
