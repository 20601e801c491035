#pragma once
// A scripted Ui: records every message and answers from queues the test fills.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/form.h"
#include "core/ui/dialog_model.h"
#include "core/ui/ui.h"

namespace quillon::test {

class FakeUi : public Ui {
 public:
  struct Shown {
    std::string caption, text;
    Icon icon;
    Buttons buttons;
    std::vector<std::string> choices = {};  // the buttons of a `choose` question
  };
  std::vector<Shown> messages;
  std::deque<Answer> answers;  // for Yes/No questions; Ok boxes need none
  std::deque<std::optional<std::string>> openChoices, saveChoices;
  // Each dialog run pops one script: it edits the model and says whether OK was pressed.
  std::deque<std::function<bool(DialogModel&)>> dialogs;
  std::vector<int> dialogIds;

  Answer message(const std::string& caption, const std::string& text, Icon icon, Buttons buttons) override {
    messages.push_back({caption, text, icon, buttons});
    if (buttons == Buttons::Ok) return Answer::Ok;
    if (answers.empty()) throw std::logic_error("unexpected question: " + text);
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<std::string> openTitles;  // each open dialog's title, as asked
  std::optional<std::string> chooseOpenFile(const std::vector<Filter>&, const std::string& title = {}) override {
    openTitles.push_back(title);
    return pop(openChoices);
  }
  std::optional<std::string> chooseSaveFile(const std::vector<Filter>&) override { return pop(saveChoices); }
  int saveFilter = 0;  // the filter the next save dialogs leave chosen
  std::vector<SaveRequest> saveRequests;  // what each typed save dialog was asked to propose
  std::optional<ChosenFile> chooseSaveFileOfType(const SaveRequest& r) override {
    saveRequests.push_back(r);
    auto path = chooseSaveFile(r.filters);
    if (!path) return std::nullopt;
    return ChosenFile{*path, saveFilter};
  }
  bool runDialog(DialogModel& m) override {
    dialogIds.push_back(m.form().id);
    if (dialogs.empty()) throw std::logic_error("unexpected dialog " + std::to_string(m.form().id));
    auto script = std::move(dialogs.front());
    dialogs.pop_front();
    // OK is only accepted once the model's own check passes, as the real dialog does.
    for (;;) {
      if (!script(m)) return false;
      const auto rejection = m.validate();
      if (!rejection) return true;
      messages.push_back({"Quillon", rejection->message, Icon::Warning, Buttons::Ok});
      if (dialogs.empty()) return false;
      script = std::move(dialogs.front());
      dialogs.pop_front();
    }
  }

  // Multi-select open dialogs, and the folders made current.
  std::deque<std::optional<std::vector<std::string>>> openManyChoices;
  std::vector<std::string> currentFolders;
  std::optional<std::vector<std::string>> chooseOpenFiles(const std::vector<Filter>&) override {
    if (openManyChoices.empty()) throw std::logic_error("unexpected multi-select file dialog");
    auto v = openManyChoices.front();
    openManyChoices.pop_front();
    return v;
  }
  bool setCurrentFolder(const std::string& folder) override {
    currentFolders.push_back(folder);
    return true;
  }

  // The status lines shown, in order.
  std::vector<std::string> statuses;
  void status(const std::string& text) override { statuses.push_back(text); }
  // Answers to `choose` questions: the position of the button pressed.
  std::deque<int> picks;
  int choose(const std::string& caption, const std::string& text, Icon icon,
             const std::vector<std::string>& choices) override {
    messages.push_back({caption, text, icon, Buttons::Ok, choices});
    if (picks.empty()) throw std::logic_error("unexpected question: " + text);
    const int pick = picks.front();
    picks.pop_front();
    return pick;
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
  }

 private:
  static std::optional<std::string> pop(std::deque<std::optional<std::string>>& q) {
    if (q.empty()) throw std::logic_error("unexpected file dialog");
    auto v = q.front();
    q.pop_front();
    return v;
  }
};

}  // namespace quillon::test
