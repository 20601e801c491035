// The program as a desktop user meets it, offscreen: the lists' selection and keys, the dialogs' Enter,
// Tab and refused characters, file types told from names, and files opening in the editor of their type.
#include <QAbstractFileIconProvider>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QAbstractProxyModel>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>

#include "gui/app/main_window.h"
#include "gui/app/start_page.h"
#include "core/versionfile/version_editor.h"
#include "core/formats/version_file.h"
#include "core/archive/codec.h"
#include "gui/colourcode/code_dialog.h"
#include "core/colourcode/code_editor.h"
#include "gui/colourcode/code_entry_dialog.h"
#include "gui/database/table_window.h"
#include "gui/database/dan_dialog.h"
#include "core/database/dan_editor.h"
#include "core/formats/database_file.h"
#include "core/kinds/kinds.h"
#include "gui_fixtures.h"
#include "modal_driver.h"
#include "../core/plain_records.h"
#include "gui/pricelist/price_dialog.h"
#include "core/pricelist/price_editor.h"
#include "core/formats/price_file.h"
#include "gui/ui/dialog_conduct.h"
#include "gui/ui/editor_dialog.h"
#include "gui/ui/file_types.h"
#include "gui/ui/help.h"
#include "core/ui/form.h"
#include "gui/ui/qt_ui.h"

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

QString danFile(const QTemporaryDir& dir, const QString& name = QStringLiteral("three.dan")) {
  return zenerDatabase(dir, name, {zener("A1"), zener("B2"), zener("C3")}, 1);
}

QString codFile(const QTemporaryDir& dir, const QString& name = QStringLiteral("three.cod")) {
  std::vector<CodeEntry> entries;
  for (const char* type : {"KC1", "KC2", "KC3"}) entries.push_back({type, "", "", "", "", "", "", 0, "G1"});
  return writeFile(dir, name, saveCodeFile("TSR23", "SPECIFIC_CODE_STAB", entries));
}

// A key as the keyboard delivers it: to a showing popup, else to the focus widget.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
  QVERIFY(target);
  QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
}

void typeText(QWidget* w, const QString& text) {
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

ModalDriver::Step expectTitle(const QString& title, QString* seen = nullptr) {
  return [title, seen](QWidget* w) {
    if (!w->windowTitle().startsWith(title)) return false;
    if (seen) *seen = w->windowTitle();
    rejectLater(w);
    return true;
  };
}

// A form of every sort of control the generic dialog builds.
const FormDecl& probeForm() {
  using T = ControlDecl::Type;
  static const FormDecl form{999, "Проба", {{1009, T::Edit, "Тип"},
                                            {1010, T::Combo, "Цвет", {"Синий", "Серый", "Зеленый"}},
                                            {1020, T::Button, "00"},
                                            {1013, T::Radio, "1"},
                                            {1014, T::Radio, "2"},
                                            {1015, T::Radio, "3"}}};
  return form;
}

}  // namespace

class DesktopFlows : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void editorListsKeepTheirLineAndTakeTheirKeys_data();
  void editorListsKeepTheirLineAndTakeTheirKeys();
  void priceTableTakesHomeEndAndLetsTabGo();
  void helpOpensTheManualAtTheSectionOfItsWindow();
  void theSampleDatabaseOpensForTheScreenshot();
  void inputDialogsTakeEnterTabAndOnlyWindows1251_data();
  void inputDialogsTakeEnterTabAndOnlyWindows1251();
  void fileTypesComeFromNamesAlone();
  void filesOpenInTheEditorOfTheirTypeAndStayRecent();
  void openTakesAFileOfAnyTypeByCtrlO();
  void aMissingRecentFileIsDroppedWithAMessage();
  void aboutBoxTellsTheVersionAndTheLicence();
  void settingsMoveOnceFromTheOldFolder();
  void editorsKeepTheirSizeWhileItFitsTheScreen_data();
  void editorsKeepTheirSizeWhileItFitsTheScreen();
  void fileDialogsStartInTheFolderTheirEditorUsedLast();
  void mainWindowStatusBarAndStartPage();
};

void DesktopFlows::initTestCase() {
  // Recent files and folders go to a test location, not the user's settings.
  QStandardPaths::setTestModeEnabled(true);
  programSettings()->clear();
  // The manual built beside the program, which the test binary is not.
  setManualFile(QStringLiteral(QUILLON_MANUAL));
}

// Both editors with a line list: a click below the last line or Ctrl+click never leaves the list without
// its line (an unseen element would be the one Edit and Delete act on), and the list takes its keys.
void DesktopFlows::editorListsKeepTheirLineAndTakeTheirKeys_data() {
  QTest::addColumn<bool>("database");
  QTest::newRow("database editor") << true;
  QTest::newRow("colour-code editor") << false;
}

void DesktopFlows::editorListsKeepTheirLineAndTakeTheirKeys() {
  QFETCH(bool, database);
  QTemporaryDir dir;
  QtUi ui;
  registerCodeEntryDialogs(ui);
  std::unique_ptr<EditorDialog> dialog;
  QString path, caption, entryCaption;
  if (database) {
    dialog = std::make_unique<DanDialog>(ui);
    path = danFile(dir), caption = QStringLiteral("Данные"), entryCaption = QStringLiteral("Стабилитроны");
  } else {
    dialog = std::make_unique<CodeDialog>(ui);
    path = codFile(dir), caption = QStringLiteral("Кодировка"), entryCaption = QStringLiteral("Стабилитроны");
  }
  const auto current = [&] {
    return database ? static_cast<DanDialog*>(dialog.get())->editor().currentIndex()
                    : static_cast<CodeDialog*>(dialog.get())->editor().currentIndex();
  };
  const auto count = [&] {
    return database ? static_cast<DanDialog*>(dialog.get())->editor().elementCount()
                    : static_cast<int>(static_cast<CodeDialog*>(dialog.get())->editor().entries().size());
  };
  dialog->setWindowModality(Qt::ApplicationModal);  // as the start page runs it
  dialog->show();
  QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
  dialog->openPath(path);
  QCOMPARE(dialog->windowTitle(), caption + QStringLiteral(" - ") + QFileInfo(path).fileName());
  auto* list = dialog->findChild<QListView*>(database ? "c1023" : "c1000");
  QCOMPARE(QApplication::focusWidget(), list);  // the opened file's list takes the focus

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
  QCOMPARE(selectedRowOf(list), 1);
  const QPoint below = list->visualRect(list->model()->index(2, 0)).center() + QPoint(0, 60);
  QVERIFY(!list->indexAt(below).isValid());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
  QCOMPARE(selectedRowOf(list), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    list->visualRect(list->model()->index(1, 0)).center());
  QCOMPARE(selectedRowOf(list), 1);
  QCOMPARE(current(), 1);

  // Enter and F2 edit the line, Delete asks about it; none of them closes the editor.
  for (const int key : {Qt::Key_Return, Qt::Key_F2}) {
    ModalDriver edit({expectTitle(entryCaption)});
    focusOn(list);
    press(key);
    QVERIFY(edit.done());
  }
  QString question;
  ModalDriver remove({answer(&question, QMessageBox::No)});
  focusOn(list);
  press(Qt::Key_Delete);
  QVERIFY(remove.done());
  QCOMPARE(question.section('|', 1), QStringLiteral("Удалить текущий элемент ?"));
  QCOMPARE(count(), 3);

  // Enter on a focused button presses that button, not the default "Закрыть".
  ModalDriver add({expectTitle(entryCaption)});
  focusOn(dialog->findChild<QPushButton*>("c1003"));
  press(Qt::Key_Return);
  QVERIFY(add.done());
  QVERIFY(dialog->isVisible());

  // Ctrl+S saves to the open file; where a button asks for a name, it proposes the open file's.
  QFile::remove(path);
  focusOn(list);
  press(Qt::Key_S, Qt::ControlModifier);
  QVERIFY(QFile::exists(path));
  if (!database) {
    QString proposed;
    ModalDriver save({[&](QWidget* w) {
      auto* fileDialog = qobject_cast<QFileDialog*>(w);
      if (!fileDialog) return false;
      proposed = child<QLineEdit>(w, "fileNameEdit")->text();
      QTimer::singleShot(0, fileDialog, &QDialog::reject);
      return true;
    }});
    dialog->findChild<QPushButton*>("c1002")->click();
    QVERIFY(save.done());
    QCOMPARE(proposed, QFileInfo(path).fileName());
  }
  QVERIFY(dialog->isVisible());
}

// The price table moves by rows: Home and End go to the first and last, Tab leaves the table; F1 opens the
// manual at the price list's section.
void DesktopFlows::priceTableTakesHomeEndAndLetsTabGo() {
  QTemporaryDir dir;
  const QString path = writeFile(dir, QStringLiteral("p.pl"),
                                 savePriceFile("1", "s", {{"A", "1", "R", 0}, {"B", "2", "R", 0}, {"C", "3", "R", 0}}));
  QtUi ui;
  PriceDialog dialog(ui);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  dialog.openPath(path);
  auto* table = dialog.findChild<QTableView*>("c1145");
  QCOMPARE(QApplication::focusWidget(), table);
  QCOMPARE(selectedRowOf(table), 0);
  press(Qt::Key_End);
  QCOMPARE(selectedRowOf(table), 2);
  QCOMPARE(dialog.editor().currentRow(), 2);
  press(Qt::Key_Home);
  QCOMPARE(selectedRowOf(table), 0);
  press(Qt::Key_Right);  // a cell to the right, still the same row
  press(Qt::Key_Tab);
  QVERIFY(QApplication::focusWidget() != table);
  QCOMPARE(selectedRowOf(table), 0);

  QList<QUrl> asked;
  setManualOpener([&](const QUrl& url) { return asked << url, true; });
  press(Qt::Key_F1);
  setManualOpener({});
  QCOMPARE(asked.size(), 1);
  QCOMPARE(asked[0].fragment(), QStringLiteral("colour-codes-and-price-lists"));
  dialog.hide();  // the header box the focus is in hands its text to the editor while there is one
}

// F1 and "Справка" in every window ask the desktop to open the manual built with the program at that
// window's section, which the manual has; a dialog without a section of its own goes to its window's.
void DesktopFlows::helpOpensTheManualAtTheSectionOfItsWindow() {
  const QString manual = QStringLiteral(QUILLON_MANUAL);
  const QByteArray page = fileBytes(manual);
  QVERIFY(!page.isEmpty());
  QList<QUrl> asked;
  setManualOpener([&](const QUrl& url) { return asked << url, true; });
  // The one section asked for since the last call, checked against the page.
  const auto taken = [&] {
    QString section = QStringLiteral("%1 asked").arg(asked.size());
    if (asked.size() == 1 && asked[0].adjusted(QUrl::RemoveFragment) == QUrl::fromLocalFile(manual))
      section = asked[0].fragment();
    if (!page.contains("id=\"" + section.toUtf8() + "\"")) section += QStringLiteral(" (not in the manual)");
    asked.clear();
    return section;
  };
  const auto helpEntry = [](QWidget* window) {
    auto* bar = window->findChild<QMenuBar*>();
    QMenu* help = bar ? bar->actions().last()->menu() : nullptr;
    return help && help->title().remove('&') == QStringLiteral("Справка") ? help->actions().first() : nullptr;
  };

  {
    MainWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(taken(), QStringLiteral("editor"));
  }

  QTemporaryDir dir;
  QtUi ui;
  {
    CodeDialog dialog(ui);
    dialog.show();
    dialog.openPath(codFile(dir));
    focusOn(dialog.findChild<QListView*>());
    press(Qt::Key_F1);
    QCOMPARE(taken(), QStringLiteral("colour-codes-and-price-lists"));
    QAction* entry = helpEntry(&dialog);
    QVERIFY(entry);
    entry->trigger();
    QCOMPARE(taken(), QStringLiteral("colour-codes-and-price-lists"));
  }

  DanDialog dialog(ui);
  dialog.setWindowModality(Qt::ApplicationModal);  // as the main window runs it
  dialog.show();
  dialog.openPath(zenerDatabase(dir, QStringLiteral("twice.dan"), {zener("D814"), zener("D814")}));
  auto* list = child<QListView>(&dialog, "c1023");
  focusOn(list);
  press(Qt::Key_F1);
  QCOMPARE(taken(), QStringLiteral("database-editor"));
  QAction* entry = helpEntry(&dialog);
  QVERIFY(entry);
  QVERIFY(entry->text().endsWith(QStringLiteral("\tF1")));
  entry->trigger();
  QCOMPARE(taken(), QStringLiteral("database-editor"));

  // An element's dialog tells about its editor.
  QString fromElement, fromCheck, fromItsButton;
  {
    ModalDriver driver({[&](QWidget* w) {
      if (!qobject_cast<QDialog*>(w) || w == &dialog) return false;
      press(Qt::Key_F1);
      fromElement = taken();
      rejectLater(w);
      return true;
    }});
    press(Qt::Key_Return);
    QVERIFY(driver.done());
  }
  QCOMPARE(fromElement, QStringLiteral("database-editor"));
  {
    ModalDriver driver({[&](QWidget* w) {
      if (w->objectName() != QStringLiteral("reviewDialog")) return false;
      press(Qt::Key_F1);
      fromCheck = taken();
      w->findChild<QPushButton*>(QStringLiteral("reviewHelp"))->click();
      fromItsButton = taken();
      rejectLater(w);
      return true;
    }});
    child<QPushButton>(&dialog, "checkButton")->click();
    QVERIFY(driver.done());
  }
  QCOMPARE(fromCheck, QStringLiteral("check-and-compare"));
  QCOMPARE(fromItsButton, QStringLiteral("check-and-compare"));

  focusOn(list);
  QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
  TableWindow* table = dialog.tableWindow();
  QVERIFY(table && table->isVisible());
  focusOn(table->view());
  press(Qt::Key_F1);
  QCOMPARE(taken(), QStringLiteral("table"));
  child<QPushButton>(table, "helpButton")->click();
  QCOMPARE(taken(), QStringLiteral("table"));

  // Without the manual beside the program, F1 says so and asks for nothing.
  setManualFile({});
  QString said;
  {
    ModalDriver driver({answer(&said, QMessageBox::Ok)});
    press(Qt::Key_F1);
    QVERIFY(driver.done());
  }
  QCOMPARE(said, QStringLiteral("Quillon|Руководство пользователя не найдено: Quillon установлен не полностью."));
  QVERIFY(asked.isEmpty());
  setManualOpener({});
  setManualFile(manual);
}

// The sample database the README names opens in the database editor; with QUILLON_SCREENSHOT set, the
// editor on it is written there as the README's picture.
void DesktopFlows::theSampleDatabaseOpensForTheScreenshot() {
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  dialog.openPath(QStringLiteral(QUILLON_SOURCE_DIR "/samples/transistors.dan"));
  auto* list = child<QListView>(&dialog, "c1023");
  QCOMPARE(list->model()->rowCount(), 10);
  QCOMPARE(list->model()->index(0, 0).data().toString().section(' ', 0, 0), QStringLiteral("KT315A"));
  QVERIFY(dialog.windowTitle().contains(QStringLiteral("transistors.dan")));
  if (const QString target = qEnvironmentVariable("QUILLON_SCREENSHOT"); !target.isEmpty()) {
    list->setCurrentIndex(list->model()->index(3, 0));
    list->selectionModel()->select(list->currentIndex(), QItemSelectionModel::ClearAndSelect);
    focusOn(list);
    QVERIFY(dialog.grab().save(target, "PNG"));
  }
}

// The generic form with every sort of control: Enter, Tab and typed text behave the same in all of them.
void DesktopFlows::inputDialogsTakeEnterTabAndOnlyWindows1251_data() {
  QTest::addColumn<int>("scenario");
  QTest::newRow("Enter in a text box after a Tab round presses OK") << 0;
  QTest::newRow("Enter on a focused button presses it, Enter in a combo then presses OK") << 1;
  QTest::newRow("Enter takes a combo's completion, then presses OK") << 2;
  QTest::newRow("Tab enters a radio group at its checked button and leaves it at once") << 3;
  QTest::newRow("characters Windows-1251 lacks are refused with a hint") << 4;
}

void DesktopFlows::inputDialogsTakeEnterTabAndOnlyWindows1251() {
  QFETCH(int, scenario);
  DialogModel model(probeForm());
  model.setText(1009, "KT315");
  model.setInteger(1013, 2);
  model.setAction(1020, [](DialogModel& m) { m.setText(1009, "pressed"); });
  QtUi ui;
  bool stillOpen = false;
  QString hint;
  ModalDriver driver({[&](QWidget* w) {
    if (w->windowTitle() != QStringLiteral("Проба")) return false;
    auto* edit = child<QLineEdit>(w, "c1009");
    auto* combo = child<QComboBox>(w, "c1010");
    switch (scenario) {
      case 0:
        focusOn(edit);
        for (int i = 0; i < 12; ++i) press(Qt::Key_Tab);
        focusOn(edit);
        press(Qt::Key_Return);
        break;
      case 1:
        focusOn(child<QPushButton>(w, "c1020"));
        press(Qt::Key_Return);
        stillOpen = w->isVisible();
        focusOn(combo);
        press(Qt::Key_Return);
        break;
      case 2:
        focusOn(combo);
        combo->clearEditText();
        typeText(combo, QStringLiteral("зе"));
        press(Qt::Key_Return);
        break;
      case 3: {
        focusOn(combo);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);  // past the button, into the group
        hint = QApplication::focusWidget()->objectName();
        press(Qt::Key_Tab);
        hint += ' ' + QApplication::focusWidget()->objectName();
        press(Qt::Key_Backtab);
        hint += ' ' + QApplication::focusWidget()->objectName();
        rejectLater(w);
        break;
      }
      case 4:
        focusOn(edit);
        edit->end(false);
        typeText(edit, QStringLiteral("Ω"));
        hint = QToolTip::isVisible() ? QToolTip::text() : QString();
        edit->insert(QStringLiteral("-Ωм€"));  // as a paste inserts it
        combo->lineEdit()->setText(QStringLiteral("Синий≈"));
        press(Qt::Key_Return);
        break;
    }
    return true;
  }});
  const bool accepted = ui.runDialog(model);
  QVERIFY(driver.done());
  switch (scenario) {
    case 0:
      QVERIFY(accepted);
      break;
    case 1:
      QVERIFY(stillOpen);
      QVERIFY(accepted);
      QCOMPARE(model.text(1009), std::string("pressed"));
      break;
    case 2:
      QVERIFY(accepted);
      QCOMPARE(QString::fromStdString(cp1251ToUtf8(model.text(1010))), QStringLiteral("Зеленый"));
      break;
    case 3:
      QVERIFY(!accepted);
      QCOMPARE(hint, QStringLiteral("c1015 c1 c1015"));
      break;
    case 4:
      QVERIFY(accepted);
      QCOMPARE(hint, refusedCharactersHint(QStringLiteral("Ω")));
      QCOMPARE(QString::fromStdString(cp1251ToUtf8(model.text(1009))), QStringLiteral("KT315-м€"));
      QCOMPARE(QString::fromStdString(cp1251ToUtf8(model.text(1010))), QStringLiteral("Синий"));
      break;
  }
}

// Types and icons come from the name: reading a file to guess its type blocks for good on /proc/kmsg.
void DesktopFlows::fileTypesComeFromNamesAlone() {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {{"stab.dan", "База данных"}, {"INFOVER.DAN", "Файл версии"}, {"zener.cod", "База кодировок"},
               {"prices.pl", "Прайс лист"}, {"scheme.gif", "Файл GIF"},     {"README", "Файл"}};
  for (const auto& c : cases) QCOMPARE(fileTypeText(QString::fromUtf8(c.name), false), QString::fromUtf8(c.type));

  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  useNameOnlyTypes(dialog);
  QAbstractFileIconProvider* icons = dialog.iconProvider();
  QVERIFY(icons);
  if (QFileInfo::exists(QStringLiteral("/proc/kmsg")))
    QCOMPARE(icons->type(QFileInfo(QStringLiteral("/proc/kmsg"))), QStringLiteral("Файл"));
  QCOMPARE(icons->type(QFileInfo(QStringLiteral("/tmp"))), QStringLiteral("Папка"));

  // The columns a user reads: the type from the name, the size in Russian whatever the system's locale.
  QTemporaryDir dir;
  const QString path = writeFile(dir, QStringLiteral("p.pl"), std::string(10, 'x'));
  QAbstractProxyModel* proxy = dialog.proxyModel();
  auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
  QVERIFY(files);
  const QModelIndex file = proxy->mapFromSource(files->index(path));
  QCOMPARE(file.siblingAtColumn(2).data().toString(), QStringLiteral("Прайс лист"));
  QCOMPARE(file.siblingAtColumn(1).data().toString(), QLocale(QLocale::Russian).formattedDataSize(10));
}

// The command line, a drop on the start page and a drop on an open editor all go through one router.
void DesktopFlows::filesOpenInTheEditorOfTheirTypeAndStayRecent() {
  QTemporaryDir dir;
  const QString dan = danFile(dir), cod = codFile(dir);
  const QString pl = writeFile(dir, QStringLiteral("prices.pl"), savePriceFile("1", "s", {{"KT315", "1", "R", 0}}));
  const QString info = writeFile(dir, QStringLiteral("InfoVer.dan"), serializeVersionInfo({77, "1 МБ"}));
  programSettings()->clear();

  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QString seen;
  {
    ModalDriver driver({expectTitle(QStringLiteral("Прайс лист - prices.pl"))});
    window.openFile(pl);
    QVERIFY(driver.done());
  }
  {
    QString number;
    ModalDriver driver({[&](QWidget* w) {
      if (w->windowTitle() != QStringLiteral("Файл версии")) return false;
      number = child<QLineEdit>(w, "c1345")->text();
      rejectLater(w);
      return true;
    }});
    window.openFile(info);
    QVERIFY(driver.done());
    QCOMPARE(number, QStringLiteral("77"));
  }
  {
    // A colour-code file dropped on the open database editor opens the colour-code editor over it.
    QString codTitle;
    ModalDriver driver({[&](QWidget* w) {
                          if (w->windowTitle() != QStringLiteral("Данные - three.dan")) return false;
                          auto* mime = new QMimeData;
                          mime->setUrls({QUrl::fromLocalFile(cod)});
                          QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
                          QApplication::sendEvent(w, &enter);
                          QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
                          QApplication::sendEvent(w, &drop);
                          delete mime;
                          return drop.isAccepted();
                        },
                        expectTitle(QStringLiteral("Кодировка - three.cod"), &codTitle),
                        expectTitle(QStringLiteral("Данные - three.dan"))});
    window.openFile(dan);
    QTRY_VERIFY(driver.done());
  }

  // Файл lists the four most recent files, newest first, in a later run too.
  const QStringList expected{QFileInfo(cod).absoluteFilePath(), QFileInfo(dan).absoluteFilePath(),
                             QFileInfo(pl).absoluteFilePath()};
  QCOMPARE(recentFiles(), expected);
  MainWindow later;
  QMenu* file = later.menuBar()->actions().first()->menu();
  QStringList listed;
  for (QAction* a : file->actions())
    if (!a->isSeparator()) listed << a->text();
  QCOMPARE(listed, (QStringList{QStringLiteral("&Открыть…"), QStringLiteral("&1 ") + expected[0],
                                QStringLiteral("&2 ") + expected[1], QStringLiteral("&3 ") + expected[2],
                                QStringLiteral("&Выход")}));
}

// "Файл" / "Открыть…" and Ctrl+O choose among all three types and open the chosen file's editor.
void DesktopFlows::openTakesAFileOfAnyTypeByCtrlO() {
  QTemporaryDir dir;
  const QString pl = writeFile(dir, QStringLiteral("prices.pl"), savePriceFile("1", "s", {{"KT315", "1", "R", 0}}));
  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QAction* open = window.menuBar()->actions().first()->menu()->actions().first();
  QCOMPARE(open->text(), QStringLiteral("&Открыть…"));
  QCOMPARE(open->shortcut(), QKeySequence(QKeySequence::Open));

  QString filter;
  ModalDriver driver({[&](QWidget* w) {
                        auto* fileDialog = qobject_cast<QFileDialog*>(w);
                        if (!fileDialog) return false;
                        filter = fileDialog->selectedNameFilter();
                        acceptFileDialog(fileDialog, pl);
                        return true;
                      },
                      expectTitle(QStringLiteral("Прайс лист - prices.pl"))});
  focusOn(window.findChild<QAbstractButton*>(QStringLiteral("startButton1")));
  press(Qt::Key_O, Qt::ControlModifier);
  QVERIFY(driver.done());
  QCOMPARE(filter, QStringLiteral("Файлы Quillon (*.dan *.cod *.pl)"));
}

// The About box tells the version the build was given (the one --version and the package tell) and the
// licence.
void DesktopFlows::aboutBoxTellsTheVersionAndTheLicence() {
  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QAction* about = nullptr;
  for (QAction* a : window.menuBar()->actions().last()->menu()->actions())
    if (QString(a->text()).remove(u'&') == QStringLiteral("О программе ...")) about = a;
  QVERIFY(about);
  QStringList texts;
  ModalDriver driver({[&](QWidget* w) {
    if (w->windowTitle() != QStringLiteral("О программе Quillon")) return false;
    for (const QLabel* l : w->findChildren<QLabel*>())
      if (!l->text().isEmpty()) texts << l->text();
    clickLater(w->findChild<QPushButton*>(QStringLiteral("c1")));
    return true;
  }});
  about->trigger();
  QVERIFY(driver.done());
  QVERIFY2(texts.contains(QStringLiteral("Quillon v. " QUILLON_VERSION)), qPrintable(texts.join('|')));
  QVERIFY2(texts.join(' ').contains(QStringLiteral("GNU GPL версии 3 или более поздней")), qPrintable(texts.join('|')));
}

// A recent file deleted since is dropped from the list with a message, and no editor opens on it.
void DesktopFlows::aMissingRecentFileIsDroppedWithAMessage() {
  QTemporaryDir dir;
  const QString kept = QFileInfo(danFile(dir)).absoluteFilePath(), gone = QFileInfo(codFile(dir)).absoluteFilePath();
  programSettings()->clear();
  noteRecentFile(kept);
  noteRecentFile(gone);
  QVERIFY(QFile::remove(gone));

  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QMenu* file = window.menuBar()->actions().first()->menu();
  QAction* recent = file->actions().at(2);
  QCOMPARE(recent->text(), QStringLiteral("&1 ") + gone);
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  ModalDriver driver({[&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    caption = box->windowTitle(), text = box->text(), icon = box->icon(), buttons = box->standardButtons();
    clickLater(box->button(QMessageBox::Ok));
    return true;
  }});
  recent->trigger();  // returns only once every window it opened is closed
  QVERIFY(driver.done());
  QCOMPARE(caption, QStringLiteral("Quillon"));
  QCOMPARE(text, QStringLiteral("Файл «%1» не найден; он удален из списка последних файлов.").arg(gone));
  QCOMPARE(icon, QMessageBox::Warning);
  QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(recentFiles(), QStringList{kept});

  emit file->aboutToShow();
  QStringList listed;
  for (QAction* a : file->actions())
    if (!a->isSeparator()) listed << a->text();
  QCOMPARE(listed, (QStringList{QStringLiteral("&Открыть…"), QStringLiteral("&1 ") + kept, QStringLiteral("&Выход")}));
}

// The settings live in quillon/quillon.conf; an earlier version's file is taken over the first time, moved
// there, and its folder goes once it is empty. A file of that name appearing later is never read.
void DesktopFlows::settingsMoveOnceFromTheOldFolder() {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString oldFolder = config + QStringLiteral("/Local AppWizard-Generated Applications");
  const QString oldFile = oldFolder + QStringLiteral("/Quillon.conf");
  const QString file = config + QStringLiteral("/quillon/quillon.conf");
  const QString kept = programSettings()->fileName();
  QCOMPARE(kept, file);
  const QStringList before = recentFiles();
  QFile::remove(file);
  const auto writeOld = [&](const QStringList& files) {
    QSettings old(oldFile, QSettings::IniFormat);
    old.setValue(QStringLiteral("Recent File List"), files);
  };
  const QStringList earlier{QStringLiteral("/data/a.dan"), QStringLiteral("/data/b.cod")};
  writeOld(earlier);

  QCOMPARE(recentFiles(), earlier);
  QVERIFY(QFileInfo::exists(file));
  QVERIFY(!QFileInfo::exists(oldFile));
  QVERIFY(!QFileInfo::exists(oldFolder));

  writeOld({QStringLiteral("/data/c.pl")});
  noteRecentFile(QStringLiteral("/data/d.pl"));
  QCOMPARE(recentFiles(), (QStringList{QStringLiteral("/data/d.pl")} + earlier));
  QVERIFY(QFileInfo::exists(oldFile));

  QDir(oldFolder).removeRecursively();
  programSettings()->setValue(QStringLiteral("Recent File List"), before);
}

// Each editor opens at the size it was left at, unless that no longer fits the screen.
void DesktopFlows::editorsKeepTheirSizeWhileItFitsTheScreen_data() {
  QTest::addColumn<int>("editor");
  QTest::newRow("database editor") << 0;
  QTest::newRow("colour-code editor") << 1;
  QTest::newRow("price list") << 2;
}

void DesktopFlows::editorsKeepTheirSizeWhileItFitsTheScreen() {
  QFETCH(int, editor);
  void (MainWindow::*const openers[])(const QString&) = {&MainWindow::openDatabaseEditor,
                                                         &MainWindow::openColourCodeEditor, &MainWindow::openPriceList};
  programSettings()->clear();
  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const QSize room = window.screen()->availableGeometry().size();
  const QSize fits = room - QSize(50, 50), tooWide(room.width() + 1, fits.height());

  // Opens the editor and returns the size it came up at, leaving it at `leaveAt` when that is valid.
  QSize shown;
  const auto openAndLeaveAt = [&](const QSize& leaveAt) {
    shown = QSize();
    ModalDriver driver({[&](QWidget* w) {
      if (!dynamic_cast<EditorDialog*>(w)) return false;
      shown = w->size();
      if (leaveAt.isValid()) w->resize(leaveAt);
      rejectLater(w);
      return true;
    }});
    (window.*openers[editor])(QString());
    return driver.done();
  };
  QVERIFY(openAndLeaveAt(fits));
  const QSize defaultSize = shown;
  QVERIFY(defaultSize != fits);
  QVERIFY(openAndLeaveAt(tooWide));
  QCOMPARE(shown, fits);
  QVERIFY(openAndLeaveAt(QSize()));
  QCOMPARE(shown, defaultSize);
}

void DesktopFlows::fileDialogsStartInTheFolderTheirEditorUsedLast() {
  QTemporaryDir dir;
  const QString path = danFile(dir);
  programSettings()->clear();
  QtUi ui;
  const auto openDialogOf = [&](EditorDialog& editor, const std::function<void(QFileDialog*)>& act) {
    editor.setWindowModality(Qt::ApplicationModal);
    editor.show();
    ModalDriver driver({[&](QWidget* w) {
      auto* fileDialog = qobject_cast<QFileDialog*>(w);
      if (!fileDialog) return false;
      act(fileDialog);
      return true;
    }});
    editor.findChild<QPushButton*>("c1001")->click();
    QVERIFY(driver.done());
    editor.hide();
  };
  QTemporaryDir other;
  const QString codPath = codFile(other);
  const auto choose = [](const QString& file) {
    return [file](QFileDialog* d) { acceptFileDialog(d, file); };
  };
  DanDialog database(ui);
  CodeDialog codes(ui);
  openDialogOf(database, choose(path));
  openDialogOf(codes, choose(codPath));
  QCOMPARE(database.filePath(), path);
  QCOMPARE(codes.filePath(), codPath);

  // Each editor's next dialog opens where that editor last chose a file, not where the other did.
  QString folder;
  const auto look = [&](QFileDialog* d) {
    folder = d->directory().absolutePath();
    QTimer::singleShot(0, d, &QDialog::reject);
  };
  openDialogOf(database, look);
  QCOMPARE(folder, QFileInfo(path).absolutePath());
  openDialogOf(codes, look);
  QCOMPARE(folder, QFileInfo(codPath).absolutePath());
}

void DesktopFlows::mainWindowStatusBarAndStartPage() {
  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QStatusBar* status = window.statusBar();
  QVERIFY(!status->isSizeGripEnabled());
  QStringList panes;
  for (QLabel* l : status->findChildren<QLabel*>()) panes << l->accessibleName();
  QCOMPARE(panes, (QStringList{"Caps Lock", "Num Lock", "Scroll Lock"}));

  // A hovered start-page button is normal again once the pointer has left the window.
  StartPage* page = window.startPage();
  QMouseEvent move(QEvent::MouseMove, QPointF(500, 185), page->mapToGlobal(QPointF(500, 185)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(page, &move);
  QCOMPARE(page->buttonState(0), StartPage::ButtonState::Hover);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(page, &leave);
  QCOMPARE(page->buttonState(0), StartPage::ButtonState::Normal);
}

QTEST_MAIN(DesktopFlows)
#include "desktop_test.moc"
