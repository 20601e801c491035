#pragma once
// The program's one window: fixed size, menu 128, the hidden toolbar and status bar, the start page.
#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

class QCoreApplication;
class QMenu;

namespace quillon::gui {

class EditorDialog;
class QtUi;
class StartPage;

class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow();
  ~MainWindow() override;

  QtUi& ui() { return *ui_; }
  StartPage* startPage() const { return page_; }

  // The database editor, modally; with a path it opens that file first.
  void openDatabaseEditor(const QString& path = {});
  // The editor of the file's type (by its name; a name of no known type goes to the database editor).
  void openFile(const QString& path);
  // Once the window is shown: the window of changes left unsaved by editors that ended without saving
  // (each restored in its editor if the user says so), then `path` opened, if any.
  void startUp(const QString& path);
  // That window over every journal nobody holds (a file opened later asks about its own in its editor);
  // the restores follow one after another. The files whose changes were restored.
  std::vector<std::string> offerRecovery();
  // "Файл" / "Открыть…" (Ctrl+O): a file of any of the editors' types, in the editor of its type.
  void chooseAndOpenFile();
  void editVersionFile();  // "Сервис" / "Создать файл версии"
  void showAbout();
  void showHelp();
  // Buttons 2 and 3 of the start page, modally.
  void openColourCodeEditor(const QString& path = {});
  void openPriceList(const QString& path = {});

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  std::unique_ptr<QtUi> ui_;
  void fitFrame();
  void fillRecentFiles();
  void openRecentFile(const QString& path);
  // Runs an editor modally at the size it last had, on `path` when one is given.
  void runEditor(EditorDialog& dialog, const QString& path);

  StartPage* page_;
  QMenu* fileMenu_;
  QAction* openAction_;
  QAction* openSeparator_;
  QAction* exitAction_;
  bool sized_ = false;
};

// Qt's own buttons and dialogs in Russian ("Отмена", "Да", "Нет").
void installRussianTranslation(QCoreApplication& app);
// The application font is a sans-serif one: where fontconfig's sans-serif falls on a monospaced font (a root
// with no desktop and only the Liberation fonts), the first proportional sans family the system has.
void useSansSerifFont();

}  // namespace quillon::gui
