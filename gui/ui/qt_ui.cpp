#include "ui/qt_ui.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <memory>

#include "ui/editor_dialog.h"
#include "ui/file_types.h"
#include "ui/form.h"
#include "ui/form_dialog.h"
#include "ui/two_column_dialog.h"

namespace quillon::gui {
namespace {

// Core keeps the exact "\r" line ends of the messages; Qt breaks lines on "\n".
QString displayText(const std::string& utf8) {
  QString s = QString::fromStdString(utf8);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s.trimmed();
}

QString qtFilter(const Ui::Filter& f) {
  QString text = QString::fromStdString(f.text);
  // Qt reads the pattern from the parentheses; "*.*" there would hide files without a dot.
  if (f.pattern == "*.*") text.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
  if (!text.contains(QLatin1Char('('))) text += QStringLiteral(" (%1)").arg(QString::fromStdString(f.pattern));
  return text;
}

QString& lastChosen() {
  static QString path;
  return path;
}

// Each editor's file dialogs start in the folder it used last.
QString folderKey(const QWidget* owner) {
  const QString name = owner && !owner->objectName().isEmpty() ? owner->objectName()
                       : owner                                  ? owner->windowTitle()
                                                                : QStringLiteral("main");
  return QStringLiteral("Folders/") + name;
}

}  // namespace

QString QtUi::lastChosenFile() { return lastChosen(); }

QWidget* QtUi::dialogParent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return fallback_;
}

Ui::Answer QtUi::message(const std::string& caption, const std::string& text, Icon icon, Buttons buttons) {
  QMessageBox::Icon qicon = QMessageBox::NoIcon;
  switch (icon) {
    case Icon::None: break;
    case Icon::Information: qicon = QMessageBox::Information; break;
    case Icon::Warning: qicon = QMessageBox::Warning; break;
    case Icon::Question: qicon = QMessageBox::Question; break;
    case Icon::Stop: qicon = QMessageBox::Critical; break;
  }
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
  box.setEscapeButton(escape);
  box.setDefaultButton(buttons == Buttons::Ok               ? QMessageBox::Ok
                       : buttons == Buttons::YesNoDefaultNo ? QMessageBox::No
                                                            : QMessageBox::Yes);
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return buttons == Buttons::Ok ? Answer::Ok : (buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No);
  }
}

std::optional<std::string> QtUi::chooseFile(const std::vector<Filter>& filters, bool save) {
  const auto files = chooseFiles(filters, save, false);
  if (!files) return std::nullopt;
  return files->first().toStdString();
}

std::optional<std::vector<std::string>> QtUi::chooseOpenFiles(const std::vector<Filter>& filters) {
  const auto files = chooseFiles(filters, false, true);
  if (!files) return std::nullopt;
  std::vector<std::string> out;
  for (const QString& f : *files) out.push_back(f.toStdString());
  return out;
}

bool QtUi::setCurrentFolder(const std::string& folder) { return QDir::setCurrent(QString::fromStdString(folder)); }

std::optional<QStringList> QtUi::chooseFiles(const std::vector<Filter>& filters, bool save, bool many,
                                             int* chosenFilter) {
  QWidget* owner = dialogParent();
  QFileDialog dialog(owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  useNameOnlyTypes(dialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  QStringList qfilters;
  for (const auto& f : filters) qfilters << qtFilter(f);
  dialog.setNameFilters(qfilters);
  // A name typed without an extension is saved under exactly that name; Qt asks before overwriting.
  dialog.setDefaultSuffix(QString());
  const QString folder = programSettings()->value(folderKey(owner)).toString();
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
  // Save As proposes the file the editor holds.
  if (const auto* editor = dynamic_cast<const EditorDialog*>(owner); save && editor && !editor->filePath().isEmpty())
    dialog.selectFile(editor->filePath());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  lastChosen() = files.first();
  if (chosenFilter) *chosenFilter = std::max(0, static_cast<int>(qfilters.indexOf(dialog.selectedNameFilter())));
  programSettings()->setValue(folderKey(owner), QFileInfo(files.first()).absolutePath());
  return files;
}

std::optional<std::string> QtUi::chooseOpenFile(const std::vector<Filter>& filters) {
  return chooseFile(filters, false);
}

std::optional<std::string> QtUi::chooseSaveFile(const std::vector<Filter>& filters) {
  return chooseFile(filters, true);
}

std::optional<Ui::ChosenFile> QtUi::chooseSaveFileOfType(const std::vector<Filter>& filters) {
  int filter = 0;
  const auto files = chooseFiles(filters, true, false, &filter);
  if (!files) return std::nullopt;
  return ChosenFile{files->first().toStdString(), filter};
}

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
  return dialog->exec() == QDialog::Accepted;
}

}  // namespace quillon::gui
