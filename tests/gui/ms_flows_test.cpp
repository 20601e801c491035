// The microcircuit editor in a window, offscreen: dialog 223 over its model, with the pin dialog and the
// delay dialog it opens, driven by control names.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "archive/archive.h"
#include "archive/codec.h"
#include "database/dan_dialog.h"
#include "database/dan_editor.h"
#include "database/database_file.h"
#include "microcircuits/ms_dialog.h"
#include "microcircuits/ms_kind.h"
#include "modal_driver.h"
#include "ui/qt_ui.h"

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

QStringList lines(QListView* list) {
  QStringList out;
  for (int row = 0; row < list->model()->rowCount(); ++row) out << list->model()->index(row, 0).data().toString();
  return out;
}

// One colour-transition corrector whose flags were written as 5: parameters, an inverted pin, jumpers.
std::string correctorFile() {
  ArchiveWriter w;
  for (const char* s : {"TSR22", "SPECIFIC_DAN_MS"}) w.writeString(s);
  w.writeInt(1);
  w.writeInt(0);
  for (const char* s : {"TDA4565", "", "E", "MS_KSC", "DIP16", "", ""}) w.writeString(s);
  w.writeInt(5);  // hasParams
  w.writeInt(1);
  w.writeInt(2);
  w.writeString("f1");
  for (const char* s : {"GND", "x"}) w.writeString(s);
  w.writeInt(0);
  for (const char* s : {"IN", "y"}) w.writeString(s);
  w.writeInt(5);
  w.writeInt(5);
  w.writeInt(0);
  for (int i = 1; i <= 8; ++i) w.writeString("k" + std::to_string(i));
  w.writeString("pic");
  for (int i = 0; i < 12; ++i) w.writeInt(i == 0 ? 5 : 0);
  for (int i = 1; i <= 13; ++i) w.writeString("d" + std::to_string(i));
  return w.bytes();
}

std::string dumpedMember(const Element& e, const char* key) {
  const json::Value j = msKind().toJson(e);
  const json::Value* v = j.find(key);
  return v ? json::write(*v) : std::string("-");
}

}  // namespace

class MsFlows : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void editCorrectorWithPinAndDelayDialogs();
  void typeWithoutParametersRefusesTheBoxAndEnterEditsALine();
};

void MsFlows::editCorrectorWithPinAndDelayDialogs() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("ms.dan"));
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const std::string bytes = correctorFile();
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  QtUi ui;
  registerMicrocircuitDialogs(ui);
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(path);
  auto* list = child<QListView>(&dialog, "c1023");
  QCOMPARE(lines(list), QStringList{QStringLiteral("TDA4565 - Корректор цветовых переходов")});

  QString title, accessibleTip, pinTitle;
  QStringList functionsShown, pinsShown;
  bool paramsTicked = false, setEnabled = false, delayEnabled = false, pwmEnabled = true, jumperTicked = false;
  QListView* pins = nullptr;
  ModalDriver driver({
      [&](QWidget* w) {
        if (!qobject_cast<MsDialog*>(w)) return false;
        title = w->windowTitle();
        paramsTicked = child<QCheckBox>(w, "c1306")->isChecked();
        setEnabled = child<QPushButton>(w, "c1307")->isEnabled();
        delayEnabled = child<QPushButton>(w, "c1280")->isEnabled();
        accessibleTip = child<QPushButton>(w, "c1231")->toolTip();
        child<QLineEdit>(w, "c1226")->setText(QStringLiteral("Коррекция"));
        child<QPushButton>(w, "c1224")->click();
        functionsShown = lines(child<QListView>(w, "c1222"));
        child<QPushButton>(w, "c1230")->click();  // GND
        child<QCheckBox>(w, "c1357")->click();
        child<QPushButton>(w, "c1225")->click();
        pins = child<QListView>(w, "c1223");
        pinsShown = lines(pins);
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
        if (w->windowTitle() != title) return false;
        pinsShown << lines(pins).first();
        clickLater(child<QPushButton>(w, "c1280"));
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Время задержки")) return false;
        jumperTicked = child<QCheckBox>(w, "c1283")->isChecked();
        child<QLineEdit>(w, "c1298")->setText(QStringLiteral("4,5"));
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != title) return false;
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
  });
  child<QPushButton>(&dialog, "c1015")->click();
  QVERIFY(driver.done());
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

  QVERIFY(dialog.editor().save());
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const LoadResult r = loadDatabase(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), msKind());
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
  QCOMPARE(static_cast<const DeclaredKind&>(msKind()).field(e, "standard"), std::string("E"));
}

void MsFlows::typeWithoutParametersRefusesTheBoxAndEnterEditsALine() {
  QtUi ui;
  registerMicrocircuitDialogs(ui);
  DanDialog dialog(ui);
  dialog.show();
  dialog.editor().chooseKind(8);
  dialog.editor().chooseSubgroup(0);
  QString message, editedFunction;
  QStringList functionsAfter;
  bool tickedAfter = true, setEnabled = true, delayEnabled = true;
  ModalDriver driver({
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Видеодемодулятор")) return false;
        delayEnabled = child<QPushButton>(w, "c1280")->isEnabled();
        clickLater(child<QCheckBox>(w, "c1306"));
        return true;
      },
      [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return false;
        message = box->windowTitle() + '|' + box->text().section('\n', 0, 0);
        clickLater(box->button(QMessageBox::Ok));
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Видеодемодулятор")) return false;
        tickedAfter = child<QCheckBox>(w, "c1306")->isChecked();
        setEnabled = child<QPushButton>(w, "c1307")->isEnabled();
        // A function line is edited from the keyboard too: Enter on the selected line.
        child<QLineEdit>(w, "c1226")->setText(QStringLiteral("Демодуляция"));
        child<QPushButton>(w, "c1224")->click();
        auto* functions = child<QListView>(w, "c1222");
        QApplication::setActiveWindow(w);  // offscreen windows are not activated on their own
        functions->setFocus();
        functions->setCurrentIndex(functions->model()->index(0, 0));
        QTimer::singleShot(0, functions, [functions] { QTest::keyClick(functions, Qt::Key_Return); });
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Редактировать функцию")) return false;
        editedFunction = child<QLineEdit>(w, "c1085")->text();
        child<QLineEdit>(w, "c1085")->setText(QStringLiteral("АМ"));
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Видеодемодулятор")) return false;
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

QTEST_MAIN(MsFlows)
#include "ms_flows_test.moc"
