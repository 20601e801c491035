#pragma once
// The port through which the editors talk to the user. The GUI implements it with Qt; tests script it.
// Texts of the program (captions, messages, labels) are UTF-8; texts of records are Windows-1251.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class DialogModel;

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
  // Paths are UTF-8. Nothing when the user cancels. `title` (UTF-8) says which file is asked for where
  // one command asks for several; empty: the dialog's own title.
  virtual std::optional<std::string> chooseOpenFile(const std::vector<Filter>& filters,
                                                    const std::string& title = {}) = 0;
  // Asks before overwriting; a name without the extension of the type chosen gets it.
  virtual std::optional<std::string> chooseSaveFile(const std::vector<Filter>& filters) = 0;
  // Runs the dialog modally; true when it ended with OK (after the model's validator accepted it).
  virtual bool runDialog(DialogModel& model) = 0;
  // Several files picked at once (UTF-8 paths, in the dialog's order); nothing when cancelled.
  virtual std::optional<std::vector<std::string>> chooseOpenFiles(const std::vector<Filter>& filters) {
    auto one = chooseOpenFile(filters);
    if (!one) return std::nullopt;
    return std::vector<std::string>{std::move(*one)};
  }
  // A save dialog that also tells which of `filters` the user chose (its position): the choice of a
  // file's variant, as "CSV для Excel" beside plain CSV. It proposes `name` (UTF-8) in the folder last
  // used for that type, or where a whole path puts it, and a name without the chosen type's extension
  // gets it. It asks
  // before overwriting a file, except one `callerAsks` claims: the caller asks about that one itself,
  // naming what the file is.
  struct ChosenFile {
    std::string path;
    int filter = 0;
  };
  struct SaveRequest {
    std::vector<Filter> filters;
    std::string name;
    std::function<bool(const std::string& path)> callerAsks;
  };
  virtual std::optional<ChosenFile> chooseSaveFileOfType(const SaveRequest& request) {
    auto path = chooseSaveFile(request.filters);
    if (!path) return std::nullopt;
    return ChosenFile{std::move(*path), 0};
  }
  // A question answered by one of `choices`, the texts of its buttons (UTF-8), the first the default;
  // returns the position of the one pressed. Escape or the close box answer the last, which must be the
  // answer that changes nothing.
  virtual int choose(const std::string& caption, const std::string& text, Icon icon,
                     const std::vector<std::string>& choices) {
    (void)caption, (void)text, (void)icon;
    return static_cast<int>(choices.size()) - 1;
  }
  // Makes `folder` (UTF-8) the process's current folder; false when it cannot.
  virtual bool setCurrentFolder(const std::string& folder);
  // A line the window of the command shows until the next one (UTF-8; empty: none), for what the user
  // should know but need not answer.
  virtual void status(const std::string& text) { (void)text; }
};

}  // namespace quillon
