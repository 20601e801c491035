/*
 * Builds the main window with its menus, bars and start page, and leads each request to open a
 * file to an editor. Paths from the file chooser, the recent list, a drop, the start-up or another
 * editor meet in openFile(), which picks the editor by the path. The database, colour code and
 * price list openers build their dialog on the stack and hand it to runEditor(), which blocks
 * until it closes and keeps its size in the settings. At start-up the recovery of unsaved changes
 * runs before the requested file is opened.
 */
#include "gui/app/main_window.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>

#include "gui/app/start_page.h"
#include "gui/app/lock_indicators.h"
#include "gui/app/recovery_window.h"
#include "core/session/editors.h"
#include "core/session/recent_files.h"
#include "core/session/start_up.h"
#include "core/versionfile/version_editor.h"
#include "gui/colourcode/code_dialog.h"
#include "gui/colourcode/code_entry_dialog.h"
#include "gui/database/dan_dialog.h"
#include "gui/pricelist/price_dialog.h"
#include "gui/ui/dialog_conduct.h"
#include "gui/ui/mnemonics.h"
#include "gui/ui/editor_dialog.h"
#include "gui/ui/help.h"
#include "gui/ui/qt_ui.h"

namespace quillon::gui {
namespace {

QIcon aboutIcon() {
  QPixmap pm(16, 15);
  // A new pixmap's content is undefined, so it has to be cleared before the circle is painted.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 51, 153));
  p.drawEllipse(QRectF(0.5, 0, 15, 15));
  QFont f;
  f.setBold(true);
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0.5, 0, 15, 15), Qt::AlignCenter, QStringLiteral("?"));
  return QIcon(pm);
}

// Each editor's size is kept under its dialog's name.
QString sizeKey(const QWidget& dialog) { return QStringLiteral("Sizes/") + dialog.objectName(); }

}  // namespace

// The application owns the translator. If the file of translations does not load, the translator
// is deleted and Qt's own texts stay untranslated.
void installRussianTranslation(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(translator);
  else
    delete translator;
}

void useSansSerifFont() {
  QFont font = QApplication::font();
  if (!QFontInfo(font).fixedPitch()) return;  // the desktop's font, or fontconfig's sans-serif
  font.setStyleHint(QFont::SansSerif);
  QString chosen;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(family) || family.contains(QStringLiteral("Mono"), Qt::CaseInsensitive))
      continue;
    // A name with "Sans" ends the search, while the first other proportional family is only held
    // in reserve. With a serif family listed before Liberation Sans, chosen first holds the serif
    // and ends as Liberation Sans. If no family passes the filter, the font stays as it was.
    if (family.contains(QStringLiteral("Sans"), Qt::CaseInsensitive)) {
      chosen = family;
      break;
    }
    if (chosen.isEmpty()) chosen = family;
  }
  if (chosen.isEmpty()) return;
  font.setFamily(chosen);
  QApplication::setFont(font);
}

MainWindow::MainWindow() : ui_(std::make_unique<QtUi>(this)) {
  // ui_ is made in the initialiser list, so it exists before this call and before any editor that
  // takes it by reference.
  registerCodeEntryDialogs(*ui_);
  setWindowTitle(QStringLiteral("Quillon"));
  setHelpSection(this, "editor");
  QApplication::setWindowIcon(QIcon(paintLogo()));
  // With CustomizeWindowHint the title bar gets only the buttons listed; there is no maximise
  // button, as the size is fixed.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(800, 600);

  page_ = new StartPage;
  setCentralWidget(page_);
  // These three signals carry no argument, and a pointer to a member function loses its default
  // argument, so lambdas make the calls with an empty path.
  connect(page_, &StartPage::databaseEditorRequested, this, [this] { openDatabaseEditor(); });
  connect(page_, &StartPage::colourCodeEditorRequested, this, [this] { openColourCodeEditor(); });
  connect(page_, &StartPage::priceListRequested, this, [this] { openPriceList(); });
  connect(page_, &StartPage::fileDropped, this, &MainWindow::openFile);
  // The opener is static and captures this window, so it must be cleared before the window goes;
  // the destructor does that.
  EditorDialog::setFileOpener([this](const QString& path) { openFile(path); });

  auto* about = new QAction(aboutIcon(), QStringLiteral("О программе ..."), this);
  connect(about, &QAction::triggered, this, &MainWindow::showAbout);

  auto* toolbar = addToolBar(QStringLiteral("Панель инструментов"));
  toolbar->setObjectName(QStringLiteral("toolbar"));
  toolbar->setIconSize(QSize(16, 15));
  toolbar->addAction(about);
  toolbar->hide();
  auto* status = statusBar();
  status->setSizeGripEnabled(false);  // the window has a fixed size
  addLockIndicators(status);
  status->hide();

  fileMenu_ = menuBar()->addMenu(QStringLiteral("Файл"));
  openAction_ = fileMenu_->addAction(QStringLiteral("Открыть…"), this, &MainWindow::chooseAndOpenFile);
  openAction_->setShortcut(QKeySequence::Open);
  addAction(openAction_);  // Ctrl+O with the menu closed
  openSeparator_ = fileMenu_->addSeparator();
  exitAction_ = fileMenu_->addAction(QStringLiteral("Выход"), this, &QWidget::close);
  // The list is rebuilt each time the menu opens, so files noted since the last time appear. The
  // three actions kept as members mark what the rebuild must leave in place.
  connect(fileMenu_, &QMenu::aboutToShow, this, &MainWindow::fillRecentFiles);
  fillRecentFiles();

  QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
  QAction* toolbarAction = toolbar->toggleViewAction();
  toolbarAction->setText(QStringLiteral("Панель инструментов"));
  view->addAction(toolbarAction);
  // Unlike a toolbar, a status bar has no ready toggle action, so this one is wired by hand. Its
  // unchecked start has to agree with the hide() above.
  QAction* statusAction = view->addAction(QStringLiteral("Строка состояния"));
  statusAction->setCheckable(true);
  statusAction->setChecked(false);
  connect(statusAction, &QAction::toggled, status, &QWidget::setVisible);

  QMenu* service = menuBar()->addMenu(QStringLiteral("Сервис"));
  service->addAction(QStringLiteral("Создать файл версии"), this, &MainWindow::editVersionFile);

  QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
  help->addAction(QStringLiteral("Руководство"), this, &MainWindow::showHelp)->setShortcut(QKeySequence::HelpContents);
  help->addSeparator();
  help->addAction(about);
  giveMnemonics(menuBar());
  adoptAltLetters(this);
}

// Without this the static opener would call into a destroyed window.
MainWindow::~MainWindow() { EditorDialog::setFileOpener({}); }

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  fitFrame();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  fitFrame();  // the window manager's frame is known only once it has framed the window
}

void MainWindow::fitFrame() {
  if (sized_) return;
  // 800 x 600 is the outer size; once the window manager has framed the window, give it the rest.
  const QSize frame = frameGeometry().size() - geometry().size();
  // A zero difference means that the window is not framed yet, and 200 or more is not taken for a
  // frame; both wait for the next show or move. A frame adding 2 by 30 pixels gives a client area
  // of 798 x 570.
  if (frame.width() > 0 && frame.height() > 0 && frame.width() < 200 && frame.height() < 200) {
    // Set before the resize, so that an event it causes does not subtract the frame again.
    sized_ = true;
    setFixedSize(QSize(800, 600) - frame);
  }
}

void MainWindow::fillRecentFiles() {
  // actions() returns a copy, so entries can be removed during the loop. The old separator before
  // the exit entry goes too, or one more would gather at each rebuild.
  for (QAction* a : fileMenu_->actions())
    if (a != openAction_ && a != openSeparator_ && a != exitAction_) {
      fileMenu_->removeAction(a);
      // Deleted from the event loop and not here, so an action whose signal is still being
      // delivered stays valid.
      a->deleteLater();
    }
  const QStringList files = recentFiles();
  for (int i = 0; i < files.size(); ++i) {
    // The number is the access key and ampersands in the path are doubled to show as themselves:
    // the second file, A&B, becomes "&2 A&&B".
    QAction* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString(files[i]).replace('&', QStringLiteral("&&"))), fileMenu_);
    connect(a, &QAction::triggered, this, [this, path = files[i]] { openRecentFile(path); });
    fileMenu_->insertAction(exitAction_, a);
  }
  if (!files.isEmpty()) fileMenu_->insertSeparator(exitAction_);
}

void MainWindow::openRecentFile(const QString& path) {
  // The same key as noteRecentFile's.
  const QString key = QStringLiteral("Recent File List");
  const auto settings = programSettings();
  std::vector<std::string> stored;
  for (const QString& f : settings->value(key).toStringList()) stored.push_back(f.toStdString());
  // No result means that the path can be opened. Otherwise the result is the list without it,
  // which is stored before the user is told.
  const auto kept = recentListWithoutGone(stored, path.toStdString());
  if (!kept) return openFile(path);
  QStringList files;
  for (const std::string& f : *kept) files << QString::fromStdString(f);
  settings->setValue(key, files);
  tellRecentFileGone(*ui_, path.toStdString());
}

namespace {

// The editor window, for a recovery.
std::unique_ptr<EditorDialog> makeEditor(FileEditor editor, QtUi& ui, QWidget* parent) {
  // Each kind of editor that keeps a journal needs its case here, since the null at the end stands
  // for one without a dialog to restore into.
  switch (editor) {
    case FileEditor::Database: return std::make_unique<DanDialog>(ui, parent);
    case FileEditor::ColourCode: return std::make_unique<CodeDialog>(ui, parent);
    case FileEditor::PriceList: return std::make_unique<PriceDialog>(ui, parent);
    case FileEditor::VersionFile: break;  // a plain dialog, with no journal
  }
  return nullptr;
}

}  // namespace

void MainWindow::startUp(const QString& path) {
  // The timer fires from the event loop, and not at all if the window is destroyed first.
  // offerRecovery() runs as an argument, so the restores are over before it is decided whether
  // path still has to be opened.
  QTimer::singleShot(0, this, [this, path] {
    if (opensAfterRecovery(path.toStdString(), offerRecovery())) openFile(path);
  });
}

std::vector<std::string> MainWindow::offerRecovery() {
  const RecoveryFront front{
      .choose =
          [this](const std::vector<JournalLine>& lines) {
            RecoveryWindow window(lines, this);
            window.exec();
            return window.choices();
          },
      .restoreIn =
          [this](FileEditor editor, const RecoveryFront::Restore& restore) {
            std::unique_ptr<EditorDialog> dialog = makeEditor(editor, *ui_, this);
            // The restore waits until the dialog is shown. Capturing restore by reference and the
            // dialog as a plain pointer holds because runEditor() below returns only after the
            // dialog has closed, while both still exist.
            dialog->runOnShow([&restore, d = dialog.get()] {
              // The callbacks let the recovery code act on this dialog without knowing its type.
              // merge is null for an editor that does not merge, so it has to be tested before
              // use.
              restore(
                  [d](const RecoveredJournal& r, const std::string& base, bool changed) {
                    return d->restore(r, base, changed);
                  },
                  AfterRestore{.saveAs =
                                   [d](const std::string& proposed) {
                                     d->saveAs(proposed);
                                     return true;
                                   },
                               .merge = d->mergesRecovered()
                                            ? std::function<void(const std::string&)>(
                                                  [d](const std::string& base) { d->mergeRecovered(base); })
                                            : nullptr});
            });
            // The empty path keeps runEditor() from opening a file over the restored one.
            runEditor(*dialog, {});
          },
  };
  // The qualification is needed: inside the class the plain name finds the member, which takes no
  // arguments. The same holds for editVersionFile().
  return quillon::offerRecovery(*ui_, front);
}

void MainWindow::openFile(const QString& path) {
  // There is no default, so a new FileEditor value without a case here would open nothing.
  switch (editorOpening(path.toStdString())) {
    case FileEditor::Database: return openDatabaseEditor(path);
    case FileEditor::ColourCode: return openColourCodeEditor(path);
    case FileEditor::PriceList: return openPriceList(path);
    case FileEditor::VersionFile: quillon::editVersionFile(*ui_, path.toStdString()); return;
  }
}

void MainWindow::runEditor(EditorDialog& dialog, const QString& path) {
  // The key is built from the object name, so each editor dialog needs a name of its own or it
  // shares its size with another.
  const QSize size = programSettings()->value(sizeKey(dialog)).toSize();
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QSize room = screen ? screen->availableGeometry().size() : QSize();
  // A stored size is used only if it fits the screen's free area; 1900 x 1000 kept from a large
  // screen is ignored on one of 1366 x 768. Without a screen room is invalid (-1 x -1), so no
  // stored size fits and the dialog keeps its own.
  if (size.isValid() && size.width() <= room.width() && size.height() <= room.height()) dialog.resize(size);
  if (!path.isEmpty()) dialog.openOnShow(path);
  dialog.exec();
  // Reached however the dialog was closed, so the last size is kept after a cancel as well.
  programSettings()->setValue(sizeKey(dialog), dialog.size());
}

void MainWindow::openDatabaseEditor(const QString& path) {
  DanDialog dialog(*ui_, this);
  runEditor(dialog, path);
}

void MainWindow::chooseAndOpenFile() {
  // When no file is chosen there is no path, and nothing happens.
  if (const auto path = ui_->chooseOpenFile(openFilters())) openFile(QString::fromStdString(*path));
}

void MainWindow::editVersionFile() { quillon::editVersionFile(*ui_); }

void MainWindow::showAbout() {
  QDialog box(this);
  box.setWindowTitle(QStringLiteral("О программе Quillon"));
  auto* logo = new QLabel;
  logo->setPixmap(paintLogo());
  auto* texts = new QVBoxLayout;
  for (const char* t : {"Quillon v. " QUILLON_VERSION, "Редактор для программы Tessera 20.2", "30 сентября 2020 г.",
                        "Свободная программа: лицензия GNU GPL версии 3 или более поздней",
                        "(GPL-3.0-or-later); никаких гарантий не дается."})
    texts->addWidget(new QLabel(QString::fromUtf8(t)));
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("c1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(logo);
  row->addLayout(texts);
  row->addWidget(ok, 0, Qt::AlignTop);
  box.setLayout(row);
  // The layout holds the box at its preferred size, so the user cannot resize it.
  box.layout()->setSizeConstraint(QLayout::SetFixedSize);
  box.exec();
}

void MainWindow::showHelp() { openManual(this); }

void MainWindow::openColourCodeEditor(const QString& path) {
  CodeDialog dialog(*ui_, this);
  runEditor(dialog, path);
}

void MainWindow::openPriceList(const QString& path) {
  PriceDialog dialog(*ui_, this);
  runEditor(dialog, path);
}

}  // namespace quillon::gui
