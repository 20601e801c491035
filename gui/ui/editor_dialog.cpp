/*
 * Gives an editor's dialog its common behaviour: commands, closing, menus, list keys, the caption,
 * a status line, dropped files and the watch on the open file. Work on the document goes through
 * command(), which then has sync() and updateTitle() show the new state; the header boxes write
 * straight to the document and refresh only the caption. setFilePath() feeds the caption, the
 * watch and the recent list. addFileMenu() belongs before addEditMenu(), which extends the bar it
 * finds, and both need the dialog's layout in place. The functions at the end keep the settings
 * file and the recent list.
 */
#include "gui/ui/editor_dialog.h"

#include <QMenu>
#include <QMenuBar>
#include "gui/ui/mnemonics.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>
#include <new>
#include <stdexcept>
#include <tuple>

#include "core/archive/file_stamp.h"
#include "core/document/document.h"
#include "gui/ui/file_types.h"
#include "core/session/recent_files.h"
#include "gui/ui/dialog_conduct.h"
#include "core/ui/file_guard.h"
#include "gui/ui/help.h"
#include "gui/ui/undo_history.h"
#include "gui/ui/widget_helpers.h"
#include "gui/ui/mnemonics.h"

namespace quillon::gui {
namespace {

// One opener shared by the dialogs, empty until setFileOpener() is called; dropEvent() tests for
// that before using it.
std::function<void(const QString&)>& fileOpener() {
  static std::function<void(const QString&)> opener;
  return opener;
}

// Only the first URL of a drag counts, and an empty string stands for "no local file". Drag and
// drop both ask here, so a drag is accepted on the same terms as the drop that ends it.
QString droppedFile(const QMimeData* mime) {
  const auto urls = mime->urls();
  return urls.isEmpty() || !urls.first().isLocalFile() ? QString() : urls.first().toLocalFile();
}

}  // namespace

EditorDialog::EditorDialog(const QString& caption, QWidget* parent)
    : QDialog(parent), caption_(caption), history_(std::make_unique<QtHistory>(this)) {
  setWindowTitle(caption);
  setAcceptDrops(true);
  adoptDialogConduct(this);
}

void EditorDialog::openPath(const QString& path) {
  command([this, &path] { focusList(document().openPath(path.toStdString())); });
  // A recovery on the open may have left something to settle.
  settle();
}

void EditorDialog::openChosen() { focusList(document().open()); }

// Focus stays where it was when the open failed, when bindKeys() has set no list, or when the list
// has no rows.
void EditorDialog::focusList(bool opened) {
  if (opened && list_ && list_->model() && list_->model()->rowCount() > 0) list_->setFocus();
}

// `ok` starts false, so a restore cut short by lack of memory, which command() reports and
// swallows, comes back as a failure.
bool EditorDialog::restore(const RecoveredJournal& j, const std::string& base, bool changedOnDisk) {
  bool ok = false;
  command([&] { ok = document().restore(j, base, changedOnDisk); });
  return ok;
}

void EditorDialog::saveAs(const std::string& proposed) {
  command([this, &proposed] { document().saveAs(proposed); });
}

bool EditorDialog::mergesRecovered() const { return document().mergesRecovered(); }

void EditorDialog::mergeRecovered(const std::string& base) {
  command([this, &base] { document().mergeRecovered(base); });
  settle();
}

// Compares addresses, not contents: the path fits only if its type is the very object the document
// names as its own.
bool EditorDialog::opens(const QString& path) const { return &editorTypeOf(path) == &document().type(); }

EditorDialog::~EditorDialog() = default;

void EditorDialog::setFileOpener(std::function<void(const QString&)> opener) { fileOpener() = std::move(opener); }

void EditorDialog::command(const std::function<void()>& run) {
  // The editor's commands that read from outside say for themselves when memory runs out; any other
  // still ends here rather than the program, with what it has not yet changed left as it was.
  try {
    run();
  } catch (const std::exception& e) {
    // A string or vector asked to grow past its largest size throws length_error, not bad_alloc,
    // so both count as memory running out. Anything else goes on to the caller, and then neither
    // sync() nor updateTitle() runs.
    if (!dynamic_cast<const std::bad_alloc*>(&e) && !dynamic_cast<const std::length_error*>(&e)) throw;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Предупреждение"),
                    QStringLiteral("Не хватает памяти: команда не выполнена."), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("noMemoryMessage"));
    box.exec();
  }
  // Reached after a memory failure too, so that the widgets show what the document holds and not
  // what the command was meant to do.
  sync();
  updateTitle();
}

QPushButton* EditorDialog::commandButton(int id, const QString& text, std::function<void()> run) {
  QPushButton* b = editorButton(id, text);
  connect(b, &QPushButton::clicked, this, [this, run = std::move(run)] { command(run); });
  return b;
}

// The button has no parent yet: the caller must put it in a layout, which gives it one. It is
// wired to tryClose() and not through command(), as a dialog that closes needs no sync().
QPushButton* EditorDialog::closeButton() {
  auto* close = new QPushButton(QStringLiteral("Закрыть"));
  close->setObjectName(QStringLiteral("c1"));
  close->setAutoDefault(false);  // else the dialog would make it the default once shown
  connect(close, &QPushButton::clicked, this, &EditorDialog::tryClose);
  return close;
}

void EditorDialog::tryClose() {
  if (document().requestClose())
    QDialog::done(QDialog::Accepted);
  else
    command([] {});
}

// Escape and the window frame's close button arrive here, so they ask the document just as
// tryClose() does; only the dialog's result differs. The empty command after a refusal is there
// for its sync() and updateTitle(), which show the document as requestClose() left it.
void EditorDialog::reject() {
  if (document().requestClose())
    QDialog::reject();
  else
    command([] {});
}

// Setting the same path again leaves the watch, lastAsked_ and the recent list untouched. An empty
// path ends the watch and is not noted as recent.
void EditorDialog::setFilePath(const QString& path) {
  if (path == filePath_) return;
  filePath_ = path;
  updateTitle();
  watchFile();
  if (!path.isEmpty()) noteRecentFile(path);
}

void EditorDialog::watchFile() {
  if (!watcher_) {
    watcher_ = new QFileSystemWatcher(this);
    diskCheck_ = new QTimer(this);
    diskCheck_->setSingleShot(true);
    // Each change restarts the wait, so a burst gives one check: changes at 0, 100 and 250 ms are
    // looked at once, at 550 ms.
    diskCheck_->setInterval(300);
    connect(watcher_, &QFileSystemWatcher::fileChanged, diskCheck_, qOverload<>(&QTimer::start));
    connect(diskCheck_, &QTimer::timeout, this, &EditorDialog::checkDisk);
  }
  if (const QStringList old = watcher_->files(); !old.isEmpty()) watcher_->removePaths(old);
  // The note holds only a size and a time, no name, so it must not outlive the path it was taken
  // for.
  lastAsked_.clear();
  if (!filePath_.isEmpty()) watcher_->addPath(filePath_);
}

void EditorDialog::checkDisk() {
  if (filePath_.isEmpty()) return;
  // A save, ours or another program's, renames a new file over the old one, and the watch went with it.
  if (!watcher_->files().contains(filePath_) && QFileInfo::exists(filePath_)) watcher_->addPath(filePath_);
  // Our own saves are what the stamp says; with unsaved changes, Save asks about the file instead.
  const auto& stamp = document().diskStamp();
  if (!stamp || document().modified() || !changedOnDisk(filePath_.toStdString(), *stamp)) return;
  // Not over a window of the editor's own (an element's dialog): asked once it closes.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
    // Waits another 300 ms and checks from the start, over and over until that window has closed.
    diskCheck_->start();
    return;
  }
  const QFileInfo file(filePath_);
  // The state of the file as "size:time", for instance "1200:5000". After a No the same state is
  // not asked about again; another write changes the text and brings the question back.
  const QString seen =
      QString::number(file.size()) + QLatin1Char(':') + QString::number(file.lastModified().toMSecsSinceEpoch());
  if (seen == lastAsked_) return;
  lastAsked_ = seen;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quillon"),
                  QStringLiteral("Файл «%1» изменён другой программой. Загрузить его заново?").arg(filePath_),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("reloadQuestion"));
  box.setTextFormat(Qt::PlainText);
  box.setEscapeButton(QMessageBox::No);
  // The box runs the event loop, so the document is asked again whether it has changes before a
  // reload replaces it.
  if (box.exec() == QMessageBox::Yes && !document().modified()) openPath(filePath_);
}

// With the caption "Прайс лист" and the path "/tmp/a.dat", a read-only document with changes gives
// "Прайс лист - a.dat [только чтение] *". Without a path the name drops out and the marks still
// follow.
void EditorDialog::updateTitle() {
  QString title = caption_;
  if (!filePath_.isEmpty()) title += QStringLiteral(" - ") + QFileInfo(filePath_).fileName();
  if (document().readOnly()) title += QStringLiteral(" [только чтение]");
  if (document().modified()) title += QStringLiteral(" *");
  if (title != windowTitle()) setWindowTitle(title);
}

// `edit` and `remove` must both hold a function: they are run untested, and an empty one throws an
// exception that command() passes on. A second call replaces list_, after which eventFilter() no
// longer answers for the first list.
void EditorDialog::bindKeys(QAbstractItemView* list, std::function<void()> edit, std::function<void()> remove) {
  list_ = list;
  edit_ = std::move(edit);
  remove_ = std::move(remove);
  list->installEventFilter(this);
  connect(list, &QAbstractItemView::doubleClicked, this, [this] { command(edit_); });
  auto* saveKey = new QShortcut(QKeySequence::Save, this);
  connect(saveKey, &QShortcut::activated, this, [this] { command([this] { document().save(); }); });
}

// textEdited comes from typing and not from setText(), so sync() can fill the box without writing
// back to the document. The keystrokes skip command(), whose sync() would set the box again under
// the cursor.
void EditorDialog::bindHeaderBox(QLineEdit* box, std::function<void(std::string)> set) {
  connect(box, &QLineEdit::textEdited, this, [this, set = std::move(set)](const QString& t) {
    set(toCp1251(t));
    updateTitle();
  });
  connect(box, &QLineEdit::editingFinished, this, [this] { document().flushHeader(); });
}

void EditorDialog::addFileMenu(QPushButton* open, QPushButton* save, QPushButton* saveAs) {
  auto* bar = menuBar_ = new QMenuBar(this);
  QMenu* file = bar->addMenu(QStringLiteral("Файл"));
  const auto entry = [file](QPushButton* button, const QString& text, const QKeySequence& keys, bool ownKeys) {
    if (!button) return;
    // Without `ownKeys` the keys are only shown beside the text. Ctrl+S already belongs to the
    // shortcut made in bindKeys(), and with two owners in one window Qt finds the key ambiguous
    // and triggers neither.
    QAction* a = file->addAction(ownKeys ? text : text + '\t' + keys.toString(QKeySequence::NativeText));
    if (ownKeys) a->setShortcut(keys);
    // A shortcut works without the menu opening, so the state set by aboutToShow may be old: the
    // button is asked again.
    connect(a, &QAction::triggered, button, [button] {
      if (button->isEnabled()) button->click();
    });
    connect(file, &QMenu::aboutToShow, a, [a, button] { a->setEnabled(button->isEnabled()); });
  };
  entry(open, QStringLiteral("Открыть…"), QKeySequence::Open, true);
  if (save) {
    entry(save, QStringLiteral("Сохранить"), QKeySequence::Save, false);
  } else {
    const QKeySequence keys(QKeySequence::Save);
    file->addAction(QStringLiteral("Сохранить\t") + keys.toString(QKeySequence::NativeText), this, [this] {
      command([this] { document().save(); });
    });
  }
  entry(saveAs, QStringLiteral("Сохранить как…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), true);
  file->addSeparator();
  file->addAction(QStringLiteral("Закрыть"), this, [this] { tryClose(); });
  giveMnemonics(bar);
  layout()->setMenuBar(bar);
}

QMenu* EditorDialog::addEditMenu() {
  QUndoStack* stack = history_->stack();
  if (!menuBar_) {
    menuBar_ = new QMenuBar(this);
    layout()->setMenuBar(menuBar_);
  }
  QMenu* edit = menuBar_->addMenu(QStringLiteral("Правка"));
  const auto entry = [this, edit](const QString& verb, const QList<QKeySequence>& keys, bool can,
                                  const QString& text, std::function<void()> run) {
    QAction* a = edit->addAction(verb);
    a->setShortcuts(keys);
    // An '&' in a menu text marks the Alt letter, so one in a name is doubled: "A&B" becomes
    // "Отменить: A&&B".
    a->setShortcutContext(Qt::WindowShortcut);
    // The verb keeps the letter given to it below; an '&' in an element's name is shown as itself.
    const auto setText = [a](const QString& t) {
      const QString verb = a->property("verb").toString();
      a->setText(t.isEmpty() ? verb : verb + QStringLiteral(": ") + QString(t).replace('&', QStringLiteral("&&")));
    };
    a->setProperty("verb", verb);
    setText(text);
    a->setEnabled(can);
    connect(a, &QAction::triggered, this, [this, run] { command(run); });
    return std::make_tuple(a, setText);
  };
  auto [undo, undoText] = entry(QStringLiteral("Отменить"), {QKeySequence::Undo}, stack->canUndo(),
                                stack->undoText(), [stack] { stack->undo(); });
  // Both keys are spelled out because the platform's standard Redo may offer only one of them.
  auto [redo, redoText] = entry(QStringLiteral("Повторить"),
                                {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                                stack->canRedo(), stack->redoText(), [stack] { stack->redo(); });
  connect(stack, &QUndoStack::undoTextChanged, undo, undoText);
  connect(stack, &QUndoStack::redoTextChanged, redo, redoText);
  connect(stack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
  connect(stack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
  // The texts go back to the bare verbs while letters are given out, so that no letter is taken
  // from an element's name. The verb with its '&' is then stored as the property, and the last two
  // calls put the names back after it.
  for (QAction* a : {undo, redo}) a->setText(a->property("verb").toString());
  addHelpMenu(menuBar_, this);
  giveMnemonics(menuBar_);
  for (QAction* a : {undo, redo}) a->setProperty("verb", a->text());
  undoText(stack->undoText());
  redoText(stack->redoText());
  return edit;
}

// The keypad's Enter carries a modifier of its own, hence the mask. True keeps a handled key from
// the view; other keys, and those with Ctrl, Shift or Alt, go on to it. The application's filter
// in dialog_conduct.cpp sees Enter first and lets it through when the list has the focus.
bool EditorDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* k = static_cast<QKeyEvent*>(event);
  if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
      command(edit_);
      return true;
    case Qt::Key_Delete:
      command(remove_);
      return true;
    default:
      return false;
  }
}

void EditorDialog::showStatus(const QString& text) {
  if (!statusLine_) {
    // Below the editor's own layout, in a foot its margin leaves free, so that no editor's layout changes.
    statusLine_ = new QLabel(this);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setAccessibleName(QStringLiteral("Строка состояния"));
    statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  // Read before the text changes: the margin moves only when the line appears or goes, not when
  // one text replaces another. With a hint of 16 and a bottom margin of 9, showing gives 9 + 20 =
  // 29 and clearing gives 9 again.
  const bool wasShown = !statusLine_->text().isEmpty();
  statusLine_->setText(text);
  statusLine_->setToolTip(text);
  statusLine_->setVisible(!text.isEmpty());
  if (QLayout* l = layout(); l && wasShown != !text.isEmpty()) {
    QMargins m = l->contentsMargins();
    const int foot = statusLine_->sizeHint().height() + 4;
    m.setBottom(m.bottom() + (text.isEmpty() ? -foot : foot));
    l->setContentsMargins(m);
  }
  placeStatusLine();
}

void EditorDialog::placeStatusLine() {
  // isHidden() and not !isVisible(): before the dialog itself is shown the line is not visible,
  // yet it must already be placed.
  if (!statusLine_ || statusLine_->isHidden()) return;
  const int h = statusLine_->sizeHint().height();
  const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
  // The line lies outside the layout, so resizeEvent() has to place it anew. In a dialog 400 high
  // with a line of 16 it starts at 380, leaving 4 free below.
  statusLine_->setGeometry(m.left(), height() - h - 4, std::max(0, width() - m.left() - m.right()), h);
}

void EditorDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  placeStatusLine();
}

void EditorDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Queued so that the window is up before the action runs; the exchange empties the member, so
  // that showing the dialog again does not repeat it.
  if (pendingAction_) QTimer::singleShot(0, this, std::exchange(pendingAction_, nullptr));
  if (pendingPath_.isEmpty()) return;
  QTimer::singleShot(0, this, [this, path = pendingPath_] { openPath(path); });
  pendingPath_.clear();
}

void EditorDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void EditorDialog::dropEvent(QDropEvent* event) {
  const QString path = droppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // Let the drop finish before a message or another modal editor runs.
  QTimer::singleShot(0, this, [this, path] {
    // With no opener set, this editor tries the file itself, whatever its type.
    if (opens(path) || !fileOpener())
      openPath(path);
    else
      fileOpener()(path);
  });
}

std::unique_ptr<QSettings> programSettings() {
  // ~/.config/quillon/quillon.conf. Earlier versions kept the settings in a folder named by the wizard that
  // made their project: that file moves here the first time, and is never read again.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString oldFolder = config + QStringLiteral("/Local AppWizard-Generated Applications");
  const QString oldFile = oldFolder + QStringLiteral("/Quillon.conf");
  const QString file = config + QStringLiteral("/quillon/quillon.conf");
  // Must come before QSettings is made, which would otherwise start without the old values. A new
  // file already there is never overwritten, and mkpath() goes first because a rename does not
  // create the folder it needs.
  if (QFileInfo::exists(oldFile) && !QFileInfo::exists(file) && QDir().mkpath(QFileInfo(file).path())) {
    if (QFile::rename(oldFile, file) || (QFile::copy(oldFile, file) && QFile::remove(oldFile)))
      QDir().rmdir(oldFolder);  // only if nothing else is left in it
  }
  return std::make_unique<QSettings>(QStringLiteral("quillon"), QStringLiteral("quillon"));
}

QStringList recentFiles() {
  std::vector<std::string> stored;
  for (const QString& f : programSettings()->value(QStringLiteral("Recent File List")).toStringList())
    stored.push_back(f.toStdString());
  QStringList files;
  for (const std::string& f : recentList(std::move(stored))) files << QString::fromStdString(f);
  return files;
}

void noteRecentFile(const QString& path) {
  std::vector<std::string> stored;
  for (const QString& f : recentFiles()) stored.push_back(f.toStdString());
  QStringList files;
  // Stored as an absolute path, so that the entry still leads to the file when the program is next
  // started from another folder.
  for (const std::string& f : recentListWith(stored, QFileInfo(path).absoluteFilePath().toStdString()))
    files << QString::fromStdString(f);
  programSettings()->setValue(QStringLiteral("Recent File List"), files);
}

}  // namespace quillon::gui
