#pragma once
// The port through which the editors talk to the user. The GUI implements it with Qt; tests script it.
// Texts of the program (captions, messages, labels) are UTF-8; texts of records are Windows-1251.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

struct FormDecl;

// One text or integer per control, filled before the dialog opens and read back on OK.
class DialogModel {
 public:
  explicit DialogModel(const FormDecl& form) : form_(&form) {}
  const FormDecl& form() const { return *form_; }

  const std::string& text(int control) const;  // Windows-1251
  void setText(int control, std::string value) { texts_[control] = std::move(value); }
  int32_t integer(int control) const;
  void setInteger(int control, int32_t value) { ints_[control] = value; }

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
  const FormDecl* form_;
  std::map<int, std::string> texts_;
  std::map<int, int32_t> ints_;
  std::map<int, Action> actions_;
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
