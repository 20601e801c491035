#pragma once
// The frame of the three editor dialogs: every command goes to the editor, then every widget is set
// again from the editor's state, and every way of closing asks the editor first. The frame also keeps
// the open file's name and a "*" for unsaved changes in the title, the file in the recent files, opens
// dropped files, and gives the list its keys.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <optional>

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QFileSystemWatcher;
class QTimer;
class QMenu;
class QMenuBar;
class QPushButton;
class QUndoStack;
class QSettings;

namespace quillon {
class Document;
struct RecoveredJournal;
}

namespace quillon::gui {

class QtHistory;

class EditorDialog : public QDialog {
 public:
  EditorDialog(const QString& caption, QWidget* parent);
  ~EditorDialog() override;

  // Escape and the close box: the editor may ask about unsaved changes and keep the dialog open.
  void reject() override;

  // As if the file were chosen in the editor's open dialog.
  void openPath(const QString& path);
  // Opens the file once the dialog is on screen, so that its messages stand over it.
  void openOnShow(const QString& path) { pendingPath_ = path; }
  // Runs `action` once the dialog is on screen (a recovery, whose messages stand over it).
  void runOnShow(std::function<void()> action) { pendingAction_ = std::move(action); }
  // The changes of a journal left unsaved, made again onto `base` (see Document::restore).
  bool restore(const RecoveredJournal& j, const std::string& base, bool changedOnDisk);
  // "Сохранить как…", as its button does; `proposed`: the name the dialog offers.
  void saveAs(const std::string& proposed = {});
  // After a restore onto the copy kept with the journal: "Объединить…" of that copy (`base`), the file
  // on disk and the restored changes, where the editor merges.
  bool mergesRecovered() const;
  void mergeRecovered(const std::string& base);
  // The file the editor holds: the one last opened or saved; empty for none.
  const QString& filePath() const { return filePath_; }
  // A line along the dialog's foot until the next (empty: none).
  void showStatus(const QString& text);
  const QLabel* statusLine() const { return statusLine_; }

  // Where a dropped file of another editor's type goes (the main window opens the right editor).
  static void setFileOpener(std::function<void(const QString&)> opener);

 protected:
  // The editor's document, given once by the editor's dialog as it is made.
  void setDocument(Document& document) { document_ = &document; }
  Document& document() const { return *document_; }
  // After a command that may leave the editor something to settle in a window (a merge with the file on
  // disk, after a recovery).
  virtual void settle() {}
  // "Открыть": the file chosen in the open dialog; the list takes the keys when it has lines.
  void openChosen();
  void command(const std::function<void()>& run);
  // Button `id`, which runs `run` as a command and which Enter in a box never presses.
  QPushButton* commandButton(int id, const QString& text, std::function<void()> run);
  // "Закрыть" (control 1), and not a default button: Enter in a text box only ends the edit, so a stray
  // Enter never reaches the save question, whose default is "Да".
  QPushButton* closeButton();
  void tryClose();
  void setFilePath(const QString& path);
  // The title again, after the editor's modified state may have changed outside a command.
  void updateTitle();
  // Enter, F2 and a double click on a line of `list` edit it, Delete deletes it; Ctrl+S saves, or asks
  // for a name when there is none.
  void bindKeys(QAbstractItemView* list, std::function<void()> edit, std::function<void()> remove);
  // A header box: what the user types goes to the editor by `set` (Windows-1251), and into the recovery
  // journal when the box is left, not at every key.
  void bindHeaderBox(QLineEdit* box, std::function<void(std::string)> set);
  // The undo history the editor's document pushes to.
  QtHistory* history() const { return history_.get(); }
  // "Файл" over the dialog: open, save and save as, each the press of its button, with their keys
  // listed (Ctrl+S stays bindKeys' own, which saves or asks for a name), and "Закрыть". With no save
  // button, "Сохранить" is Ctrl+S's command.
  void addFileMenu(QPushButton* open, QPushButton* save, QPushButton* saveAs);
  // "Правка" with "Отменить: …" (Ctrl+Z) and "Повторить: …" (Ctrl+Y, Ctrl+Shift+Z) over the editor's
  // history; after either, the widgets are set again. Returns the menu, for the editor's own entries.
  QMenu* addEditMenu();

  // Sets every widget from the editor's state; the frame then sets the title.
  virtual void sync() = 0;

  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Set while sync() moves the widgets, so that their signals are not taken for the user's.
  bool syncing_ = false;

 private:
  // True when the editor opens files of this name (by its type).
  bool opens(const QString& path) const;
  void focusList(bool opened);
  Document* document_ = nullptr;
  QString caption_;
  QMenuBar* menuBar_ = nullptr;
  QString filePath_;
  QString pendingPath_;
  std::function<void()> pendingAction_;
  QAbstractItemView* list_ = nullptr;
  std::function<void()> edit_, remove_;
  std::unique_ptr<QtHistory> history_;  // made before the editor, which pushes to it
  // The open file watched for other programs' writes; the check waits for a burst of them to end.
  void watchFile();
  void checkDisk();
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer* diskCheck_ = nullptr;
  QString lastAsked_;  // the size and time of the file last offered for reloading
  QLabel* statusLine_ = nullptr;
  void placeStatusLine();
};

// The program's settings, in ~/.config/quillon/quillon.conf (where the platform keeps them).
std::unique_ptr<QSettings> programSettings();
// The four most recent files, newest first.
QStringList recentFiles();
void noteRecentFile(const QString& path);

}  // namespace quillon::gui
