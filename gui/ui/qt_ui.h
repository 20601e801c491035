#pragma once
// The Ui port with Qt: message boxes, Qt's own file dialogs, and modal dialogs built from dialog models.
#include <functional>
#include <map>

#include <QString>
#include <QStringList>

#include "core/ui/dialog_model.h"
#include "core/ui/ui.h"

class QWidget;

namespace quillon::gui {

class ModelDialog;

class QtUi final : public Ui {
 public:
  // `fallbackParent` owns the dialogs when no modal window is open (the main window).
  explicit QtUi(QWidget* fallbackParent = nullptr) : fallback_(fallbackParent) {}

  // A dedicated widget for a form id; every other form gets the generic form dialog.
  using Factory = std::function<ModelDialog*(DialogModel& model, QWidget* parent)>;
  void registerDialog(int formId, Factory factory) { factories_[formId] = std::move(factory); }

  Answer message(const std::string& caption, const std::string& text, Icon icon, Buttons buttons) override;
  std::optional<std::string> chooseOpenFile(const std::vector<Filter>& filters, const std::string& title = {}) override;
  std::optional<std::string> chooseSaveFile(const std::vector<Filter>& filters) override;
  bool runDialog(DialogModel& model) override;
  std::optional<std::vector<std::string>> chooseOpenFiles(const std::vector<Filter>& filters) override;
  std::optional<ChosenFile> chooseSaveFileOfType(const SaveRequest& request) override;
  bool setCurrentFolder(const std::string& folder) override;
  // In the status line of the editor the command runs in (or stands over).
  void status(const std::string& text) override;
  int choose(const std::string& caption, const std::string& text, Icon icon,
             const std::vector<std::string>& choices) override;

  // The window the dialogs and messages stand over: the one whose command runs (see CommandWindow), else
  // the modal window on top, else the fallback.
  QWidget* dialogParent() const;
  // While it lives, the dialogs and messages of the commands run belong to `window`: a modeless window
  // over an editor (the table) is where the user acted, not the editor behind it.
  class CommandWindow {
   public:
    explicit CommandWindow(QWidget* window);
    ~CommandWindow();
    CommandWindow(const CommandWindow&) = delete;
    CommandWindow& operator=(const CommandWindow&) = delete;

   private:
    QWidget* previous_;
  };
  // The file last chosen in a file dialog (UTF-8 path as a QString); empty before the first.
  static QString lastChosenFile();

 private:
  std::optional<std::string> chooseFile(const std::vector<Filter>& filters, bool save, const std::string& title = {});
  // `chosenFilter`, when given, receives the position of the filter the user left selected.
  std::optional<QStringList> chooseFiles(const SaveRequest& request, bool save, bool many, int* chosenFilter = nullptr,
                                         const std::string& title = {});

  QWidget* fallback_;
  std::map<int, Factory> factories_;
};

}  // namespace quillon::gui
