/*
 * Carries out a command's requests to the user through Qt: messages, choices, file dialogs and
 * model forms run modally, and their outcome goes back in the Ui's own values. Each stands over
 * the window dialogParent picks from the command window, the active modal window and the fallback.
 * Requests to open and to save both end in chooseFiles, which turns the filters into Qt's form,
 * finds a starting folder and name, and remembers the choice. The command window and the last
 * chosen path are function statics, shared by all QtUi objects.
 */
#include "gui/ui/qt_ui.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <algorithm>
#include <memory>

#include "gui/ui/editor_dialog.h"
#include "gui/ui/file_types.h"
#include "core/ui/form.h"
#include "gui/ui/form_dialog.h"
#include "gui/ui/mnemonics.h"
#include "gui/ui/two_column_dialog.h"

namespace quillon::gui {
namespace {

// Core keeps the exact "\r" line ends of the messages; Qt breaks lines on "\n".
QString displayText(const std::string& utf8) {
  QString s = QString::fromStdString(utf8);
  // The pairs go first: were a lone "\r" replaced before them, "a\r\nb" would show an empty line
  // between a and b.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s.trimmed();
}

// A text that already has a parenthesis keeps its own pattern; otherwise the pattern is added, so
// "Tables" with "*.dan" becomes "Tables (*.dan)".
QString qtFilter(const Ui::Filter& f) {
  QString text = QString::fromStdString(f.text);
  // Qt reads the pattern from the parentheses; "*.*" there would hide files without a dot.
  if (f.pattern == "*.*") text.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
  if (!text.contains(QLatin1Char('('))) text += QStringLiteral(" (%1)").arg(QString::fromStdString(f.pattern));
  return text;
}

// Returned by reference: chooseFiles writes through it and lastChosenFile reads it.
QString& lastChosen() {
  static QString path;
  return path;
}

// The extensions a filter stands for ("*.dan;*.cod" gives dan and cod); none for every file.
QStringList extensionsOf(const Ui::Filter& f) {
  QStringList out;
  for (const QString& p : QString::fromStdString(f.pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (p.startsWith(QStringLiteral("*.")) && p != QStringLiteral("*.*")) out << p.mid(2);
  return out;
}

// The file dialogs of one type start in the folder last used for it, whichever editor asks.
QString folderKey(const std::vector<Ui::Filter>& filters) {
  // Only the first filter counts: "*.dan;*.cod" gives "Folders/dan-cod", while no filters or "*.*"
  // give "Folders/other". The order of the extensions is part of the key.
  const QStringList types = filters.empty() ? QStringList() : extensionsOf(filters.front());
  return QStringLiteral("Folders/") + (types.isEmpty() ? QStringLiteral("other") : types.join(QLatin1Char('-')));
}

// The window set by the innermost living CommandWindow, not owned; null when there is none.
QWidget*& commandWindow() {
  static QWidget* window = nullptr;
  return window;
}

// Saving, the type chosen gives the extension, and the overwrite question leaves the files the caller
// asks about itself to the caller.
class FileDialog final : public QFileDialog {
 public:
  // `request` is held by reference and must outlive the dialog. `qfilters` must hold the request's
  // filters in the same order, since a position in one is used as an index into the other.
  FileDialog(QWidget* parent, const Ui::SaveRequest& request, const QStringList& qfilters)
      : QFileDialog(parent), request_(request), qfilters_(qfilters) {
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& f) { setDefaultSuffix(suffixFor(f)); });
  }
  // Qt emits filterSelected when the user picks a filter, so the suffix of the initial one is set
  // here, once the name filters are in place.
  void start() { setDefaultSuffix(suffixFor(selectedNameFilter())); }

  // Settles the final name before Qt checks it. With "*.dan" selected, "plan.txt" becomes
  // "plan.txt.dan", while "PLAN.DAN" stays, as case is ignored. A folder is left to the base
  // class.
  void accept() override {
    const QStringList files = selectedFiles();
    if (acceptMode() == AcceptSave && files.size() == 1 && !QFileInfo(files.first()).isDir()) {
      QString path = files.first();
      const int at = static_cast<int>(qfilters_.indexOf(selectedNameFilter()));
      const QStringList types = at >= 0 ? extensionsOf(request_.filters[at]) : QStringList();
      if (!types.isEmpty() && !types.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive)) {
        path += QLatin1Char('.') + types.first();
        selectFile(path);
      }
      // Set anew at each attempt, because the dialog stays open when the user declines to
      // overwrite and the next name may need Qt's question again. It has to follow the extension,
      // so that the file checked is the one that will be written.
      setOption(DontConfirmOverwrite,
                request_.callerAsks && QFileInfo::exists(path) && request_.callerAsks(path.toStdString()));
    }
    QFileDialog::accept();
  }

 private:
  QString suffixFor(const QString& filter) const {
    // An unknown filter or one for every file gives an empty suffix, and then nothing is added to
    // the name.
    const int at = static_cast<int>(qfilters_.indexOf(filter));
    const QStringList types = at >= 0 ? extensionsOf(request_.filters[at]) : QStringList();
    return types.isEmpty() ? QString() : types.first();
  }
  const Ui::SaveRequest& request_;
  QStringList qfilters_;
};

}  // namespace

QString QtUi::lastChosenFile() { return lastChosen(); }

QWidget* QtUi::dialogParent() const {
  QWidget* modal = QApplication::activeModalWidget();
  // A hidden command window is passed over, as if none were set.
  QWidget* window = commandWindow();
  if (!window || !window->isVisible()) return modal ? modal : fallback_;
  // A modal window the command opened over its window stands on top.
  for (QWidget* w = modal; w; w = w->parentWidget())
    if (w == window) return modal;
  // Reached when no modal window is open, or when the one on top does not descend from the command
  // window.
  return window;
}

// The earlier window is saved before the new one replaces it, so these objects nest and must end
// in reverse order. `window` has to live as long as the object, since dialogParent asks it whether
// it is visible.
QtUi::CommandWindow::CommandWindow(QWidget* window) : previous_(commandWindow()) { commandWindow() = window; }
QtUi::CommandWindow::~CommandWindow() { commandWindow() = previous_; }

namespace {
QMessageBox::Icon qtIcon(Ui::Icon icon) {
  switch (icon) {
    case Ui::Icon::None: break;
    case Ui::Icon::Information: return QMessageBox::Information;
    case Ui::Icon::Warning: return QMessageBox::Warning;
    case Ui::Icon::Question: return QMessageBox::Question;
    case Ui::Icon::Stop: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}
}  // namespace

Ui::Answer QtUi::message(const std::string& caption, const std::string& text, Icon icon, Buttons buttons) {
  const QMessageBox::Icon qicon = qtIcon(icon);
  QMessageBox::StandardButtons qbuttons = QMessageBox::Ok;
  QMessageBox::StandardButton escape = QMessageBox::Ok;
  if (buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo) {
    qbuttons = QMessageBox::Yes | QMessageBox::No;
    escape = QMessageBox::No;
  } else if (buttons == Buttons::YesNoCancel) {
    qbuttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    escape = QMessageBox::Cancel;
  }
  QMessageBox box(qicon, QString::fromStdString(caption), displayText(text), qbuttons, dialogParent());
  // Paths and texts from files are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  // Esc or closing the box counts as this button: No for a yes/no question, Cancel where there is
  // one, otherwise OK.
  box.setEscapeButton(escape);
  box.setDefaultButton(buttons == Buttons::Ok               ? QMessageBox::Ok
                       : buttons == Buttons::YesNoDefaultNo ? QMessageBox::No
                                                            : QMessageBox::Yes);
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    // OK has no case of its own and arrives here; for the questions, any other result becomes the
    // answer of the escape button.
    default: return buttons == Buttons::Ok ? Answer::Ok : (buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No);
  }
}

std::optional<std::string> QtUi::chooseFile(const std::vector<Filter>& filters, bool save, const std::string& title) {
  // The request carries only filters, so no name is proposed by the caller and Qt itself asks
  // before overwriting. A list that comes back is never empty, which first() relies on.
  const auto files = chooseFiles({filters, {}, {}}, save, false, nullptr, title);
  if (!files) return std::nullopt;
  return files->first().toStdString();
}

std::optional<std::vector<std::string>> QtUi::chooseOpenFiles(const std::vector<Filter>& filters) {
  const auto files = chooseFiles({filters, {}, {}}, false, true);
  if (!files) return std::nullopt;
  std::vector<std::string> out;
  for (const QString& f : *files) out.push_back(f.toStdString());
  return out;
}

// Returns the position of the chosen button, or -1 without showing anything when there are no
// choices. The first choice is the default and the last answers Esc, so callers put the one that
// changes nothing last: with three choices, Esc gives 2.
int QtUi::choose(const std::string& caption, const std::string& text, Icon icon,
                 const std::vector<std::string>& choices) {
  QMessageBox box(qtIcon(icon), QString::fromStdString(caption), displayText(text), QMessageBox::NoButton,
                  dialogParent());
  box.setTextFormat(Qt::PlainText);
  std::vector<QPushButton*> buttons;
  for (const auto& c : choices) buttons.push_back(box.addButton(QString::fromStdString(c), QMessageBox::ActionRole));
  if (buttons.empty()) return -1;
  box.setDefaultButton(buttons.front());
  box.setEscapeButton(buttons.back());
  // The letters are given after all buttons are added, as they are shared out among the box's
  // controls.
  giveMnemonics(&box);
  box.exec();
  const auto at = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return at == buttons.end() ? static_cast<int>(buttons.size()) - 1 : static_cast<int>(at - buttons.begin());
}

// The current folder belongs to the whole process, so relative paths everywhere follow it.
bool QtUi::setCurrentFolder(const std::string& folder) { return QDir::setCurrent(QString::fromStdString(folder)); }

void QtUi::status(const std::string& text) {
  // The nearest editor up the parent chain shows the text; without one the text is dropped.
  for (QWidget* w = dialogParent(); w; w = w->parentWidget())
    if (auto* editor = dynamic_cast<EditorDialog*>(w)) return editor->showStatus(QString::fromStdString(text));
}

std::optional<QStringList> QtUi::chooseFiles(const SaveRequest& request, bool save, bool many, int* chosenFilter,
                                            const std::string& title) {
  QWidget* owner = dialogParent();
  QStringList qfilters;
  for (const auto& f : request.filters) qfilters << qtFilter(f);
  FileDialog dialog(owner, request, qfilters);
  // Qt asks for this option to be set before the dialog's other properties.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!title.empty()) dialog.setWindowTitle(QString::fromStdString(title));
  useNameOnlyTypes(dialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilters(qfilters);
  const QStringList types = request.filters.empty() ? QStringList() : extensionsOf(request.filters.front());
  // The editor's own file, when it is of the type asked for (never a database for a table).
  QString held;
  // The nearest editor with a file wins; one without a path is passed over in favour of an editor
  // further up.
  for (const QWidget* w = owner; w && held.isEmpty(); w = w->parentWidget())
    if (const auto* editor = dynamic_cast<const EditorDialog*>(w)) held = editor->filePath();
  const bool heldOfType = !held.isEmpty() && types.contains(QFileInfo(held).suffix(), Qt::CaseInsensitive);
  // The folder remembered for these types comes first, then that of the editor's file, whatever
  // its type. If neither exists, Qt's own starting folder stays.
  QString folder = programSettings()->value(folderKey(request.filters)).toString();
  if ((folder.isEmpty() || !QFileInfo(folder).isDir()) && !held.isEmpty()) folder = QFileInfo(held).absolutePath();
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
  if (save) {
    dialog.start();
    // A name of the type asked for: the one given, the editor's file, or the type's own name.
    QString name = QString::fromStdString(request.name);
    if (name.isEmpty() && heldOfType) name = QFileInfo(held).fileName();
    if (name.isEmpty() && !types.isEmpty()) {
      const QString text = QString::fromStdString(request.filters.front().text);
      // "Tables (*.dan)" gives "Tables.dan". Without " (" indexOf returns -1, and left(-1) keeps
      // the whole text.
      name = text.left(text.indexOf(QStringLiteral(" ("))).trimmed() + QLatin1Char('.') + types.first();
    }
    if (!name.isEmpty()) dialog.selectFile(name);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  // Only an accepted choice gets this far: cancelling leaves the last path and the remembered
  // folder as they were.
  lastChosen() = files.first();
  // A filter that is not found counts as the first, so the caller can use the position as an index
  // when it gave filters.
  if (chosenFilter) *chosenFilter = std::max(0, static_cast<int>(qfilters.indexOf(dialog.selectedNameFilter())));
  programSettings()->setValue(folderKey(request.filters), QFileInfo(files.first()).absolutePath());
  return files;
}

std::optional<std::string> QtUi::chooseOpenFile(const std::vector<Filter>& filters, const std::string& title) {
  return chooseFile(filters, false, title);
}

std::optional<std::string> QtUi::chooseSaveFile(const std::vector<Filter>& filters) {
  return chooseFile(filters, true);
}

std::optional<Ui::ChosenFile> QtUi::chooseSaveFileOfType(const SaveRequest& request) {
  int filter = 0;
  const auto files = chooseFiles(request, true, false, &filter);
  if (!files) return std::nullopt;
  return ChosenFile{files->first().toStdString(), filter};
}

// A factory registered for the form's id comes before the two generic dialogs. The dialog is owned
// here and deleted on return despite its parent, so a factory must create it with new. True only
// when the user accepted.
bool QtUi::runDialog(DialogModel& model) {
  QWidget* parent = dialogParent();
  const auto it = factories_.find(model.form().id);
  const auto& controls = model.form().controls;
  const bool twoColumns = std::any_of(controls.begin(), controls.end(),
                                      [](const ControlDecl& c) { return c.type == ControlDecl::Type::RightColumn; });
  std::unique_ptr<ModelDialog> dialog(it != factories_.end() ? it->second(model, parent)
                                      : twoColumns           ? static_cast<ModelDialog*>(new TwoColumnDialog(model, parent))
                                                             : new FormDialog(model, parent));
  dialog->load();
  dialog->wishAltKeys();
  return dialog->exec() == QDialog::Accepted;
}

}  // namespace quillon::gui
