// GUI flows, offscreen: modal dialogs are driven by polling QApplication::activeModalWidget().
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QMenuBar>
#include <QMenu>
#include <QtTest>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <zip.h>

#include <sys/stat.h>

#include "gui/app/main_window.h"
#include "gui/app/recovery_window.h"
#include "gui/app/start_page.h"
#include "core/versionfile/version_editor.h"
#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "gui/colourcode/code_dialog.h"
#include "core/colourcode/code_editor.h"
#include "gui/colourcode/code_entry_dialog.h"
#include "gui/database/dan_dialog.h"
#include "core/database/dan_editor.h"
#include "gui/database/table_window.h"
#include "core/table/family_table.h"
#include "gui/ui/editor_dialog.h"
#include "core/formats/database_file.h"
#include "core/kinds/kinds.h"
#include "gui/pricelist/price_dialog.h"
#include "core/pricelist/price_editor.h"
#include "gui_fixtures.h"
#include "modal_driver.h"
#include "../core/plain_records.h"
#include "core/ui/form.h"
#include "gui/ui/qt_ui.h"

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

QString cell(QTableView* table, int row, int column) { return table->model()->index(row, column).data().toString(); }

std::string cp1251(const char* utf8) { return utf8ToCp1251Lossy(utf8); }

// Answers every message box that comes up with `button` (Escape when it is NoButton), recording each as
// "caption|text".
std::vector<ModalDriver::Step> answerAll(QStringList* seen, QMessageBox::StandardButton button, int count = 4) {
  std::vector<ModalDriver::Step> steps;
  for (int i = 0; i < count; ++i)
    steps.push_back([seen, button](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return false;
      *seen << box->windowTitle() + '|' + box->text();
      if (button == QMessageBox::NoButton)
        QTimer::singleShot(0, box, [box] { QTest::keyClick(box, Qt::Key_Escape); });
      else
        clickLater(box->button(button));
      return true;
    });
  return steps;
}

}  // namespace

class GuiFlows : public QObject {
  Q_OBJECT
  QTemporaryDir settings_;
 private slots:
  // Recent files, folders and table layouts stay out of the user's settings, and out of those of the other
  // GUI tests running beside these.
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(settings_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
  }
  void startPageOpensOnlyInsideButtons();
  void zenerAddWithDuplicateWarningSavesAndReopens();
  void theListFollowsAnEditAndADeleteInTheMiddle();
  void aCopysNameIsTypedOverAndTheKeysGoBackToTheList();
  void anEditorsFileMenuListsItsCommandsAndTheirKeys();
  void versionFileRejectsNonInteger();
  void colourCodesConvertAddDiodeAndSave();
  void priceListEditsAndDeletesTheSelectedNamesake();
  void ctrlZTakesBackAnAddAndTheEditMenuNamesIt();
  void droppedFileOpensInTheDatabaseEditor();
  void optocouplersAddBySubgroupWithPictureAndEditByFamily();
  void untouchedCheckBoxKeepsTheFlagRead();
  void cancelledKindChangeKeepsTheKindAndAsksOnce_data();
  void cancelledKindChangeKeepsTheKindAndAsksOnce();
  void searchKeysFindTheNextLineAndSayWhenNone();
  void checkAndCompareListLinesThatOpenTheirElements();
  void mergeSettlesConflictsInAWindowAndAppliesOneStep();
  void mergeChoiceMovesToTheNextConflict();
  void theTableSortsFiltersEditsInPlaceUndoesAndPastesRowsBack();
  void theTablesCsvExportOffersACsvAndNeverReplacesTheDatabaseUnasked();
  void theTableExportsABookAndImportsEveryTableType();
  void aTableNeedingMoreMemoryThanThereIsLeavesTheEditorAsItWas();
  void theListAndTheTableShowOneCurrentElementAndKeepTheFocus();
  void theTableShowsItsDataFrozenTypeColumnCountsAndKeptWidths();
  void saveDialogsOfferTheirTypesNameAndTheChosenTypesExtension();
  void enterInATextBoxNeverClosesAnEditor_data();
  void enterInATextBoxNeverClosesAnEditor();
  void changesLeftUnsavedAreOfferedAndRestoredAtStart();
  void aFileChangedOnDiskIsOfferedForReloadAndAHeldOneOpensReadOnly();
};

void GuiFlows::startPageOpensOnlyInsideButtons() {
  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  StartPage* page = window.startPage();
  QVERIFY(!window.findChild<QWidget*>("toolbar")->isVisible());

  // Records and closes every modal window that opens.
  QStringList opened;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget()); w && w->isVisible()) {
      opened << w->windowTitle();
      QTimer::singleShot(0, w, &QDialog::reject);
    }
  });
  closer.start(10);

  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(490, 175));  // the button's corner pixel
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(514, 190));  // its right edge
  QCoreApplication::processEvents();
  QCOMPARE(opened, QStringList());

  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(491, 176));
  QCOMPARE(opened, QStringList{QStringLiteral("Данные")});
  QCOMPARE(page->buttonState(0), StartPage::ButtonState::Normal);

  // Pressed on button 1, dragged to button 2: button 1 stays pressed, and the release opens button 2's.
  opened.clear();
  QTest::mousePress(page, Qt::LeftButton, {}, QPoint(500, 185));
  QMouseEvent move(QEvent::MouseMove, QPointF(500, 265), page->mapToGlobal(QPointF(500, 265)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(page, &move);
  QCOMPARE(page->buttonState(0), StartPage::ButtonState::Pressed);
  QCOMPARE(page->buttonState(1), StartPage::ButtonState::Hover);
  QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(500, 265));
  QCOMPARE(opened.size(), 1);
  QVERIFY(opened.first() != QStringLiteral("Данные"));
  QCOMPARE(page->buttonState(0), StartPage::ButtonState::Normal);

  // From the keyboard and the accessibility tree: each button is named as its label, Tab reaches it and
  // Enter opens its editor.
  opened.clear();
  QStringList names;
  for (const char* name : {"startButton1", "startButton2", "startButton3"})
    names << page->findChild<QAbstractButton*>(QString::fromLatin1(name))->accessibleName();
  QCOMPARE(names, (QStringList{QStringLiteral("1. Редактор базы данных"), QStringLiteral("2. Редактор базы кодировок"),
                               QStringLiteral("3. Прайс лист")}));
  auto* first = page->findChild<QAbstractButton*>(QStringLiteral("startButton1"));
  QApplication::setActiveWindow(&window);
  first->setFocus(Qt::TabFocusReason);
  QTest::keyClick(first, Qt::Key_Return);
  QTRY_COMPARE(opened, QStringList{QStringLiteral("Данные")});
}

// "Файл" in an editor: its file commands with their keys; an entry does what its button does.
void GuiFlows::anEditorsFileMenuListsItsCommandsAndTheirKeys() {
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  auto* bar = dialog.findChild<QMenuBar*>();
  QVERIFY(bar);
  QCOMPARE(bar->actions().first()->text(), QStringLiteral("&Файл"));
  QMenu* file = bar->actions().first()->menu();
  QStringList listed;
  for (QAction* a : file->actions())
    if (!a->isSeparator()) listed << a->text() + '|' + a->shortcut().toString();
  QCOMPARE(listed, (QStringList{QStringLiteral("&Открыть…|Ctrl+O"), QStringLiteral("&Сохранить\tCtrl+S|"),
                                QStringLiteral("Сохранить &как…|Ctrl+Shift+S"), QStringLiteral("О&бъединить…|"),
                                QStringLiteral("&Закрыть|")}));
  bool asked = false;
  ModalDriver saveAs({[&](QWidget* w) {
    if (!qobject_cast<QFileDialog*>(w)) return false;
    asked = true;
    rejectLater(w);
    return true;
  }});
  file->actions().at(2)->trigger();
  QVERIFY(saveAs.done());
  QVERIFY(asked);
}

// The list moves only the rows a command changed; what it shows is still the editor's lines, in order.
void GuiFlows::theListFollowsAnEditAndADeleteInTheMiddle() {
  QTemporaryDir dir;
  const QString path =
      zenerDatabase(dir, QStringLiteral("stab.dan"), {zener("A1", "5.6"), zener("B2", "12"), zener("C3", "15")});
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(path);
  auto* list = child<QListView>(&dialog, "c1023");
  list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);

  ModalDriver edit({[&](QWidget* w) {
    if (w->windowTitle() != QStringLiteral("Стабилитроны и стабисторы")) return false;
    child<QLineEdit>(w, "c1009")->setText(QStringLiteral("B2-new"));
    clickLater(child<QPushButton>(w, "c1"));
    return true;
  }});
  child<QPushButton>(&dialog, "c1015")->click();
  QVERIFY(edit.done());
  QCOMPARE(lines(list), (QStringList{QStringLiteral("A1"), QStringLiteral("B2-new"), QStringLiteral("C3")}));
  QCOMPARE(list->currentIndex().row(), 1);

  QStringList seen;
  ModalDriver remove(answerAll(&seen, QMessageBox::Yes, 1));
  child<QPushButton>(&dialog, "c1022")->click();
  QVERIFY(remove.done());
  QCOMPARE(lines(list), (QStringList{QStringLiteral("A1"), QStringLiteral("C3")}));
  QCOMPARE(list->currentIndex().row(), 0);
  QCOMPARE(selectedRowOf(list), 0);
}

// "Копировать + Добавить" opens with the copied type name selected, so that the new name typed replaces
// it; after OK of an element's dialog, from whichever button, the keys go on in the list.
void GuiFlows::aCopysNameIsTypedOverAndTheKeysGoBackToTheList() {
  QTemporaryDir dir;
  const QString path = zenerDatabase(dir, QStringLiteral("stab.dan"), {zener("A1", "5.6"), zener("KT3102A", "12")});
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  dialog.openPath(path);
  auto* list = child<QListView>(&dialog, "c1023");
  list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
  struct Case {
    const char* button;
    const char* typed;
    const char* expectedName;  // the type name on OK
  };
  const Case cases[] = {{"c1086", "KT3102B", "KT3102B"}, {"c1015", "", "KT3102B"}, {"c1003", "C3", "C3"}};
  for (const Case& c : cases) {
    QString name;
    bool typedIntoFocus = false;
    ModalDriver entry({[&](QWidget* w) {
      auto* type = w->findChild<QLineEdit*>(QStringLiteral("c1009"));
      if (!type) return false;
      if (!QTest::qWaitForWindowActive(w)) return false;
      typedIntoFocus = QApplication::focusWidget() == type;
      QTest::keyClicks(type, QString::fromLatin1(c.typed));
      name = type->text();
      clickLater(child<QPushButton>(w, "c1"));
      return true;
    }});
    auto* button = child<QPushButton>(&dialog, c.button);
    button->setFocus();
    button->click();
    QVERIFY2(entry.done(), c.button);
    QCOMPARE(name, QString::fromLatin1(c.expectedName));
    if (c.button == std::string_view("c1086")) QVERIFY(typedIntoFocus);
    // The editor's own focus, which its window gives the keys once it is active again.
    QVERIFY2(dialog.focusWidget() == list, c.button);
  }
  QStringList shown = lines(list);
  shown.sort();
  QCOMPARE(shown, (QStringList{QStringLiteral("A1"), QStringLiteral("C3"), QStringLiteral("KT3102A"),
                               QStringLiteral("KT3102B")}));
}

void GuiFlows::zenerAddWithDuplicateWarningSavesAndReopens() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = zenerDatabase(dir, QStringLiteral("stab.dan"), {zener("KS156A", "5.6"), zener("BZX55C12", "12")});

  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(path);
  auto* list = child<QListView>(&dialog, "c1023");
  QCOMPARE(list->model()->rowCount(), 2);
  QCOMPARE(list->currentIndex().row(), 0);
  QCOMPARE(child<QLineEdit>(&dialog, "c1016")->text(), QStringLiteral("TSR28"));
  QCOMPARE(child<QLineEdit>(&dialog, "c1017")->text(), QStringLiteral("SPECIFIC_DAN_STAB"));
  QCOMPARE(child<QLineEdit>(&dialog, "c1085")->text(), QStringLiteral("7"));
  QVERIFY(child<QPushButton>(&dialog, "c1356")->isEnabled());

  // Search as you type ignores case.
  child<QLineEdit>(&dialog, "c1442")->setText(QStringLiteral("bzx"));
  QCOMPARE(list->currentIndex().row(), 1);

  QString warning;
  ModalDriver add({
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Стабилитроны и стабисторы")) return false;
        child<QLineEdit>(w, "c1009")->setText(QStringLiteral("BZX55C12"));
        child<QPushButton>(w, "c1371")->click();  // "00": the voltage from the type's end
        child<QComboBox>(w, "c1093")->setCurrentText(QStringLiteral("Прецизионные"));
        child<QComboBox>(w, "c1094")->setCurrentText(QStringLiteral("Стабисторы"));
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
      [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return false;
        warning = box->windowTitle() + '|' + box->text();
        clickLater(box->button(QMessageBox::Ok));
        return true;
      },
  });
  child<QPushButton>(&dialog, "c1003")->click();
  QVERIFY(add.done());
  QCOMPARE(warning, QStringLiteral("Предупреждение|Введенный элемент в базе данных уже существует!!!\n"
                                   "Следует отредактировать его или удалить."));
  QCOMPARE(list->model()->rowCount(), 3);
  QCOMPARE(list->currentIndex().row(), 2);
  QCOMPARE(listLine(list, 1), QStringLiteral("BZX55C12"));
  QCOMPARE(listLine(list, 2), QStringLiteral("BZX55C12"));

  // Escape with unsaved changes asks first; Cancel keeps the editor open.
  QString question;
  ModalDriver cancel({[&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    question = box->text();
    clickLater(box->button(QMessageBox::Cancel));
    return true;
  }});
  QTest::keyClick(&dialog, Qt::Key_Escape);
  QVERIFY(cancel.done());
  QCOMPARE(question, QStringLiteral("Сохранить изменения?"));
  QVERIFY(dialog.isVisible());

  child<QPushButton>(&dialog, "c1356")->click();
  dialog.close();  // saved: closes without a question
  QVERIFY(!dialog.isVisible());

  const QByteArray bytes = fileBytes(path);
  const LoadResult r = loadDatabase(std::string_view(bytes.constData(), bytes.size()), *kindAt(0));
  QVERIFY(!r.error);
  QCOMPARE(r.db.versionTag, std::string("TSR28"));
  QCOMPARE(r.db.databaseCode.value_or(-1), 7);
  QCOMPARE(r.db.elements.size(), size_t(3));
  const Element& added = r.db.elements[2];
  QCOMPARE(added.text(0), std::string_view("BZX55C12"));
  QCOMPARE(added.text(4), std::string_view("12"));  // uNom
  QCOMPARE(added.text(15), std::string_view("PR"));  // purpose
  QCOMPARE(added.text(16), std::string_view("R"));   // standard: the add default
  QCOMPARE(added.text(17), std::string_view("SB"));  // zenerKind

  DanDialog again(ui);
  again.show();
  again.openPath(path);
  auto* list2 = child<QListView>(&again, "c1023");
  QCOMPARE(list2->model()->rowCount(), 3);
  QCOMPARE(listLine(list2, 0), QStringLiteral("KS156A"));
  QCOMPARE(listLine(list2, 2), QStringLiteral("BZX55C12"));

  // Choosing another kind starts an empty database of it, with its subgroups.
  auto* kinds = child<QListWidget>(&again, "c1147");
  QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, kinds->visualItemRect(kinds->item(2)).center());
  QCOMPARE(child<QLineEdit>(&again, "c1017")->text(), QStringLiteral("SPECIFIC_DAN_TRANZ"));
  auto* subgroups = child<QListWidget>(&again, "c1145");
  QCOMPARE(subgroups->count(), 5);
  QCOMPARE(subgroups->currentRow(), 0);
  QCOMPARE(list2->model()->rowCount(), 0);
  QVERIFY(!child<QPushButton>(&again, "c1356")->isEnabled());
}

void GuiFlows::versionFileRejectsNonInteger() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("InfoVer.dan"));
  const auto isForm = [](QWidget* w) { return w->windowTitle() == QStringLiteral("Файл версии"); };

  QString first, rejection;
  QString focused;
  ModalDriver driver({
      [&](QWidget* w) {
        if (!isForm(w)) return false;
        first = child<QLineEdit>(w, "c1345")->text();
        child<QLineEdit>(w, "c1345")->setText(QStringLiteral("9.2"));
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
      [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return false;
        rejection = box->text();
        clickLater(box->button(QMessageBox::Ok));
        return true;
      },
      [&](QWidget* w) {
        if (!isForm(w)) return false;  // still open after the rejection
        focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
        child<QLineEdit>(w, "c1345")->setText(QStringLiteral("92"));
        child<QLineEdit>(w, "c1346")->setText(QStringLiteral("23,4 МБ"));
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
  });
  QtUi ui;
  QVERIFY(editVersionFile(ui, path.toStdString()));
  QVERIFY(driver.done());
  QCOMPARE(first, QStringLiteral("0"));
  QCOMPARE(rejection, QStringLiteral("Enter an integer."));
  QCOMPARE(focused, QStringLiteral("c1345"));

  QCOMPARE(fileBytes(path), QByteArray("\x5c\0\0\0\x07", 5) + QByteArray::fromStdString(utf8ToCp1251Lossy("23,4 МБ")));
}

void GuiFlows::colourCodesConvertAddDiodeAndSave() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString oldPath = dir.filePath(QStringLiteral("old.cod"));
  const QString newPath = dir.filePath(QStringLiteral("diodes"));
  {
    // The previous layout: no group after the appearance.
    ArchiveWriter w;
    w.writeString("TSR22");
    w.writeString("SPECIFIC_CODE_STAB");
    w.writeInt(2);
    for (const auto& [type, band1, band2, appearance] :
         {std::tuple{"KC133", "Синий", "Черный", 12}, std::tuple{"KC139", "зел", "", 1}}) {
      for (const std::string& text : {std::string(type), cp1251(band1), cp1251(band2), std::string(),
                                      std::string("r1"), std::string(), std::string()})
        w.writeString(text);
      w.writeInt(appearance);
    }
    writeFile(oldPath, w.bytes());
  }

  QtUi ui;
  registerCodeEntryDialogs(ui);
  CodeDialog dialog(ui);
  dialog.show();
  auto* list = child<QListView>(&dialog, "c1000");

  QString conversion;
  ModalDriver open({chooseFile(oldPath), answer(&conversion, QMessageBox::Ok)});
  child<QPushButton>(&dialog, "c1001")->click();
  QVERIFY(open.done());
  QCOMPARE(conversion, QStringLiteral("Внимание|Этот файл от старой версии 2.2.\n"
                                      "Будет произведена автоматическая конвертация\nв новую версию 2.3."));
  QCOMPARE(list->model()->rowCount(), 2);
  QCOMPARE(listLine(list, 0), QStringLiteral("KC133 Синий+Черный"));
  QCOMPARE(listLine(list, 1), QStringLiteral("KC139 зел"));
  QCOMPARE(selectedRowOf(list), 0);
  QCOMPARE(child<QLineEdit>(&dialog, "c1016")->text(), QStringLiteral("TSR23"));

  child<QPushButton>(&dialog, "c1020")->click();
  QCOMPARE(child<QLineEdit>(&dialog, "c1017")->text(), QStringLiteral("SPECIFIC_CODE_DIOD"));

  // The second line, edited as a diode: its band shown as the colour it begins, its picture's button checked.
  // Then the first line, whose appearance lies beyond the buttons: none is checked, and OK keeps none.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
  QCOMPARE(dialog.editor().currentIndex(), 1);
  QString band1, checked;
  int radios = 0;
  ModalDriver edit({[&](QWidget* w) {
    if (w->windowTitle() != QStringLiteral("Диоды")) return false;
    band1 = child<QComboBox>(w, "c1010")->currentText();
    const auto buttons = w->findChildren<QRadioButton*>();
    radios = static_cast<int>(buttons.size());
    for (QRadioButton* b : buttons)
      if (b->isChecked()) checked += b->objectName();
    clickLater(child<QPushButton>(w, "c1"));
    return true;
  }});
  child<QPushButton>(&dialog, "c1015")->click();
  QVERIFY(edit.done());
  QCOMPARE(band1, QStringLiteral("Зеленый"));
  QCOMPARE(radios, 11);
  QCOMPARE(checked, QStringLiteral("c1014"));

  list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
  checked.clear();
  ModalDriver editFirst({[&](QWidget* w) {
    if (w->windowTitle() != QStringLiteral("Диоды")) return false;
    for (QRadioButton* b : w->findChildren<QRadioButton*>())
      if (b->isChecked()) checked += b->objectName();
    clickLater(child<QPushButton>(w, "c1"));
    return true;
  }});
  child<QPushButton>(&dialog, "c1015")->click();
  QVERIFY(editFirst.done());
  QCOMPARE(checked, QString());
  QCOMPARE(selectedRowOf(list), 0);

  QString preset;
  bool firstChecked = false;
  ModalDriver add({[&](QWidget* w) {
    if (w->windowTitle() != QStringLiteral("Диоды")) return false;
    preset = child<QComboBox>(w, "c1093")->currentText();
    firstChecked = child<QRadioButton>(w, "c1013")->isChecked();
    child<QLineEdit>(w, "c1009")->setText(QStringLiteral("KD521"));
    child<QComboBox>(w, "c1010")->setCurrentIndex(7);
    child<QComboBox>(w, "c1011")->setEditText(QStringLiteral("Фиолетовый"));  // not one of the nine
    child<QComboBox>(w, "c1021")->setCurrentIndex(8);
    child<QRadioButton>(w, "c1193")->click();
    child<QComboBox>(w, "c1093")->setCurrentIndex(2);
    clickLater(child<QPushButton>(w, "c1"));
    return true;
  }});
  child<QPushButton>(&dialog, "c1003")->click();
  QVERIFY(add.done());
  QCOMPARE(preset, QStringLiteral("Группа 1"));
  QVERIFY(firstChecked);
  QCOMPARE(list->model()->rowCount(), 3);
  QCOMPARE(listLine(list, 2), QStringLiteral("KD521 Красный+Фиолетовый+Голубой"));
  QCOMPARE(selectedRowOf(list), 2);

  ModalDriver save({chooseFile(newPath)});
  child<QPushButton>(&dialog, "c1002")->click();
  QVERIFY(save.done());
  child<QPushButton>(&dialog, "c1")->click();  // saved: closes without a question
  QVERIFY(!dialog.isVisible());

  const QByteArray bytes = fileBytes(newPath + QStringLiteral(".cod"));  // a name typed without an extension gets its type's
  const CodeLoad r = loadCodeFile(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  QVERIFY(!r.error);
  QCOMPARE(r.file.versionTag, std::string("TSR23"));
  QCOMPARE(r.file.familySignature, std::string("SPECIFIC_CODE_DIOD"));
  QCOMPARE(r.file.entries.size(), size_t(3));
  QCOMPARE(r.file.entries[0].appearance, -1);
  QCOMPARE(r.file.entries[0].reserved1, std::string("r1"));
  QCOMPARE(r.file.entries[1].band1, cp1251("Зеленый"));
  QCOMPARE(r.file.entries[1].appearance, 1);
  QVERIFY(r.file.entries[2] == (CodeEntry{"KD521", cp1251("Красный"), cp1251("Фиолетовый"), cp1251("Голубой"), "",
                                          "", "", 4, "G3"}));
}

void GuiFlows::priceListEditsAndDeletesTheSelectedNamesake() {
  QtUi ui;
  PriceDialog dialog(ui);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* table = child<QTableView>(&dialog, "c1145");
  auto* categories = child<QListWidget>(&dialog, "c1147");
  QCOMPARE(categories->currentRow(), 0);
  QTest::mouseClick(categories->viewport(), Qt::LeftButton, {},
                    categories->visualItemRect(categories->item(1)).center());
  QCOMPARE(dialog.editor().currentCategory(), 1);

  const auto addItem = [&](const QString& price) {
    QString standard;
    ModalDriver add({[&](QWidget* w) {
      if (w->windowTitle() != QStringLiteral("Добавить элемент в прайс лист")) return false;
      standard = child<QComboBox>(w, "c1090")->currentText();
      child<QLineEdit>(w, "c1009")->setText(QStringLiteral("КТ315"));
      child<QLineEdit>(w, "c1085")->setText(price);
      clickLater(child<QPushButton>(w, "c1"));
      return true;
    }});
    child<QPushButton>(&dialog, "c1003")->click();
    QVERIFY(add.done());
    QCOMPARE(standard, QStringLiteral("Отечественные"));
  };
  addItem(QStringLiteral("10"));
  addItem(QStringLiteral("12"));
  QCOMPARE(table->model()->rowCount(), 2);
  QCOMPARE(cell(table, 0, 1), QStringLiteral("12"));  // the last item on top
  QCOMPARE(cell(table, 1, 1), QStringLiteral("10"));
  QCOMPARE(selectedRowOf(table), 0);

  // The bottom row, chosen with the keyboard, is the first item: Edit must change that one.
  table->setFocus();
  QTest::keyClick(table, Qt::Key_Down);
  QCOMPARE(selectedRowOf(table), 1);
  QString shownPrice;
  ModalDriver edit({[&](QWidget* w) {
    if (w->windowTitle() != QStringLiteral("Добавить элемент в прайс лист")) return false;
    shownPrice = child<QLineEdit>(w, "c1085")->text();
    child<QLineEdit>(w, "c1085")->setText(QStringLiteral("11"));
    clickLater(child<QPushButton>(w, "c1"));
    return true;
  }});
  child<QPushButton>(&dialog, "c1015")->click();
  QVERIFY(edit.done());
  QCOMPARE(shownPrice, QStringLiteral("10"));
  const auto items = priceItemsOf(dialog.editor().items());
  QCOMPARE(items.size(), size_t(2));
  QCOMPARE(items[0].price, std::string("11"));
  QCOMPARE(items[1].price, std::string("12"));
  QCOMPARE(cell(table, 1, 1), QStringLiteral("11"));
  QCOMPARE(selectedRowOf(table), 1);

  QString question;
  ModalDriver remove({answer(&question, QMessageBox::Yes)});
  child<QPushButton>(&dialog, "c1022")->click();
  QVERIFY(remove.done());
  QCOMPARE(question, QStringLiteral("Предупреждение|Удалить текущий элемент ?"));
  QCOMPARE(dialog.editor().items().size(), size_t(1));
  QCOMPARE(priceItem(dialog.editor().items()[0]).price, std::string("12"));
  QCOMPARE(table->model()->rowCount(), 1);
  QCOMPARE(selectedRowOf(table), 0);
  QCOMPARE(dialog.editor().currentRow(), 0);

  // Enter in a text box only ends the edit; Escape asks about the unsaved items first.
  auto* version = child<QLineEdit>(&dialog, "c1016");
  QTest::keyClicks(version, "v1");
  QString close;
  ModalDriver discard({answer(&close, QMessageBox::No)});
  QTest::keyClick(version, Qt::Key_Return);
  QVERIFY(dialog.isVisible());
  QVERIFY(close.isEmpty());
  QTest::keyClick(version, Qt::Key_Escape);
  QVERIFY(discard.done());
  QCOMPARE(close, QStringLiteral("Предупреждение|Сохранить изменения?"));
  QVERIFY(!dialog.isVisible());
}

// A file dropped on the start page opens the database editor on it, as the command line does.
void GuiFlows::ctrlZTakesBackAnAddAndTheEditMenuNamesIt() {
  QtUi ui;
  PriceDialog dialog(ui);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* table = child<QTableView>(&dialog, "c1145");
  ModalDriver add({[&](QWidget* w) {
    if (w->windowTitle() != QStringLiteral("Добавить элемент в прайс лист")) return false;
    child<QLineEdit>(w, "c1009")->setText(QStringLiteral("КТ315"));
    clickLater(child<QPushButton>(w, "c1"));
    return true;
  }});
  child<QPushButton>(&dialog, "c1003")->click();
  QVERIFY(add.done());
  QCOMPARE(table->model()->rowCount(), 1);
  QVERIFY(dialog.windowTitle().endsWith(QStringLiteral(" *")));

  QMenu* edit = nullptr;
  for (QAction* a : dialog.findChild<QMenuBar*>()->actions())
    if (a->text().remove('&') == QStringLiteral("Правка")) edit = a->menu();
  QVERIFY(edit);
  const auto entries = [edit] {
    QStringList texts;
    for (QAction* a : edit->actions()) texts << a->text().remove('&') + (a->isEnabled() ? "" : " (off)");
    return texts;
  };
  QCOMPARE(entries(), (QStringList{QStringLiteral("Отменить: добавление «КТ315»"), QStringLiteral("Повторить (off)")}));

  focusOn(table);
  QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(table->model()->rowCount(), 0);
  QVERIFY(dialog.editor().items().empty());
  QVERIFY(!dialog.windowTitle().endsWith(QStringLiteral(" *")));
  QCOMPARE(entries(), (QStringList{QStringLiteral("Отменить (off)"), QStringLiteral("Повторить: добавление «КТ315»")}));
  QTest::keyClick(table, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(table->model()->rowCount(), 1);
  QCOMPARE(selectedRowOf(table), 0);
}

void GuiFlows::droppedFileOpensInTheDatabaseEditor() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = zenerDatabase(dir, QStringLiteral("dropped.dan"), {zener("KS156A", "5.6")}, 3);
  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  QString line, tag;
  ModalDriver driver({[&](QWidget* w) {
    auto* list = w->findChild<QListView*>(QStringLiteral("c1023"));
    // The file is opened once the editor is on screen.
    if (!w->windowTitle().startsWith(QStringLiteral("Данные")) || !list || list->model()->rowCount() == 0) return false;
    line = listLine(list, 0);
    tag = child<QLineEdit>(w, "c1016")->text();
    rejectLater(w);
    return true;
  }});
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.startPage(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.startPage(), &drop);
  QTRY_VERIFY(driver.done());
  QCOMPARE(line, QStringLiteral("KS156A"));
  QCOMPARE(tag, QStringLiteral("TSR28"));
}

// An old optocoupler file: converted, a thyristor one added from its subgroup with the package picked by
// "<", a transistor one edited in its own form whatever subgroup is selected; saved and read back.
void GuiFlows::optocouplersAddBySubgroupWithPictureAndEditByFamily() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("optp.dan"));
  const QString picture = dir.filePath(QStringLiteral("DIP-8.gif"));
  {
    ArchiveWriter w;
    w.writeString("TSR46");
    w.writeString("SPECIFIC_DAN_OPTP");
    w.writeInt(1);
    w.writeInt(2);
    for (const char* v : {"AOT101", "TR", "E", "DIP", "4N25"}) w.writeString(v);
    for (int i = 0; i < 12; ++i) w.writeString("t" + std::to_string(i));
    writeFile(path, w.bytes());
    writeFile(picture, {});
  }
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  QString conversion;
  ModalDriver open({answer(&conversion, QMessageBox::Ok)});
  dialog.openPath(path);
  QVERIFY(open.done());
  QVERIFY(conversion.startsWith(QStringLiteral("Внимание|Этот файл от старой версии 4.6.")));
  auto* subgroups = child<QListWidget>(&dialog, "c1145");
  QCOMPARE(subgroups->count(), 3);
  QTest::mouseClick(subgroups->viewport(), Qt::LeftButton, {}, subgroups->visualItemRect(subgroups->item(2)).center());
  QCOMPARE(dialog.editor().subgroupCode(), 9);

  QString standard, chosen;
  ModalDriver add({
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Оптопары - тиристорные")) return false;
        standard = child<QComboBox>(w, "c1090")->currentText();
        child<QLineEdit>(w, "c1009")->setText(QStringLiteral("AOU103"));
        child<QLineEdit>(w, "c1267")->setText(QStringLiteral("50"));
        clickLater(child<QPushButton>(w, "c1269"));
        return true;
      },
      chooseFile(picture),
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Оптопары - тиристорные")) return false;
        chosen = child<QLineEdit>(w, "c1137")->text();
        if (chosen.isEmpty()) return false;  // the chooser's answer not in yet
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
  });
  child<QPushButton>(&dialog, "c1003")->click();
  QTRY_VERIFY(add.done());
  QCOMPARE(standard, QStringLiteral("Отечественные"));
  QCOMPARE(chosen, QStringLiteral("DIP-8"));
  auto* list = child<QListView>(&dialog, "c1023");
  QCOMPARE(list->model()->rowCount(), 2);
  QCOMPARE(listLine(list, 1), QStringLiteral("AOU103"));

  list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
  QString shown, shownStandard;
  ModalDriver edit({[&](QWidget* w) {
    if (w->windowTitle() != QStringLiteral("Оптопары - транзисторные")) return false;
    shown = child<QLineEdit>(w, "c1210")->text();
    shownStandard = child<QComboBox>(w, "c1090")->currentText();
    child<QLineEdit>(w, "c1251")->setText(QStringLiteral("scheme"));
    clickLater(child<QPushButton>(w, "c1"));
    return true;
  }});
  child<QPushButton>(&dialog, "c1015")->click();
  QVERIFY(edit.done());
  QCOMPARE(shown, QStringLiteral("t7"));
  QCOMPARE(shownStandard, QStringLiteral("Зарубежные"));
  child<QPushButton>(&dialog, "c1356")->click();
  dialog.close();

  const QByteArray bytes = fileBytes(path);
  const LoadResult r = loadDatabase(std::string_view(bytes.constData(), bytes.size()), *kindAt(6));
  QVERIFY(!r.error);
  QCOMPARE(r.db.versionTag, std::string("TSR47"));
  QCOMPARE(r.db.elements.size(), size_t(2));
  QCOMPARE(r.db.elements[0].size(), size_t(18));
  QCOMPARE(r.db.elements[0].text(5), std::string_view("scheme"));
  const Element& added = r.db.elements[1];
  QCOMPARE(added.size(), size_t(20));
  QCOMPARE(added.text(1), std::string_view("TI"));
  QCOMPARE(added.text(2), std::string_view("R"));
  QCOMPARE(added.text(3), std::string_view("DIP-8"));
  QCOMPARE(added.text(18), std::string_view("50"));
}

// A flag read as 5 shows a ticked box; OK without touching it keeps 5, unticking gives 0.
void GuiFlows::untouchedCheckBoxKeepsTheFlagRead() {
  static const FormDecl form{900, "Флаг", {ControlDecl{1500, ControlDecl::Type::Check, "Есть параметры"}}};
  QtUi ui;
  for (const bool untick : {false, true}) {
    DialogModel model(form);
    model.setInteger(1500, 5);
    bool shownChecked = false;
    ModalDriver driver({[&](QWidget* w) {
      if (w->windowTitle() != QStringLiteral("Флаг")) return false;
      auto* box = child<QCheckBox>(w, "c1500");
      shownChecked = box->isChecked();
      if (untick) box->setChecked(false);
      clickLater(child<QPushButton>(w, "c1"));
      return true;
    }});
    QVERIFY(ui.runDialog(model));
    QVERIFY(driver.done());
    QVERIFY(shownChecked);
    QCOMPARE(model.integer(1500), untick ? 0 : 5);
  }
}

// A changed database, and the kind list moved by the keyboard or the mouse: Cancel on the save question
// (by its button or by Escape) puts the kind back, and nothing is asked again, not even on a later Enter.
void GuiFlows::cancelledKindChangeKeepsTheKindAndAsksOnce_data() {
  QTest::addColumn<bool>("byKeyboard");
  QTest::addColumn<bool>("byEscape");
  QTest::newRow("Down, Отмена") << true << false;
  QTest::newRow("Down, Escape") << true << true;
  QTest::newRow("click, Отмена") << false << false;
  QTest::newRow("click, Escape") << false << true;
}

void GuiFlows::cancelledKindChangeKeepsTheKindAndAsksOnce() {
  QFETCH(bool, byKeyboard);
  QFETCH(bool, byEscape);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = zenerDatabase(dir, QStringLiteral("stab.dan"), {zener("KS156A", "5.6"), zener("BZX55C12", "12")});
  const QByteArray original = fileBytes(path);
  QtUi ui;
  DanDialog dialog(ui);
  dialog.setWindowModality(Qt::ApplicationModal);  // as the start page runs it
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  dialog.openPath(path);
  QStringList seen;
  {
    ModalDriver remove(answerAll(&seen, QMessageBox::Yes, 1));
    child<QPushButton>(&dialog, "c1022")->click();
    QVERIFY(remove.done());
  }
  QCOMPARE(dialog.editor().elementCount(), 1);

  auto* kinds = child<QListWidget>(&dialog, "c1147");
  QCOMPARE(kinds->currentRow(), 0);
  seen.clear();
  {
    ModalDriver cancel(answerAll(&seen, byEscape ? QMessageBox::NoButton : QMessageBox::Cancel));
    if (byKeyboard) {
      focusOn(kinds);
      QTest::keyClick(kinds, Qt::Key_Down);
    } else {
      QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, kinds->visualItemRect(kinds->item(3)).center());
    }
    QCoreApplication::processEvents();
    QCOMPARE(seen, QStringList{QStringLiteral("Предупреждение|Сохранить изменения?")});

    // The kind shown is selected and current again, and Enter on it neither asks nor switches.
    QCOMPARE(kinds->currentRow(), 0);
    QCOMPARE(selectedRowOf(kinds), 0);
    focusOn(kinds);
    QTest::keyClick(kinds, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(seen.size(), 1);
  }
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.editor().currentKind(), 0);
  QCOMPARE(dialog.editor().elementCount(), 1);
  QVERIFY(dialog.editor().modified());
  QCOMPARE(child<QLineEdit>(&dialog, "c1017")->text(), QStringLiteral("SPECIFIC_DAN_STAB"));
  QCOMPARE(fileBytes(path), original);

  // Moving on with No switches the kind, unsaved changes dropped as asked.
  seen.clear();
  ModalDriver discard(answerAll(&seen, QMessageBox::No, 1));
  focusOn(kinds);
  QTest::keyClick(kinds, Qt::Key_Down);
  QVERIFY(discard.done());
  QCOMPARE(dialog.editor().currentKind(), 1);
  QCOMPARE(kinds->currentRow(), 1);
  QCOMPARE(fileBytes(path), original);
  dialog.reject();
}

// Ctrl+F goes to the search box; Enter there, F3 and "Поиск" go to the next line holding the text,
// wrapping; a text nowhere found is said so and leaves the line where it was.
void GuiFlows::searchKeysFindTheNextLineAndSayWhenNone() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = zenerDatabase(
      dir, QStringLiteral("stab.dan"),
      {zener("KS156A", "5.6"), zener("BZX55C12", "12"), zener("KS133A", "3.3"), zener("D814", "9")});
  QtUi ui;
  DanDialog dialog(ui);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  dialog.openPath(path);
  auto* list = child<QListView>(&dialog, "c1023");
  auto* search = child<QLineEdit>(&dialog, "c1442");
  QCOMPARE(search->accessibleName(), QStringLiteral("Поиск"));
  focusOn(list);
  QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), search);

  QStringList seen;
  {  // Nothing is said while every search finds a line.
    ModalDriver none(answerAll(&seen, QMessageBox::Ok));
    QTest::keyClicks(search, "ks");
    QCOMPARE(selectedRowOf(list), 0);  // as typed, the current line holds it already
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(selectedRowOf(list), 2);
    QTest::keyClick(search, Qt::Key_F3);
    QCOMPARE(selectedRowOf(list), 0);  // wrapped
    child<QPushButton>(&dialog, "c1443")->click();
    QCOMPARE(selectedRowOf(list), 2);
    focusOn(list);
    QTest::keyClick(list, Qt::Key_F3);
    QCOMPARE(selectedRowOf(list), 0);
  }
  QCOMPARE(seen, QStringList());
  QVERIFY(dialog.isVisible());

  search->setText(QStringLiteral("zzz"));
  QCOMPARE(selectedRowOf(list), 0);
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString told;
  ModalDriver notFound({[&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    told = box->windowTitle() + '|' + box->text();
    icon = box->icon();
    clickLater(box->button(QMessageBox::Ok));
    return true;
  }});
  focusOn(search);
  QTest::keyClick(search, Qt::Key_Return);
  QVERIFY(notFound.done());
  QCOMPARE(told, QStringLiteral("Поиск|«zzz» не найдено"));
  QCOMPARE(icon, QMessageBox::Information);
  QCOMPARE(selectedRowOf(list), 0);
  QCOMPARE(dialog.editor().currentIndex(), 0);
  QVERIFY(dialog.isVisible());
  dialog.reject();
}

// Файл → "Объединить…": the ancestor and the other file chosen, the conflicts listed in a window that fits the
// smallest screen; each choice undone by Ctrl+Z, "Применить" only once every conflict has a side; Enter on
// a line selects its element. Applied, the merge is one step; cancelled, nothing changes.
void GuiFlows::mergeSettlesConflictsInAWindowAndAppliesOneStep() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const auto purpose = [](Element e, const std::string& code) {
    e.setText(15, code);  // "Назначение", a code shown as its text
    return e;
  };
  const QString base = zenerDatabase(dir, QStringLiteral("base.dan"), {zener("D814", "9"), zener("KS156A", "5.6")});
  const QString theirs = zenerDatabase(dir, QStringLiteral("theirs.dan"),
                                       {zener("D814", "10"), purpose(zener("KS156A", "5.6"), "OB"), zener("D818", "9")});
  const QString path =
      zenerDatabase(dir, QStringLiteral("ours.dan"), {zener("D814", "9"), purpose(zener("KS156A", "5.6"), "PR")});
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  dialog.openPath(path);
  const std::vector<Element> opened = dialog.editor().collection(0);
  auto* mergeAction = dialog.findChild<QAction*>(QStringLiteral("mergeAction"));
  QVERIFY(mergeAction);
  QCOMPARE(mergeAction->text().remove(QLatin1Char('&')), QStringLiteral("Объединить…"));

  struct Seen {
    QString title, name;
    QStringList cells;
    QSize size;
    bool applyAtFirst = true, applyAfterOne = false, applyAfterUndo = true, applyAtLast = false;
    int selected = -1;
  };
  Seen seen;
  QString told, baseTitle, theirsTitle;
  {
    ModalDriver driver({chooseFile(base, &baseTitle), chooseFile(theirs, &theirsTitle),
                        [&](QWidget* w) {
                          auto* table = w->findChild<QTableWidget*>(QStringLiteral("mergeConflicts"));
                          if (!table) return false;
                          seen.title = w->windowTitle();
                          seen.name = table->accessibleName();
                          seen.size = w->frameGeometry().size();
                          for (int c = 0; c < table->columnCount(); ++c) seen.cells << table->item(0, c)->text();
                          auto* apply = child<QPushButton>(w, "mergeApply");
                          seen.applyAtFirst = apply->isEnabled();
                          QTest::keyClick(table, Qt::Key_Return);  // selects the element in the editor's list
                          seen.selected = dialog.editor().currentIndex();
                          child<QPushButton>(w, "mergeTheirs")->click();
                          seen.applyAfterOne = apply->isEnabled();
                          QApplication::setActiveWindow(w);  // as after a click in it
                          QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
                          seen.applyAfterUndo = apply->isEnabled();
                          child<QPushButton>(w, "mergeOursAll")->click();
                          seen.applyAtLast = apply->isEnabled();
                          clickLater(apply);
                          return true;
                        },
                        answer(&told, QMessageBox::Ok)});
    mergeAction->trigger();
    QVERIFY(driver.done());
  }
  // Each file dialog names the file it asks for.
  QCOMPARE(baseTitle, QStringLiteral("Общий предок"));
  QCOMPARE(theirsTitle, QStringLiteral("Файл другого участника"));
  QVERIFY(seen.title.startsWith(QStringLiteral("Объединение с файлом ")));
  QCOMPARE(seen.name, QStringLiteral("Конфликты"));
  QVERIFY(seen.size.width() <= 1024 && seen.size.height() <= 768);
  QCOMPARE(seen.cells.mid(0, 2), (QStringList{QStringLiteral("№ 2 «KS156A»"), QStringLiteral("Назначение (purpose)")}));
  QCOMPARE(seen.cells.mid(3), (QStringList{QStringLiteral("\"Прецизионные\" (PR)"),
                                           QStringLiteral("\"Общего назначения\" (OB)"), QString()}));
  QCOMPARE(seen.selected, 1);
  QVERIFY(!seen.applyAtFirst);
  QVERIFY(seen.applyAfterOne);
  QVERIFY(!seen.applyAfterUndo);
  QVERIFY(seen.applyAtLast);
  QCOMPARE(told, QStringLiteral("Объединение|Из файла «theirs.dan» взято записей: 2 (добавлено 1, удалено 0, изменено 1)."));
  const auto* list = child<QListView>(&dialog, "c1023");
  QCOMPARE(list->model()->rowCount(), 3);
  QCOMPARE(dialog.editor().collection(0)[1], opened[1]);  // our purpose kept
  QVERIFY(dialog.editor().collection(0)[0] != opened[0]);  // their voltage taken
  dialog.editor().undo();  // one step back
  QCOMPARE(dialog.editor().collection(0), opened);

  // Cancelled, the database stays as it was.
  {
    ModalDriver driver({chooseFile(base), chooseFile(theirs), [](QWidget* w) {
                          if (!w->findChild<QTableWidget*>(QStringLiteral("mergeConflicts"))) return false;
                          clickLater(child<QPushButton>(w, "mergeCancel"));
                          return true;
                        }});
    mergeAction->trigger();
    QVERIFY(driver.done());
  }
  QCOMPARE(dialog.editor().collection(0), opened);
  QVERIFY(!dialog.editor().modified());
  dialog.reject();
}

// "Взять наше" and "Взять их" alike settle the current conflict and go on to the next one.
void GuiFlows::mergeChoiceMovesToTheNextConflict() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const auto purpose = [](const std::string& type, const std::string& code) {
    Element e = zener(type, "9");
    e.setText(15, code);  // "Назначение"
    return e;
  };
  const QString base = zenerDatabase(dir, QStringLiteral("base.dan"), {purpose("A", "OB"), purpose("B", "OB"), purpose("C", "OB")});
  const QString theirs = zenerDatabase(dir, QStringLiteral("theirs.dan"), {purpose("A", "PR"), purpose("B", "PR"), purpose("C", "PR")});
  const QString path = zenerDatabase(dir, QStringLiteral("ours.dan"), {purpose("A", "XX"), purpose("B", "XX"), purpose("C", "XX")});
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  dialog.openPath(path);
  auto* mergeAction = dialog.findChild<QAction*>(QStringLiteral("mergeAction"));
  QVERIFY(mergeAction);
  QList<int> rows;
  QStringList chosen;
  {
    ModalDriver driver({chooseFile(base), chooseFile(theirs), [&](QWidget* w) {
                          auto* table = w->findChild<QTableWidget*>(QStringLiteral("mergeConflicts"));
                          if (!table) return false;
                          rows << table->currentRow();
                          child<QPushButton>(w, "mergeOurs")->click();
                          rows << table->currentRow();
                          child<QPushButton>(w, "mergeTheirs")->click();
                          rows << table->currentRow();
                          for (int r = 0; r < table->rowCount(); ++r) chosen << table->item(r, table->columnCount() - 1)->text();
                          clickLater(child<QPushButton>(w, "mergeCancel"));
                          return true;
                        }});
    mergeAction->trigger();
    QVERIFY(driver.done());
  }
  QCOMPARE(rows, (QList<int>{0, 1, 2}));
  QCOMPARE(chosen, (QStringList{QStringLiteral("наше"), QStringLiteral("их"), QString()}));
  dialog.reject();
}

// "Проверить" and "Сравнить с файлом…" list what they found in a window that fits the smallest screen; Enter
// (as a double click) on a line selects its element and opens its dialog over the window.
void GuiFlows::checkAndCompareListLinesThatOpenTheirElements() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  Element precise = zener("KS156A", "5.6");
  precise.setText(15, "PR");  // "Назначение", a code shown as its text
  const QString older = zenerDatabase(dir, QStringLiteral("old.dan"), {precise}, 5);
  const QString path =
      zenerDatabase(dir, QStringLiteral("stab.dan"), {zener("KS156A", "5.6"), zener("D814", "9"), zener("D814", "8")});
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  dialog.openPath(path);

  // Reads the review window, activates its line `row`, and closes it once the element's dialog is cancelled.
  struct Seen {
    QString title, name;
    QStringList lines;
    QSize size;
    int openedIndex = -1;
  };
  const auto review = [&dialog](Seen* seen, int row) {
    std::vector<ModalDriver::Step> steps;
    steps.push_back([seen, row](QWidget* w) {
      auto* lines = w->findChild<QListView*>(QStringLiteral("reviewLines"));
      if (!lines) return false;
      seen->title = w->windowTitle();
      seen->name = lines->accessibleName();
      seen->size = w->frameGeometry().size();
      seen->lines << quillon::test::lines(lines);
      lines->setCurrentIndex(lines->model()->index(row, 0));
      QTimer::singleShot(0, lines, [lines] { QTest::keyClick(lines, Qt::Key_Return); });
      return true;
    });
    steps.push_back([seen, &dialog](QWidget* w) {
      if (w->windowTitle() != QStringLiteral("Стабилитроны и стабисторы")) return false;
      seen->openedIndex = dialog.editor().currentIndex();
      rejectLater(w);
      return true;
    });
    steps.push_back([](QWidget* w) {
      if (!w->findChild<QListView*>(QStringLiteral("reviewLines"))) return false;
      clickLater(w->findChild<QPushButton*>(QStringLiteral("reviewClose")));
      return true;
    });
    return steps;
  };

  Seen checked;
  {
    ModalDriver driver(review(&checked, 0));
    child<QPushButton>(&dialog, "checkButton")->click();
    QVERIFY(driver.done());
  }
  QCOMPARE(checked.title, QStringLiteral("Проверка: найдено ошибок 1"));
  QCOMPARE(checked.name, QStringLiteral("Найденное"));
  QCOMPARE(checked.lines, QStringList{QStringLiteral("№ 3 «D814»: такое название типа уже есть у № 2")});
  QVERIFY(checked.size.width() <= 1024 && checked.size.height() <= 768);
  QCOMPARE(checked.openedIndex, 2);
  QCOMPARE(selectedRowOf(child<QListView>(&dialog, "c1023")), 2);

  Seen compared;
  {
    std::vector<ModalDriver::Step> steps = {chooseFile(older)};
    for (auto& step : review(&compared, 3)) steps.push_back(std::move(step));
    ModalDriver driver(std::move(steps));
    child<QPushButton>(&dialog, "compareButton")->click();
    QVERIFY(driver.done());
  }
  // The header's changes first; a code as the text its combo shows, as in the element's dialog.
  QCOMPARE(compared.lines, (QStringList{QStringLiteral("Заголовок: Код (databaseCode): 5 → 7"),
                                        QStringLiteral("Изменён № 1 «KS156A»: Назначение (purpose): "
                                                       "\"Прецизионные\" (PR) → \"\""),
                                        QStringLiteral("Добавлен № 2 «D814»"), QStringLiteral("Добавлен № 3 «D814»")}));
  QCOMPARE(compared.openedIndex, 2);
  // The two buttons leave the editor within the smallest screen, its frame and a panel included.
  QVERIFY(dialog.minimumSizeHint().width() <= 1000 && dialog.minimumSizeHint().height() <= 700);
  dialog.reject();
}

// Enter in any text box of an editor ends the edit and nothing more, with unsaved changes too; the
// title marks those with "*" until they are saved, and then Escape closes without a question.
void GuiFlows::theTableSortsFiltersEditsInPlaceUndoesAndPastesRowsBack() {
  QTemporaryDir dir;
  const QString path = zenerDatabase(dir, QStringLiteral("stab.dan"),
                                     {zener("A1", "12"), zener("B2", "9"), zener("C3", "0,25"), zener("D4", "10")});
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(path);
  auto* list = child<QListView>(&dialog, "c1023");
  focusOn(list);
  QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
  TableWindow* window = dialog.tableWindow();
  QVERIFY(window && window->isVisible());
  QCOMPARE(window->focusWidget(), static_cast<QWidget*>(window->view()));  // arrows move rows, not the filter's cursor
  QTableView* table = window->view();
  QCOMPARE(table->accessibleName(), QStringLiteral("Таблица элементов"));
  QAbstractItemModel* m = table->model();
  const int uNom = columnCaptioned(m, QStringLiteral("Uст.ном, В"));
  QVERIFY(uNom > 0);
  const auto names = [table] { return lines(table); };
  QCOMPARE(names(), (QStringList{"A1", "B2", "C3", "D4"}));

  // Numbers as numbers; a third click gives the editor's order back.
  auto* header = table->horizontalHeader();
  const auto clickHeader = [header](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(column) + 5, 5));
  };
  clickHeader(uNom);
  QCOMPARE(names(), (QStringList{"C3", "B2", "D4", "A1"}));
  clickHeader(uNom);
  QCOMPARE(names(), (QStringList{"A1", "D4", "B2", "C3"}));
  clickHeader(uNom);
  QCOMPARE(names(), (QStringList{"A1", "B2", "C3", "D4"}));

  auto* filter = child<QLineEdit>(window, "filterEdit");
  QTest::keyClicks(filter, QStringLiteral("1"));
  QTRY_COMPARE(names(), (QStringList{"A1", "D4"}));  // "12", "10" and the name "A1"
  filter->clear();
  QTRY_COMPARE(names(), (QStringList{"A1", "B2", "C3", "D4"}));

  // A cell typed in: the same element changes in the list, and Ctrl+Z takes it back.
  focusOn(table);
  table->setCurrentIndex(m->index(1, 0));
  QCOMPARE(list->currentIndex().row(), 1);  // the current element is the same in both
  QTest::keyClick(table, Qt::Key_F2);
  auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  QVERIFY(box);
  box->selectAll();
  // No such character in the file: refused, nothing lost.
  QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QStringLiteral("中"), Qt::NoModifier);
  QCOMPARE(box->selectedText(), QStringLiteral("B2"));
  QTest::keyClicks(box, QStringLiteral("B2-new"));
  QTest::keyClick(box, Qt::Key_Return);
  QTRY_COMPARE(listLine(list, 1), QStringLiteral("B2-new"));  // the view commits once the key is handled
  QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("B2-new"));
  QCOMPARE(table->currentIndex().row(), 2);  // Enter goes down
  QVERIFY(dialog.windowTitle().endsWith(QStringLiteral(" *")));
  QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(listLine(list, 1), QStringLiteral("B2"));
  QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("B2"));
  QVERIFY(!dialog.windowTitle().endsWith(QStringLiteral(" *")));

  // Two rows copied come back as two new elements after a rename in the clipboard.
  table->selectionModel()->select(QItemSelection(m->index(0, 0), m->index(1, m->columnCount() - 1)),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
  QString copied = QApplication::clipboard()->text();
  QVERIFY(copied.startsWith(QStringLiteral("Тип\t")));
  copied.replace(QStringLiteral("\nA1\t"), QStringLiteral("\nA1-copy\t"))
      .replace(QStringLiteral("\nB2\t"), QStringLiteral("\nB2-copy\t"));
  QApplication::clipboard()->setText(copied);
  QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(names(), (QStringList{"A1", "B2", "C3", "D4", "A1-copy", "B2-copy"}));
  QCOMPARE(list->model()->rowCount(), 6);
  QCOMPARE(m->index(5, uNom).data().toString(), QStringLiteral("9"));
  // A paste of the same rows again adds them as namesakes, named once in one message, as Add lets them.
  QStringList seen;
  ModalDriver told(answerAll(&seen, QMessageBox::Ok, 1));
  QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
  QVERIFY(told.done());
  QCOMPARE(m->rowCount(), 8);
  QVERIFY2(seen.value(0).contains(QStringLiteral("«A1-copy», «B2-copy»")), qPrintable(seen.value(0)));
  focusOn(table);
  QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(m->rowCount(), 6);
  QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(m->rowCount(), 4);
}

// "Экспорт…" from the table: the file dialog stands over the table and offers x.csv beside x.dan;
// the database chosen all the same is named in a question whose No goes back to the dialog, and a name
// typed without an extension becomes a CSV.
void GuiFlows::theTablesCsvExportOffersACsvAndNeverReplacesTheDatabaseUnasked() {
  QTemporaryDir dir;
  const QString path = zenerDatabase(dir, QStringLiteral("x.dan"), {zener("A1", "12"), zener("B2", "9")});
  const QByteArray database = fileBytes(path);
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(path);
  focusOn(child<QListView>(&dialog, "c1023"));
  QTest::keyClick(child<QListView>(&dialog, "c1023"), Qt::Key_T, Qt::ControlModifier);
  TableWindow* window = dialog.tableWindow();
  QVERIFY(window && window->isVisible());
  focusOn(window->view());

  QString offered, folder, question;
  QWidget* over = nullptr;
  ModalDriver driver({
      [&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d) return false;
        over = d->parentWidget();
        offered = child<QLineEdit>(d, "fileNameEdit")->text();
        folder = d->directory().absolutePath();
        // "Все файлы" by the keyboard, and the database's own name typed.
        auto* types = child<QComboBox>(d, "fileTypeCombo");
        types->setFocus();
        QTest::keyClick(types, Qt::Key_End);
        acceptFileDialog(d, QStringLiteral("x.dan"));
        return true;
      },
      answer(&question, QMessageBox::No),
      [&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d) return false;
        acceptFileDialog(d, QStringLiteral("rows"));  // the CSV type is chosen again
        return true;
      },
  });
  child<QPushButton>(window, "exportCsvButton")->click();
  QVERIFY(driver.done());
  QCOMPARE(over, static_cast<QWidget*>(window));
  QCOMPARE(offered, QStringLiteral("x.csv"));
  QCOMPARE(folder, QFileInfo(path).absolutePath());
  QCOMPARE(question, QStringLiteral("Предупреждение|Файл «x.dan» — база данных «Стабилитроны и стабисторы». "
                                    "Заменить его таблицей CSV?"));
  QCOMPARE(fileBytes(path), database);
  QVERIFY(fileBytes(dir.filePath(QStringLiteral("rows.csv"))).startsWith("typeName,"));
  QVERIFY(!dialog.windowTitle().endsWith(QStringLiteral(" *")));
}

// "Экспорт…" writes an Excel book when its type is chosen (the name taking its extension), and "Импорт…"
// offers CSV, books and ods tables together first.
void GuiFlows::theTableExportsABookAndImportsEveryTableType() {
  QTemporaryDir dir;
  const QString path = zenerDatabase(dir, QStringLiteral("x.dan"), {zener("A1", "12"), zener("B2", "9")});
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(path);
  focusOn(child<QListView>(&dialog, "c1023"));
  QTest::keyClick(child<QListView>(&dialog, "c1023"), Qt::Key_T, Qt::ControlModifier);
  TableWindow* window = dialog.tableWindow();
  QVERIFY(window && window->isVisible());

  QString offered, type;
  QStringList types;
  ModalDriver driver({
      [&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d) return false;
        auto* combo = child<QComboBox>(d, "fileTypeCombo");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        type = combo->currentText();
        offered = child<QLineEdit>(d, "fileNameEdit")->text();
        acceptFileDialog(d, QStringLiteral("rows"));
        return true;
      },
  });
  child<QPushButton>(window, "exportCsvButton")->click();
  QVERIFY(driver.done());
  QCOMPARE(type, QStringLiteral("Книга Excel (*.xlsx)"));
  QCOMPARE(offered, QStringLiteral("x.xlsx"));
  QVERIFY(fileBytes(dir.filePath(QStringLiteral("rows.xlsx"))).startsWith("PK"));

  ModalDriver opening({
      [&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d) return false;
        auto* combo = child<QComboBox>(d, "fileTypeCombo");
        for (int k = 0; k < combo->count(); ++k) types << combo->itemText(k);
        d->reject();
        return true;
      },
  });
  child<QPushButton>(window, "importCsvButton")->click();
  QVERIFY(opening.done());
  QCOMPARE(types.value(0), QStringLiteral("Таблицы (*.csv *.xlsx *.ods)"));
  QVERIFY(types.contains(QStringLiteral("Таблица OpenDocument (*.ods)")));
}

// A table within the budget of text whose elements need more memory than the process may take: "Импорт…"
// says so, and the editor stays open with its elements as they were.
void GuiFlows::aTableNeedingMoreMemoryThanThereIsLeavesTheEditorAsItWas() {
  QTemporaryDir dir;
  const QString path = zenerDatabase(dir, QStringLiteral("x.dan"), {zener("A1", "12"), zener("B2", "9")});
  // A type name of 30 000 characters in 16 000 rows: some 480 MB of elements from an ods of a few KB.
  const std::string content =
      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">)"
      R"(<office:body><office:spreadsheet><table:table><table:table-row><table:table-cell><text:p>typeName</text:p>)"
      R"(</table:table-cell></table:table-row><table:table-row table:number-rows-repeated="16000"><table:table-cell><text:p>)" +
      std::string(30000, 'x') + "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
  const std::string mime = "application/vnd.oasis.opendocument.spreadsheet";
  const QString table = dir.filePath(QStringLiteral("heavy.ods"));
  int err = 0;
  zip_t* z = zip_open(table.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  QVERIFY(z);
  zip_file_add(z, "mimetype", zip_source_buffer(z, mime.data(), mime.size(), 0), 0);
  zip_file_add(z, "content.xml", zip_source_buffer(z, content.data(), content.size(), 0), 0);
  QCOMPARE(zip_close(z), 0);
  QVERIFY(QFileInfo(table).size() < 20000);

  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(path);
  focusOn(child<QListView>(&dialog, "c1023"));
  QTest::keyClick(child<QListView>(&dialog, "c1023"), Qt::Key_T, Qt::ControlModifier);
  TableWindow* window = dialog.tableWindow();
  QVERIFY(window && window->isVisible());

  // The address space the process has now and 200 MB more, from the file's choice to the message.
  rlimit old{};
  QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
  const auto limitMemory = [&] {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return;
    const rlimit low{statm.readAll().split(' ').value(0).toULongLong() * static_cast<rlim_t>(getpagesize()) + (rlim_t(200) << 20),
                     old.rlim_max};
    setrlimit(RLIMIT_AS, &low);
  };
  QString told;
  ModalDriver driver({
      [&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d) return false;
        limitMemory();
        acceptFileDialog(d, table);
        return true;
      },
      [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return false;
        setrlimit(RLIMIT_AS, &old);
        told = box->windowTitle() + '|' + box->text();
        clickLater(box->button(QMessageBox::Ok));
        return true;
      },
  });
  child<QPushButton>(window, "importCsvButton")->click();
  setrlimit(RLIMIT_AS, &old);
  QVERIFY(driver.done());
  QCOMPARE(told, QStringLiteral("Предупреждение|Ничего не добавлено из %1.\nНе хватает памяти, чтобы прочитать его.").arg(table));
  QVERIFY(dialog.isVisible() && window->isVisible());
  QCOMPARE(dialog.editor().collection(0).size(), size_t(2));
  QVERIFY(!dialog.windowTitle().endsWith(QStringLiteral(" *")));
  dialog.reject();
}

// A move in the list moves the table's current row and the other way round; a delete in the table keeps
// the keys there and makes the next row current (the one before only when the last went); the table of a
// kind with families opens on the subgroup chosen, whatever the current element's family.
void GuiFlows::theListAndTheTableShowOneCurrentElementAndKeepTheFocus() {
  QTemporaryDir dir;
  const KindHandler& tranz = *kindBySignature("SPECIFIC_DAN_TRANZ");
  const auto element = [&tranz](const char* type, int subgroup) {
    const SubgroupSpec& s = tranz.declaration().subgroups[subgroup];
    const KindForm& form = *tranz.formOfSubgroup(s.code);
    return FamilyTable(tranz, form, s.family).withCell(tranz.blank(form, s.family), 0, type);
  };
  const QString path = writeDatabase(dir, QStringLiteral("t.dan"), tranz,
                                     {element("A", 0), element("B", 0), element("F1", 1), element("C", 0),
                                      element("D", 0), element("E", 0)});
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(path);
  auto* list = child<QListView>(&dialog, "c1023");
  focusOn(list);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(list->currentIndex().row(), 2);
  QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);  // on F1, the bipolar ones chosen: their table
  TableWindow* window = dialog.tableWindow();
  QVERIFY(window && window->windowTitle().endsWith(QStringLiteral("Биполярные")));
  QTableView* table = window->view();
  QCOMPARE(table->model()->rowCount(), 5);

  focusOn(list);
  QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);  // on B
  QVERIFY(window->windowTitle().endsWith(QStringLiteral("Биполярные")));
  QCOMPARE(cell(table, table->currentIndex().row(), 0), QStringLiteral("B"));
  focusOn(list);
  QTest::keyClick(list, Qt::Key_Down);  // F1, not in this table: its current row stays
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(cell(table, table->currentIndex().row(), 0), QStringLiteral("C"));

  // Delete in the table: the next row becomes current in both, and the keys stay in the table.
  focusOn(table);
  QString question;
  QWidget* over = nullptr;
  {
    ModalDriver yes({[&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return false;
      question = box->text();
      over = box->parentWidget();  // the window the platform gives the keys back to
      clickLater(box->button(QMessageBox::Yes));
      return true;
    }});
    QTest::keyClick(table, Qt::Key_Delete);
    QVERIFY(yes.done());
  }
  QCOMPARE(question, QStringLiteral("Удалить элемент «C»?"));
  QCOMPARE(over, static_cast<QWidget*>(window));
  QCOMPARE(cell(table, table->currentIndex().row(), 0), QStringLiteral("D"));
  QCOMPARE(listLine(list, list->currentIndex().row()).section(QLatin1Char(' '), 0, 0), QStringLiteral("D"));
  focusOn(table);  // as the platform does once the question closes (offscreen does not)
  QTest::keyClick(table, Qt::Key_Down);
  QCOMPARE(cell(table, table->currentIndex().row(), 0), QStringLiteral("E"));
  QCOMPARE(list->currentIndex().row(), 4);
  QStringList seen;
  {
    ModalDriver yes(answerAll(&seen, QMessageBox::Yes, 1));
    QTest::keyClick(table, Qt::Key_Delete);  // the last row: the one before it
    QVERIFY(yes.done());
  }
  QCOMPARE(cell(table, table->currentIndex().row(), 0), QStringLiteral("D"));
  QCOMPARE(list->currentIndex().row(), 3);
  window->close();
}

// Columns as wide as their texts, the type column frozen at the left edge, "Показано N из M" with a hint
// when the filter hides every row, blank cells last both ways, and the widths and size kept per family.
void GuiFlows::theTableShowsItsDataFrozenTypeColumnCountsAndKeptWidths() {
  programSettings()->remove(QStringLiteral("Table"));
  QTemporaryDir dir;
  const QString longName = QStringLiteral("KT425-EXTRA-LONG-TYPE-NAME");
  const QString path = zenerDatabase(dir, QStringLiteral("stab.dan"),
                                     {zener("A1", "12"), zener(longName.toStdString(), ""), zener("C3", "9")});
  QtUi ui;
  auto dialog = std::make_unique<DanDialog>(ui);
  dialog->show();
  dialog->openPath(path);
  TableWindow* window = dialog->showTable();
  QTableView* table = window->view();
  QAbstractItemModel* m = table->model();
  QVERIFY(table->columnWidth(0) > table->fontMetrics().horizontalAdvance(longName));

  // The frozen type column stands over the table's first column, and stays there while it scrolls.
  auto* frozen = child<QTableView>(table, "frozenTypeColumn");
  QVERIFY(frozen && frozen->isVisible());
  QCOMPARE(frozen->model(), m);
  QCOMPARE(frozen->selectionModel(), table->selectionModel());
  QCOMPARE(frozen->columnWidth(0), table->columnWidth(0));
  for (int k = 1; k < m->columnCount(); ++k) QVERIFY(frozen->isColumnHidden(k));
  const QRect place = frozen->geometry();
  table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
  QVERIFY(table->horizontalScrollBar()->value() > 0);
  QCOMPARE(frozen->geometry(), place);
  QCOMPARE(place.left(), table->verticalHeader()->width() + table->frameWidth());

  auto* count = child<QLabel>(window, "shownCount");
  QCOMPARE(count->text(), QStringLiteral("Показано 3 из 3"));
  auto* filter = child<QLineEdit>(window, "filterEdit");
  filter->setText(QStringLiteral("zzz"));
  QTest::keyClick(filter, Qt::Key_Return);
  QCOMPARE(m->rowCount(), 0);
  QVERIFY2(count->text().startsWith(QStringLiteral("Показано 0 из 3: ни одна строка не содержит «zzz»")),
           qPrintable(count->text()));
  filter->clear();
  QTest::keyClick(filter, Qt::Key_Return);
  QCOMPARE(m->rowCount(), 3);

  const int uNom = columnCaptioned(m, QStringLiteral("Uст.ном, В"));
  QVERIFY(uNom > 0);
  table->horizontalScrollBar()->setValue(0);
  const auto clickHeader = [table](int column) {
    table->scrollTo(table->model()->index(0, column));
    auto* header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(column) + 5, 5));
  };
  clickHeader(uNom);
  QCOMPARE(cell(table, 2, 0), longName);  // blank last
  clickHeader(uNom);
  QCOMPARE(cell(table, 0, 0), QStringLiteral("A1"));
  QCOMPARE(cell(table, 2, 0), longName);  // and last again

  // Widths and size come back for the family.
  table->setColumnWidth(uNom, 222);
  window->resize(700, 450);
  window->close();
  dialog.reset();
  dialog = std::make_unique<DanDialog>(ui);
  dialog->show();
  dialog->openPath(path);
  window = dialog->showTable();
  QCOMPARE(window->view()->columnWidth(uNom), 222);
  QCOMPARE(window->size(), QSize(700, 450));
  const QRect screen = window->screen()->availableGeometry();
  QVERIFY(screen.contains(window->frameGeometry()));
}

// Every save dialog offers a name of its own type, and the type chosen gives the extension: switching it
// changes the one offered, and a name typed without one gets it.
void GuiFlows::saveDialogsOfferTheirTypesNameAndTheChosenTypesExtension() {
  QTemporaryDir dir;
  QtUi ui;
  CodeDialog codes(ui);
  codes.show();
  QString offered;
  {
    ModalDriver driver({[&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (!d) return false;
      offered = child<QLineEdit>(d, "fileNameEdit")->text();
      QTimer::singleShot(0, d, &QDialog::reject);
      return true;
    }});
    child<QPushButton>(&codes, "c1002")->click();
    QVERIFY(driver.done());
  }
  QCOMPARE(offered, QStringLiteral("Кодировка.cod"));
  codes.reject();

  QStringList offers;
  ModalDriver driver({[&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) return false;
    auto* name = child<QLineEdit>(d, "fileNameEdit");
    offers << name->text();
    auto* types = child<QComboBox>(d, "fileTypeCombo");
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);
    offers << name->text();
    d->setDirectory(dir.path());
    acceptFileDialog(d, QStringLiteral("plain"));
    return true;
  }});
  const auto chosen = ui.chooseSaveFileOfType({{{"A (*.aaa)", "*.aaa"}, {"B (*.bbb)", "*.bbb"}}, "n.aaa", {}});
  QVERIFY(driver.done());
  QCOMPARE(offers, (QStringList{"n.aaa", "n.bbb"}));
  QVERIFY(chosen);
  QCOMPARE(QString::fromStdString(chosen->path), dir.filePath(QStringLiteral("plain.bbb")));
  QCOMPARE(chosen->filter, 1);
}

void GuiFlows::enterInATextBoxNeverClosesAnEditor_data() {
  QTest::addColumn<int>("editor");
  QTest::newRow("database") << 0;
  QTest::newRow("colour codes") << 1;
  QTest::newRow("price list") << 2;
}

void GuiFlows::enterInATextBoxNeverClosesAnEditor() {
  QFETCH(int, editor);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QtUi ui;
  registerCodeEntryDialogs(ui);
  std::unique_ptr<EditorDialog> dialog;
  QString path, caption;
  switch (editor) {
    case 0:
      path = zenerDatabase(dir, QStringLiteral("stab.dan"), {zener("KS156A", "5.6")});
      dialog = std::make_unique<DanDialog>(ui);
      caption = QStringLiteral("Данные");
      break;
    case 1:
      path = writeFile(dir, QStringLiteral("stab.cod"),
                       saveCodeFile("TSR23", "SPECIFIC_CODE_STAB", {{"KC1", "", "", "", "", "", "", 0, "G1"}}));
      dialog = std::make_unique<CodeDialog>(ui);
      caption = QStringLiteral("Кодировка");
      break;
    default:
      path = writeFile(dir, QStringLiteral("list.pl"), savePriceFile("1", "s", {{"KT315", "1", "R", 0}}));
      dialog = std::make_unique<PriceDialog>(ui);
      caption = QStringLiteral("Прайс лист");
      break;
  }
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  dialog->openPath(path);
  const QString title = caption + QStringLiteral(" - ") + QFileInfo(path).fileName();
  QCOMPARE(dialog->windowTitle(), title);

  auto* version = child<QLineEdit>(dialog.get(), "c1016");
  focusOn(version);
  QTest::keyClicks(version, "x");
  QCOMPARE(dialog->windowTitle(), title + QStringLiteral(" *"));
  QStringList seen;
  {
    ModalDriver any(answerAll(&seen, QMessageBox::Cancel));
    int boxes = 0;
    for (QLineEdit* box : dialog->findChildren<QLineEdit*>()) {
      if (box->objectName() == QStringLiteral("c1442")) continue;  // the search box searches
      ++boxes;
      focusOn(box);
      QTest::keyClick(box, Qt::Key_Return);
      QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    }
    QCoreApplication::processEvents();
    QVERIFY(boxes >= 2);
  }
  QCOMPARE(seen, QStringList());
  QVERIFY(dialog->isVisible());
  QVERIFY(version->text().endsWith(QLatin1Char('x')));

  // Ctrl+S writes the open file, with no dialog and no question, and the mark goes; "Сохранить как…"
  // (Ctrl+Shift+S) asks, and the name chosen is the file from then on. Escape then closes at once.
  focusOn(version);
  {
    ModalDriver none({[&seen](QWidget* w) {
      seen << w->windowTitle();
      rejectLater(w);
      return true;
    }});
    QTest::keyClick(version, Qt::Key_S, Qt::ControlModifier);
  }
  QCOMPARE(seen, QStringList());
  QCOMPARE(dialog->windowTitle(), title);
  QVERIFY(fileBytes(path).contains("x"));
  const QString copy = dir.filePath(QStringLiteral("copy.") + QFileInfo(path).suffix());
  {
    // The dialog proposes the open file, selected once its folder is read; a selected file would win
    // over the name typed.
    ModalDriver saveAs({[&](QWidget* w) {
      auto* files = w->findChild<QAbstractItemView*>(QStringLiteral("listView"));
      if (!files || !files->selectionModel()->hasSelection()) return false;
      files->selectionModel()->clearSelection();
      return chooseFile(copy)(w);
    }});
    QTest::keyClick(version, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(saveAs.done());
  }
  QCOMPARE(dialog->windowTitle(), caption + QStringLiteral(" - ") + QFileInfo(copy).fileName());
  QCOMPARE(fileBytes(copy), fileBytes(path));
  {
    ModalDriver any(answerAll(&seen, QMessageBox::Cancel));
    QTest::keyClick(version, Qt::Key_Escape);
  }
  QCOMPARE(seen, QStringList());
  QVERIFY(!dialog->isVisible());
}

void GuiFlows::aFileChangedOnDiskIsOfferedForReloadAndAHeldOneOpensReadOnly() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const auto entry = [](const char* type) { return CodeEntry{type, "b1", "b2", "", "r1", "", "r3", 1, "G1"}; };
  const QString path = writeFile(dir, QStringLiteral("a.cod"), codFile("TSR23", "SPECIFIC_CODE_STAB", {entry("K1")}));
  QtUi ui;
  CodeDialog dialog(ui);
  dialog.show();
  dialog.openPath(path);
  auto* list = child<QListView>(&dialog, "c1000");
  QCOMPARE(list->model()->rowCount(), 1);

  // Another program replaces the file, as a save does: reloaded when the user says so.
  QString offer;
  ModalDriver reload({answer(&offer, QMessageBox::Yes)});
  std::string error;
  QVERIFY(writeFileAtomic(path.toStdString(),
                          codFile("TSR23", "SPECIFIC_CODE_STAB", {entry("K1"), entry("K2")}), error));
  QTRY_VERIFY(reload.done());
  QCOMPARE(offer, QStringLiteral("Quillon|Файл «%1» изменён другой программой. Загрузить его заново?").arg(path));
  QTRY_COMPARE(list->model()->rowCount(), 2);

  // Our own save is no other program's.
  dialog.editor().setVersionText("TSR24");
  QVERIFY(dialog.editor().save());
  QTest::qWait(800);
  QVERIFY(!QApplication::activeModalWidget());

  // A second window on the file is asked, and opens it read-only, as its title says.
  CodeDialog second(ui);
  second.show();
  QString held;
  ModalDriver readOnly({[&held](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    held = box->text();
    for (auto* b : box->findChildren<QPushButton*>())
      if (b->text().remove('&') == QStringLiteral("Только для чтения")) clickLater(b);
    return true;
  }});
  second.openPath(path);
  QVERIFY(readOnly.done());
  QVERIFY2(held.startsWith(QStringLiteral("Файл «%1» уже открыт в Quillon (процесс ").arg(path)), qPrintable(held));
  QCOMPARE(second.windowTitle(), QStringLiteral("Кодировка - a.cod [только чтение]"));

  // A file whose lock path holds a FIFO cannot be locked: the window says so, and opens it when told to.
  const QString unlockable = writeFile(dir, QStringLiteral("b.cod"), codFile("TSR23", "SPECIFIC_CODE_STAB", {entry("K1")}));
  QCOMPARE(::mkfifo(QFile::encodeName(dir.path() + QStringLiteral("/.b.cod.quillon-lock")).constData(), 0644), 0);
  CodeDialog third(ui);
  third.show();
  QString unlocked;
  ModalDriver openUnlocked({[&unlocked](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    unlocked = box->text();
    for (auto* b : box->findChildren<QPushButton*>())
      if (b->text().remove('&') == QStringLiteral("Открыть без блокировки")) clickLater(b);
    return true;
  }});
  third.openPath(unlockable);
  QVERIFY(openUnlocked.done());
  QVERIFY2(unlocked.startsWith(QStringLiteral("Файл «%1» нельзя заблокировать").arg(unlockable)), qPrintable(unlocked));
  QVERIFY2(unlocked.contains(QStringLiteral("Это канал (FIFO), а не обычный файл.")), qPrintable(unlocked));
  QCOMPARE(third.windowTitle(), QStringLiteral("Кодировка - b.cod"));
}

QTEST_MAIN(GuiFlows)
#include "gui_flows_test.moc"

// An editor gone without saving (as a crash leaves it): the next start asks, shows the changes in the undo
// history's words, and Восстановить brings them back, unsaved, until Save writes them.
void GuiFlows::changesLeftUnsavedAreOfferedAndRestoredAtStart() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  qputenv("XDG_STATE_HOME", (dir.path() + QStringLiteral("/state")).toUtf8());
  const QString path =
      zenerDatabase(dir, QStringLiteral("z.dan"), {zener("D814", "9"), zener("KS156A", "5.6"), zener("D818", "9")});
  const QByteArray original = fileBytes(path);
  QtUi ui;
  std::vector<Element> expected;
  {
    auto dialog = std::make_unique<DanDialog>(ui);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->openPath(path);
    DanEditor& e = dialog->editor();
    e.addElements({zener("KS175A", "7.5")}, "вставка");
    Element changed = e.collection(0)[0];
    changed.setText(0, "D814A");
    e.replaceElement(0, std::move(changed), "правка");
    e.setCodeText("42");
    e.flushHeader();
    expected = e.collection(0);
    // Destroyed without being asked: the journal stays, as after a kill.
  }
  QCOMPARE(fileBytes(path), original);

  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QString question, title;
  std::vector<Element> restored;
  bool modified = false, saved = false;
  QString code;
  {
    ModalDriver driver({[&](QWidget* w) {
                          auto* box = qobject_cast<RecoveryWindow*>(w);
                          if (!box) return false;
                          const QTreeWidgetItem* line = box->list()->topLevelItem(0);
                          question = line->text(0) + '|' + line->text(2);
                          for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
                            if (b->text().remove('&') == QStringLiteral("Восстановить")) clickLater(b);
                          return true;
                        },
                        [&](QWidget* w) {
                          auto* d = qobject_cast<DanDialog*>(w);
                          if (!d || !d->editor().modified()) return false;
                          title = d->windowTitle();
                          restored = d->editor().collection(0);
                          modified = d->editor().modified();
                          code = child<QLineEdit>(d, "c1085")->text();
                          saved = d->editor().save();
                          rejectLater(d);
                          return true;
                        }});
    window.offerRecovery();
    QVERIFY(driver.done());
  }
  QVERIFY2(question.contains(path) && question.contains(QStringLiteral("|2: вставка: 1; правка «D814A»")),
           qPrintable(question));
  QVERIFY(modified);
  QVERIFY(saved);
  QCOMPARE(code, QStringLiteral("42"));
  QVERIFY2(title.endsWith('*'), qPrintable(title));
  QVERIFY(restored == expected);
  QVERIFY(fileBytes(path) != original);
  QCOMPARE(QDir(dir.path() + QStringLiteral("/state/quillon/recovery")).entryList(QDir::Files), QStringList());
  // Nothing is left to offer.
  window.offerRecovery();
}
