// Every input dialog of every kind on a 1024x768 screen: wholly on it, OK and Отмена within reach; and
// which button Enter presses in each sort of box.
#include <QAbstractItemView>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>
#include <functional>

#include "app/version_editor.h"
#include "kinds/arduino.h"
#include "kinds/kinds.h"
#include "kinds/pin_panel.h"
#include "modal_driver.h"
#include "ui/dialog_model.h"
#include "ui/form.h"
#include "ui/qt_ui.h"

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

std::vector<const FormDecl*> everyForm() {
  std::vector<const FormDecl*> forms;
  const std::function<void(const KindForm&)> add = [&](const KindForm& f) {
    forms.push_back(&f.form);
    for (const KindForm& sub : f.subforms) add(sub);
  };
  for (const KindHandler& k : elementKinds())
    for (const KindForm& f : k.declaration().forms) add(f);
  for (const ArduinoModule& m : arduinoModules()) forms.push_back(&m.form);
  for (const FormDecl* f : {&arduino::sketchForm(), &pins::editFunctionForm(), &pins::editPinForm(),
                            &pins::supplyForm(), &pins::digitForm(), &versionForm()})
    forms.push_back(f);
  return forms;
}

// The widget's rectangle on the screen, as far as its window shows it.
QRect onScreen(const QWidget* w) {
  const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
  return r.intersected(QRect(w->window()->mapToGlobal(QPoint(0, 0)), w->window()->size()));
}

// Alt+letter: no two controls of the window share one, and where the letters go round (a window of a
// handful of commands) every command button with a letter has one.
QStringList mnemonicsOf(const QWidget* window, const QString& name) {
  QStringList faults;
  const auto hasLetter = [](const QString& t) { return std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLetter(); }); };
  const auto buttons = window->findChildren<QPushButton*>();
  const bool few = std::count_if(buttons.begin(), buttons.end(), [&](const QPushButton* b) { return hasLetter(b->text()); }) <= 8;
  QMap<QChar, QString> taken;
  const auto note = [&](const QString& text, bool needed) {
    const qsizetype at = text.indexOf('&');
    if (at < 0 || at + 1 >= text.size()) {
      if (needed) faults << QStringLiteral("%1: «%2» has no Alt letter").arg(name, text);
      return;
    }
    const QChar c = text[at + 1].toLower();
    if (taken.contains(c)) faults << QStringLiteral("%1: «%2» and «%3» share Alt+%4").arg(name, taken[c], text, c);
    taken[c] = text;
  };
  for (const QPushButton* b : buttons) {
    const bool okOrCancel = b->objectName() == QLatin1String("c1") || b->objectName() == QLatin1String("c2");
    note(b->text(), few && !okOrCancel && hasLetter(b->text()));
  }
  for (const QLabel* l : window->findChildren<QLabel*>())
    if (l->buddy()) note(l->text(), false);
  return faults;
}

}  // namespace

class FormDialogs : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void everyDialogFitsTheScreen();
  void enterPressesTheRowsAddOrTheDialogsOk();
  void aRefusedKeyChangesNothingAndAPasteKeepsTheRest();
};

void FormDialogs::everyDialogFitsTheScreen() {
  QWidget editor;
  editor.resize(900, 600);
  editor.show();
  QtUi ui(&editor);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QCOMPARE(screen.size(), QSize(1024, 768));
  // A title bar of the desktop's frame stands above the dialog.
  const int titleBar = 32;
  QStringList misfits, mnemonicFaults;
  for (const FormDecl* f : everyForm()) {
    const QString name = QStringLiteral("%1 %2").arg(f->id).arg(QString::fromStdString(f->caption));
    DialogModel m(*f);
    QRect dialog, ok, cancel;
    QSize okSize, cancelSize;
    bool cancelShown = false;
    ModalDriver driver({[&](QWidget* w) {
      dialog = w->frameGeometry();
      if (auto* b = w->findChild<QPushButton*>(QStringLiteral("c1"))) {
        ok = onScreen(b);
        okSize = b->size();
      }
      if (auto* b = w->findChild<QPushButton*>(QStringLiteral("c2"))) {
        cancel = onScreen(b);
        cancelSize = b->size();
        cancelShown = true;
      }
      mnemonicFaults << mnemonicsOf(w, name);
      QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->reject(); });
      return true;
    }});
    ui.runDialog(m);
    QVERIFY2(driver.done(), qPrintable(name));
    qInfo("%s: %dx%d", qPrintable(name), dialog.width(), dialog.height());
    // Whole buttons, not a sliver at an edge.
    const bool okReached = !ok.isEmpty() && ok.size() == okSize && screen.contains(ok);
    const bool cancelReached =
        f->cancelText.empty() || (cancelShown && cancel.size() == cancelSize && screen.contains(cancel));
    if (!screen.contains(dialog) || dialog.height() + titleBar > screen.height() || !okReached || !cancelReached)
      misfits << QStringLiteral("%1 (%2x%3)").arg(name).arg(dialog.width()).arg(dialog.height());
  }
  QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QStringLiteral("; "))));
  QVERIFY2(mnemonicFaults.isEmpty(), qPrintable(mnemonicFaults.join(QStringLiteral("; "))));
}

// Enter in a box whose text a button adds to a list adds it there and keeps the dialog open; Enter in any
// other box is OK. What was added before that OK is in the element.
void FormDialogs::enterPressesTheRowsAddOrTheDialogsOk() {
  struct Case {
    const char* kind;
    int subgroup;
    const char* box;
    const char* list;  // the list the box feeds; nullptr: Enter there is OK
  };
  const Case cases[] = {
      {"MS", 16, "c1226", "c1222"},    // a function
      {"MS", 16, "c1228", "c1223"},    // a pin's symbol
      {"MS", 16, "c1227", "c1223"},    // a pin's purpose
      {"MK", 0, "c1226", "c1222"},
      {"ARDUINO", 43, "c1228", "c1401"},
      {"ARDUINO", 43, "c1406", "c1405"},  // a sketch line
      {"ARDUINO", 43, "c1085", nullptr},  // the board's name
      {"DIOD", 5, "c1009", nullptr},
  };
  QWidget editor;
  editor.resize(900, 600);
  editor.show();
  QtUi ui(&editor);
  for (const auto& c : cases) {
    const QString what = QStringLiteral("%1 %2").arg(QString::fromLatin1(c.kind), QString::fromLatin1(c.box));
    const KindHandler& kind = *kindBySignature(std::string("SPECIFIC_DAN_") + c.kind);
    int rowsAfterEnter = -1;
    bool openAfterEnter = false;
    ModalDriver driver({[&](QWidget* w) {
      auto* edit = w->findChild<QLineEdit*>(QString::fromLatin1(c.box));
      if (!edit) return false;
      // Keys go where the focus is, and a window takes the focus once it is active.
      QTest::qWaitForWindowActive(w);
      edit->setFocus();
      edit->setText(QStringLiteral("X1"));
      QTest::keyClick(edit, Qt::Key_Return);
      openAfterEnter = w->isVisible();
      if (c.list) {
        auto* list = w->findChild<QAbstractItemView*>(QString::fromLatin1(c.list));
        rowsAfterEnter = list ? list->model()->rowCount() : -1;
        clickLater(w->findChild<QPushButton*>(QStringLiteral("c1")));
      }
      return true;
    }});
    const auto element = kind.add(ui, c.subgroup);
    QVERIFY2(driver.done(), qPrintable(what));
    QVERIFY2(element, qPrintable(what));
    QVERIFY2(openAfterEnter == (c.list != nullptr), qPrintable(what));
    if (c.list) QCOMPARE(rowsAfterEnter, 1);
  }
}

void FormDialogs::aRefusedKeyChangesNothingAndAPasteKeepsTheRest() {
  QtUi ui;
  DialogModel m(arduino::sketchForm());
  m.setText(arduino::kSketchLineEdit, "KT315");
  QString afterKey, selectedAfterKey, afterPaste;
  ModalDriver driver({[&](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("c%1").arg(arduino::kSketchLineEdit));
    if (!edit) return false;
    edit->setFocus();
    edit->selectAll();
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("Ω"), Qt::NoModifier);
    afterKey = edit->text();
    selectedAfterKey = edit->selectedText();
    edit->setCursorPosition(edit->text().size());
    edit->insert(QStringLiteral(" aΩb"));
    afterPaste = edit->text();
    QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->reject(); });
    return true;
  }});
  ui.runDialog(m);
  QVERIFY(driver.done());
  QCOMPARE(afterKey, QStringLiteral("KT315"));
  QCOMPARE(selectedAfterKey, QStringLiteral("KT315"));
  QCOMPARE(afterPaste, QStringLiteral("KT315 ab"));
}

QTEST_MAIN(FormDialogs)
#include "form_dialogs_test.moc"
