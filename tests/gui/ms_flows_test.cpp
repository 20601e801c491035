// The microcircuit, microcontroller and Arduino editors in a window, offscreen: their dialogs over their
// models, with the sub-dialogs they open, driven by control names.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "gui/database/dan_dialog.h"
#include "core/database/dan_editor.h"
#include "core/formats/database_file.h"
#include "core/kinds/arduino.h"
#include "core/kinds/mk.h"
#include "core/kinds/kinds.h"
#include "core/kinds/ms.h"
#include "../core/fixtures.h"
#include "gui_fixtures.h"
#include "modal_driver.h"
#include "gui/ui/qt_ui.h"
#include "gui/ui/two_column_dialog.h"

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

// One colour-transition corrector whose flags were written as 5: parameters, an inverted pin, jumpers.
std::string correctorFile() {
  // The order of the writes is the file format: nothing names a field, so an added, dropped or
  // swapped write shifts the meaning of all that follows it.
  ArchiveWriter w;
  for (const char* s : {"TSR22", "SPECIFIC_DAN_MS"}) w.writeString(s);
  w.writeInt(1);
  w.writeInt(0);
  for (const char* s : {"TDA4565", "", "E", "MS_KSC", "DIP16", "", ""}) w.writeString(s);
  w.writeInt(5);  // hasParams
  // The two counts come together ahead of both lists: one function line, "f1", then two pins.
  w.writeInt(1);
  w.writeInt(2);
  w.writeString("f1");
  // A pin is two strings and an inversion flag. GND gets 0 and lists as "1  -  GND  -  x"; IN gets
  // 5 and lists with a star, as "2*  -  IN  -  y".
  for (const char* s : {"GND", "x"}) w.writeString(s);
  w.writeInt(0);
  for (const char* s : {"IN", "y"}) w.writeString(s);
  w.writeInt(5);
  w.writeInt(5);
  w.writeInt(0);
  for (int i = 1; i <= 8; ++i) w.writeString("k" + std::to_string(i));
  w.writeString("pic");
  // Twelve integers, 5 for the first and 0 for the rest, so a single odd value can be followed
  // through a load and a save.
  for (int i = 0; i < 12; ++i) w.writeInt(i == 0 ? 5 : 0);
  for (int i = 1; i <= 13; ++i) w.writeString("d" + std::to_string(i));
  return w.bytes();
}

// Gives one member of the element as JSON text. json::write ends the text with a newline, hence
// "5\n" in the comparisons; a member that is absent gives "-", so a wrong key fails a comparison
// instead of dereferencing null.
std::string dumpedMember(const Element& e, const char* key) {
  const json::Value j = kindNamed("MS").toJson(e);
  const json::Value* v = j.find(key);
  return v ? json::write(*v) : std::string("-");
}

}  // namespace

// Each test builds its own QtUi and DanDialog and shares no state with the others. The steps copy
// what they see into locals that are compared after the modal call has returned: QVERIFY and
// QCOMPARE leave the function with a bare return, which a step returning bool cannot do.
class MsFlows : public QObject {
  Q_OBJECT
 private slots:
  // Runs before the first test and points QStandardPaths at test locations, away from the user's
  // own settings and data.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void editCorrectorWithPinAndDelayDialogs();
  void typeWithoutParametersRefusesTheBoxAndEnterEditsALine();
  void microcontrollerConvertedThenEditedThroughItsSubDialogs();
  void arduinoShieldAddedWithItemsPinsAndSketch();
};

// Takes one element from bytes on disk through the editor, its pin dialog and its delay dialog,
// then saves and loads the file again, to show that edits arrive and untouched values survive.
void MsFlows::editCorrectorWithPinAndDelayDialogs() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = writeFile(dir, QStringLiteral("ms.dan"), correctorFile());
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(path);
  auto* list = child<QListView>(&dialog, "c1023");
  QCOMPARE(lines(list), QStringList{QStringLiteral("TDA4565 - Корректор цветовых переходов")});

  QString title, accessibleTip, pinTitle;
  QStringList functionsShown, pinsShown;
  bool pinEdited = false;
  // Each flag starts as the opposite of what is expected below, so a step that never ran cannot
  // pass for a good result.
  bool paramsTicked = false, setEnabled = false, delayEnabled = false, pwmEnabled = true, jumperTicked = false;
  // Set by the first step and used again by the third; it stays valid because the editor window is
  // open throughout.
  QListView* pins = nullptr;
  // Has to exist before the button that opens the editor is clicked, since that click does not
  // return until the steps have closed the window. The lambdas hold references to the locals
  // above, which must outlive the driver.
  ModalDriver driver({
      [&](QWidget* w) {
        // Recognised by class, as the title is only learnt here; the later steps compare against
        // it.
        if (!qobject_cast<TwoColumnDialog*>(w)) return false;
        title = w->windowTitle();
        paramsTicked = child<QCheckBox>(w, "c1306")->isChecked();
        setEnabled = child<QPushButton>(w, "c1307")->isEnabled();
        delayEnabled = child<QPushButton>(w, "c1280")->isEnabled();
        accessibleTip = child<QPushButton>(w, "c1231")->toolTip();
        child<QLineEdit>(w, "c1226")->setText(QStringLiteral("Коррекция"));
        // Clicked directly, not queued: adding a line opens no window, so the list can be read on
        // the next line.
        child<QPushButton>(w, "c1224")->click();
        functionsShown = lines(child<QListView>(w, "c1222"));
        // Fills in the pin's name and description by itself: with the inversion box ticked and
        // c1225 clicked, the list gains "3*  -  GND  -  Общий".
        child<QPushButton>(w, "c1230")->click();  // GND
        child<QCheckBox>(w, "c1357")->click();
        child<QPushButton>(w, "c1225")->click();
        pins = child<QListView>(w, "c1223");
        pinsShown = lines(pins);
        // The double click opens the pin's dialog, so it waits until this step has returned. The
        // pointer is captured by value, and with the list as context the call is dropped if the
        // list is destroyed first.
        QTimer::singleShot(0, pins, [pins] {
          const QPoint at = pins->visualRect(pins->model()->index(0, 0)).center();
          QTest::mouseClick(pins->viewport(), Qt::LeftButton, {}, at);
          QTest::mouseDClick(pins->viewport(), Qt::LeftButton, {}, at);
        });
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Редактировать вывод")) return false;
        pinTitle = child<QLineEdit>(w, "c1228")->text();
        pwmEnabled = child<QCheckBox>(w, "c1384")->isEnabled();
        child<QLineEdit>(w, "c1228")->setText(QStringLiteral("VCC"));
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
      [&](QWidget* w) {
        // The editor is on top again only after the pin's dialog has closed, so this title also
        // tells that the edit was accepted.
        if (w->windowTitle() != title) return false;
        // The list may take the edited pin a moment after the pin's dialog has gone.
        pinEdited = QTest::qWaitFor([&] { return lines(pins).first() != QStringLiteral("1  -  GND  -  x"); }, 2000);
        // Appended as a fourth entry: the first three are the list before the edit, this one is
        // its first line afterwards, "1  -  VCC  -  x".
        pinsShown << lines(pins).first();
        clickLater(child<QPushButton>(w, "c1280"));
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Время задержки")) return false;
        jumperTicked = child<QCheckBox>(w, "c1283")->isChecked();
        // The decimal comma is deliberate input: the value is kept as text, and the saved file is
        // searched for "4,5" in quotes.
        child<QLineEdit>(w, "c1298")->setText(QStringLiteral("4,5"));
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
      [&](QWidget* w) {
        // The same test as in the third step; the two are told apart by their place in the
        // sequence alone.
        if (w->windowTitle() != title) return false;
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
  });
  // Blocks in the editor's modal loop until the last step clicks c1.
  child<QPushButton>(&dialog, "c1015")->click();
  // Checked first, because the recorded values mean nothing unless all the steps ran.
  QVERIFY(driver.done());
  QVERIFY(pinEdited);
  QCOMPARE(title, QStringLiteral("Корректор цветовых переходов"));
  QVERIFY(paramsTicked);
  QVERIFY(setEnabled);
  QVERIFY(delayEnabled);
  QCOMPARE(accessibleTip, QStringLiteral("Напряжение питания x В"));
  QCOMPARE(functionsShown, (QStringList{QStringLiteral("f1"), QStringLiteral("Коррекция")}));
  QCOMPARE(pinsShown, (QStringList{QStringLiteral("1  -  GND  -  x"), QStringLiteral("2*  -  IN  -  y"),
                                   QStringLiteral("3*  -  GND  -  Общий"), QStringLiteral("1  -  VCC  -  x")}));
  QCOMPARE(pinTitle, QStringLiteral("GND"));
  QVERIFY(!pwmEnabled);
  QVERIFY(jumperTicked);

  // Saved and loaded from disk again, so the checks below see what was written and not what the
  // editor holds in memory.
  QVERIFY(dialog.editor().save());
  const LoadResult r = loadDatabase(fileBytes(path).toStdString(), kindNamed("MS"));
  QVERIFY(!r.error);
  QCOMPARE(r.db.elements.size(), size_t(1));
  const Element& e = r.db.elements[0];
  // Flags nobody touched keep the 5 they were read as.
  QCOMPARE(dumpedMember(e, "hasParams"), std::string("5\n"));
  QCOMPARE(dumpedMember(e, "lumaDelay"), std::string("5\n"));
  QVERIFY(dumpedMember(e, "jumpers").find("5") != std::string::npos);
  QVERIFY(dumpedMember(e, "pinVoltageFrom").find("\"4,5\"") != std::string::npos);
  QVERIFY(dumpedMember(e, "pins").find("\"inverted\": 5") != std::string::npos);
  QVERIFY(dumpedMember(e, "pins").find("\"VCC\"") != std::string::npos);
  // A string no step touched, to show that the edits left its neighbours in the record alone.
  QCOMPARE(kindNamed("MS").field(e, "standard"), std::string("E"));
}

// Works on a new element with no file behind it: ticking the parameters box is refused with a
// message, a function line is changed through Enter, and cancelling the editor leaves the
// collection empty.
void MsFlows::typeWithoutParametersRefusesTheBoxAndEnterEditsALine() {
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  // Kind and subgroup decide what c1003 creates, here the type whose editor is titled
  // "Видеодемодулятор", so both are chosen before the click.
  dialog.editor().chooseKind(8);
  dialog.editor().chooseSubgroup(0);
  QString message, editedFunction;
  QStringList functionsAfter;
  bool tickedAfter = true, setEnabled = true, delayEnabled = true;
  ModalDriver driver({
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Видеодемодулятор")) return false;
        delayEnabled = child<QPushButton>(w, "c1280")->isEnabled();
        // Queued, unlike the other check boxes here, because this tick raises a message box with
        // an event loop of its own.
        clickLater(child<QCheckBox>(w, "c1306"));
        return true;
      },
      [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return false;
        // Only the first line of the text is kept, joined to the caption by a bar.
        message = box->windowTitle() + '|' + box->text().section('\n', 0, 0);
        clickLater(box->button(QMessageBox::Ok));
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Видеодемодулятор")) return false;
        // Read after the message box has gone: the refusal must have taken the tick back and left
        // c1307 disabled.
        tickedAfter = child<QCheckBox>(w, "c1306")->isChecked();
        setEnabled = child<QPushButton>(w, "c1307")->isEnabled();
        // A function line is edited from the keyboard too: Enter on the selected line.
        child<QLineEdit>(w, "c1226")->setText(QStringLiteral("Демодуляция"));
        child<QPushButton>(w, "c1224")->click();
        auto* functions = child<QListView>(w, "c1222");
        QApplication::setActiveWindow(w);  // offscreen windows are not activated on their own
        functions->setFocus();
        // The new element had no functions, so row 0 is the line just added, and it is the one
        // Enter acts on.
        functions->setCurrentIndex(functions->model()->index(0, 0));
        QTimer::singleShot(0, functions, [functions] { QTest::keyClick(functions, Qt::Key_Return); });
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Редактировать функцию")) return false;
        editedFunction = child<QLineEdit>(w, "c1085")->text();
        // Must replace the line and not add another: the list read in the next step is "АМ" alone.
        child<QLineEdit>(w, "c1085")->setText(QStringLiteral("АМ"));
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Видеодемодулятор")) return false;
        // Read before c2 is clicked, while the editor still holds the list.
        functionsAfter = lines(child<QListView>(w, "c1222"));
        clickLater(child<QPushButton>(w, "c2"));
        return true;
      },
  });
  child<QPushButton>(&dialog, "c1003")->click();
  QVERIFY(driver.done());
  QVERIFY(!delayEnabled);
  QCOMPARE(message, QStringLiteral("Внимание|Для данного типа микросхем ввод параметров не возможен!!!"));
  QVERIFY(!tickedAfter);
  QVERIFY(!setEnabled);
  QCOMPARE(editedFunction, QStringLiteral("Демодуляция"));
  QCOMPARE(functionsAfter, QStringList{QStringLiteral("АМ")});
  QCOMPARE(dialog.editor().elementCount(), 0);  // "Отмена" of the editor drops it all
}

// Opens a file with the older TSR12 tag, which raises a notice, then edits the element through two
// sub-dialogs and checks that the saved file carries TSR13 with old and new values together.
void MsFlows::microcontrollerConvertedThenEditedThroughItsSubDialogs() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("mk.dan"));
  ArchiveWriter w;
  for (const char* s : {"TSR12", "SPECIFIC_DAN_MK"}) w.writeString(s);
  w.writeInt(1);
  w.writeInt(0);
  // Of these strings "130" is looked for at the end as instructionCount, to show that conversion
  // keeps it.
  for (const char* s : {"ATmega8", "", "R", "DIP28", "", "", "130", "8", "0.5", "1", "16"}) w.writeString(s);
  w.writeInt(1);
  // "osc" is the text the clock dialog must show in c1365 after conversion.
  for (const char* s : {"osc", "", ""}) w.writeString(s);
  w.writeInt(0);
  w.writeInt(0);
  writeFile(path, w.bytes());

  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  QString conversion, title, parametersTitle, clockText;
  bool watchdogTicked = false;
  QStringList pinsShown;
  // Needed before openPath, as the notice about the old version opens inside that call.
  ModalDriver driver({
      [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return false;
        conversion = box->text().section('\n', 0, 0);
        clickLater(box->button(QMessageBox::Ok));
        return true;
      },
  });
  dialog.openPath(path);
  QVERIFY(driver.done());
  QCOMPARE(conversion, QStringLiteral("Этот файл от старой версии 1.2."));
  QCOMPARE(lines(child<QListView>(&dialog, "c1023")), QStringList{QStringLiteral("ATmega8")});

  // A second driver with its own sequence; the first has run out of steps and stops its timer at
  // its next poll.
  ModalDriver edit({
      [&](QWidget* w) {
        if (!qobject_cast<TwoColumnDialog*>(w)) return false;
        title = w->windowTitle();
        child<QLineEdit>(w, "c1228")->setText(QStringLiteral("PB0"));
        child<QPushButton>(w, "c1225")->click();
        // The file brings no pins, so the added one is number 1; its empty description leaves the
        // line ending in the separator, "1  -  PB0  -  ".
        pinsShown = lines(child<QListView>(w, "c1223"));
        // Here c1306 is a button that opens a window, while in the microcircuit editor it is a
        // check box: control names have meaning only within one dialog.
        clickLater(child<QPushButton>(w, "c1306"));
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Параметры")) return false;
        parametersTitle = w->windowTitle();
        watchdogTicked = child<QCheckBox>(w, "c1363")->isChecked();
        child<QLineEdit>(w, "c1382")->setText(QStringLiteral("Idle"));
        // Opens nothing, so it is clicked at once; it is saved as hasSpi.
        child<QCheckBox>(w, "c1389")->click();
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
      clickWhen(title, "c1364"),
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Генерация тактовой частоты")) return false;
        clockText = child<QLineEdit>(w, "c1365")->text();
        child<QLineEdit>(w, "c1367")->setText(QStringLiteral("rc"));
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
      clickWhen(title, "c1"),
  });
  child<QPushButton>(&dialog, "c1015")->click();
  QVERIFY(edit.done());
  QCOMPARE(title, QStringLiteral("Микроконтроллеры"));
  QVERIFY(watchdogTicked);
  QCOMPARE(clockText, QStringLiteral("osc"));
  QCOMPARE(pinsShown, QStringList{QStringLiteral("1  -  PB0  -  ")});
  QVERIFY(dialog.editor().save());
  const LoadResult r = loadDatabase(fileBytes(path).toStdString(), kindNamed("MK"));
  QVERIFY(!r.error);
  QCOMPARE(r.db.versionTag, std::string("TSR13"));
  const auto& mk = kindNamed("MK");
  const Element& e = r.db.elements.at(0);
  QCOMPARE(mk.field(e, "powerSavingModes"), std::string("Idle"));
  // The field is the raw four-byte integer 1, low byte first. The length is given because the
  // literal contains zero bytes: without it the string would end after "\x01".
  QCOMPARE(mk.field(e, "hasSpi"), std::string("\x01\0\0\0", 4));
  QCOMPARE(mk.field(e, "rcClockPicture"), std::string("rc"));
  QCOMPARE(mk.field(e, "instructionCount"), std::string("130"));
}

// Adds a shield, filling its parameters, a pin and a sketch, then cancels two further editors, one
// on the stored shield and one on a new controller, and expects the collection to stay at one
// element.
void MsFlows::arduinoShieldAddedWithItemsPinsAndSketch() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // Named variables and not literals at the call, because clickWhen keeps a reference to the title
  // and reads it at poll time, when a temporary would be gone.
  const QString arduino = QStringLiteral("Arduino"), shield = QStringLiteral("Dialog");
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.editor().chooseKind(13);
  dialog.editor().chooseSubgroup(1);
  QStringList info, pinsShown, sketch;
  bool shieldHasCancel = false, invertedAfter = true, pwmAfter = true;
  QString shieldTitle;
  ModalDriver driver({
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Arduino")) return false;
        child<QLineEdit>(w, "c1085")->setText(QStringLiteral("Ethernet Shield"));
        clickLater(child<QPushButton>(w, "c1397"));
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Dialog")) return false;
        shieldTitle = w->windowTitle();
        shieldHasCancel = child<QPushButton>(w, "c2") != nullptr;
        child<QLineEdit>(w, "c1383")->setText(QStringLiteral("14"));
        child<QCheckBox>(w, "c1436")->click();
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Arduino")) return false;
        info = lines(child<QListView>(w, "c1145"));
        child<QLineEdit>(w, "c1228")->setText(QStringLiteral("D10"));
        child<QLineEdit>(w, "c1227")->setText(QStringLiteral("SS"));
        child<QCheckBox>(w, "c1357")->click();
        child<QCheckBox>(w, "c1384")->click();
        child<QPushButton>(w, "c1403")->click();
        // Adding a pin must also clear both boxes for the next one, though the pin itself keeps
        // its marks in "*~D10  -  SS".
        invertedAfter = child<QCheckBox>(w, "c1357")->isChecked();
        pwmAfter = child<QCheckBox>(w, "c1384")->isChecked();
        pinsShown = lines(child<QListView>(w, "c1401"));
        // Each of the three buttons is followed by c1407, which adds a line to the sketch, so the
        // pairs give "void setup()", "{" and "}" in that order.
        for (const char* button : {"c1450", "c1407", "c1452", "c1407", "c1453", "c1407"}) {
          child<QPushButton>(w, button)->click();
        }
        sketch = lines(child<QListView>(w, "c1405"));
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
  });
  child<QPushButton>(&dialog, "c1003")->click();
  QVERIFY(driver.done());
  QVERIFY(shieldHasCancel);
  QCOMPARE(info.size(), 10);
  QCOMPARE(info[0], QStringLiteral("Цифровые входы/выходы - 14"));
  QCOMPARE(info[5], QStringLiteral("Интерфейс SD_CARD  Есть"));
  QCOMPARE(pinsShown, QStringList{QStringLiteral("*~D10  -  SS")});
  QVERIFY(!invertedAfter);
  QVERIFY(!pwmAfter);
  QCOMPARE(sketch, (QStringList{QStringLiteral("void setup()"), QStringLiteral("{"), QStringLiteral("}")}));
  QCOMPARE(dialog.editor().elementCount(), 1);
  const auto& ar = kindNamed("ARDUINO");
  QCOMPARE(ar.field(dialog.editor().collection(13)[0], "moduleCode"), std::string("AR_shield"));

  // The controller's dialog has OK only; Escape closes it without a change.
  bool controllerHasCancel = true;
  // Opens the stored shield and cancels both its dialog and the editor.
  ModalDriver edit({
      clickWhen(arduino, "c1397"),
      clickWhen(shield, "c2"),
      clickWhen(arduino, "c2"),
  });
  child<QPushButton>(&dialog, "c1015")->click();
  QVERIFY(edit.done());
  // With the other subgroup chosen, c1003 creates a controller, and c1397 then opens a different
  // dialog, "Arduino - Контроллеры".
  dialog.editor().chooseSubgroup(0);
  ModalDriver controller({
      clickWhen(arduino, "c1397"),
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Arduino - Контроллеры")) return false;
        // findChild is called directly because the button is expected to be absent, and child()
        // would log a warning for that.
        controllerHasCancel = w->findChild<QPushButton*>(QStringLiteral("c2")) != nullptr;
        child<QLineEdit>(w, "c1398")->setText(QStringLiteral("lost"));
        // Sent to the dialog itself after the step has returned, since Escape closes the window
        // the step is looking at.
        QTimer::singleShot(0, w, [w] { QTest::keyClick(w, Qt::Key_Escape); });
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Arduino")) return false;
        // Overwrites the ten lines left from the shield, so an empty list at the end proves both
        // that this step ran and that "lost" was not kept.
        info = lines(child<QListView>(w, "c1145"));
        clickLater(child<QPushButton>(w, "c2"));
        return true;
      },
  });
  child<QPushButton>(&dialog, "c1003")->click();
  QVERIFY(controller.done());
  QVERIFY(!controllerHasCancel);
  QVERIFY(info.isEmpty());
  // Still the shield alone: the cancelled controller was not added.
  QCOMPARE(dialog.editor().elementCount(), 1);
}

// Supplies main with a QApplication and runs the slots in the order they are declared. The moc
// output is included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(MsFlows)
#include "ms_flows_test.moc"
