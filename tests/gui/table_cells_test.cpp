// The family table's cells in the window, offscreen: code columns of sub-forms edit with a combo and store
// codes, a unit column takes only its units, a code no list has shows as itself and survives Copy and
// Paste, and pasted or typed control characters are stored as they are.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "core/archive/codec.h"
#include "gui/database/dan_dialog.h"
#include "core/database/dan_editor.h"
#include "gui/database/table_window.h"
#include "core/engine/kind.h"
#include "core/formats/database_file.h"
#include "core/json/json.h"
#include "core/kinds/kinds.h"
#include "core/table/family_table.h"
#include "../core/fixtures.h"
#include "gui_fixtures.h"
#include "modal_driver.h"
#include "gui/ui/qt_ui.h"

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

constexpr int kUnknownCodeRole = Qt::UserRole + 1;  // as the table's model marks such a cell

// The table of the editor's current family, opened as Ctrl+T opens it.
TableWindow* openTable(DanDialog& dialog) {
  TableWindow* window = dialog.showTable();
  if (window) QApplication::setActiveWindow(window);
  return window;
}

// Closes the editor, its changes left unsaved.
void closeUnsaved(QDialog& dialog) {
  QString asked;
  ModalDriver no({answer(&asked, QMessageBox::No)});
  dialog.reject();
  QVERIFY(no.done());
}

// F2 on a cell: the box that edits it.
QWidget* editCell(QTableView* table, int row, int column) {
  focusOn(table);
  table->setCurrentIndex(table->model()->index(row, column));
  QTest::keyClick(table, Qt::Key_F2);
  return QApplication::focusWidget();
}

}  // namespace

class TableCells : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void codedFieldsOfASubFormShowTextsAndEditWithACombo();
  void aUnitCellTakesOnlyItsUnitsAndARefusedOneStaysInItsBox();
  void anUnknownCodeShowsMarkedAndComesBackFromCopyAndPaste();
  void controlCharactersPastedOrTypedAreStoredAsTheyAre();
  void anUpdateByTypeNameShowsItsChangesAndAppliesOnlyOnApply();
};

// Microcircuits, Стабилизаторы: the codes of «Установка параметров» read as the dialog shows them.
void TableCells::codedFieldsOfASubFormShowTextsAndEditWithACombo() {
  const KindHandler& ms = kindNamed("MS");
  const Element lm317 = ms.fromJson(json::parse(R"({"typeName": "LM317", "analog": "", "standard": "E",
      "msType": "MS_STABILIZ", "caseName": "", "diagramPicture": "", "casePicture": "", "hasParams": 1,
      "functions": [], "pins": [], "inputVoltageMin": "3", "inputVoltageMax": "40", "outputVoltageMin": "1.25",
      "outputVoltageMax": "37", "outputCurrentMax": "1.5", "dropoutVoltage": "2", "ambientTemperature": "25",
      "regulatorKind": "LIN", "voltageKind": "POL", "currentUnit": "А"})"));
  QTemporaryDir dir;
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(writeDatabase(dir, QStringLiteral("ms.dan"), ms, {lm317}));
  auto* subgroups = child<QListWidget>(&dialog, "c1145");
  const auto found = subgroups->findItems(QStringLiteral("Стабилизаторы"), Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  subgroups->setCurrentItem(found.first());
  TableWindow* window = openTable(dialog);
  QVERIFY(window);
  QTableView* table = window->view();
  QAbstractItemModel* m = table->model();
  QCOMPARE(m->rowCount(), 1);
  const int kind = columnCaptioned(m, QStringLiteral("Тип (Установка параметров)"));
  const int voltage = columnCaptioned(m, QStringLiteral("Напряжение"));
  QVERIFY(kind >= 0 && voltage >= 0);
  QCOMPARE(m->index(0, kind).data().toString(), QStringLiteral("Линейные"));
  QCOMPARE(m->index(0, voltage).data().toString(), QStringLiteral("Положительного напряжения"));

  // F2 gives the form's combo: its texts only, none typed.
  auto* box = qobject_cast<QComboBox*>(editCell(table, 0, kind));
  QVERIFY(box);
  QVERIFY(!box->isEditable());
  QCOMPARE(box->accessibleName(), QStringLiteral("Тип (Установка параметров)"));
  QCOMPARE(box->currentText(), QStringLiteral("Линейные"));
  QCOMPARE(box->count(), 3);
  QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->currentText(), QStringLiteral("Регулируемые"));
  QTest::keyClick(box, Qt::Key_Return);
  const auto& elements = dialog.editor().collection(ms.kind().index);
  QTRY_COMPARE(ms.field(elements[0], "regulatorKind"), std::string("REG"));
  QCOMPARE(m->index(0, kind).data().toString(), QStringLiteral("Регулируемые"));
  closeUnsaved(dialog);
}

// Bipolar transistors, "Единица IК max" (мА / А): typed into as in the form; a unit of no list is refused
// with the form's words, changes nothing and stays in the open box until put right or given up.
void TableCells::aUnitCellTakesOnlyItsUnitsAndARefusedOneStaysInItsBox() {
  const KindHandler& tranz = kindNamed("TRANZ");
  const SubgroupSpec& bipolar = tranz.declaration().subgroups[0];
  const KindForm& form = *tranz.formOfSubgroup(bipolar.code);
  const Element kt315 = FamilyTable(tranz, form, bipolar.family).withCell(tranz.blank(form, bipolar.family), 0, "KT315");
  QTemporaryDir dir;
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(writeDatabase(dir, QStringLiteral("t.dan"), tranz, {kt315}));
  TableWindow* window = openTable(dialog);
  QVERIFY(window);
  QTableView* table = window->view();
  QAbstractItemModel* m = table->model();
  const int unit = columnCaptioned(m, QStringLiteral("Единица IК max"));
  QVERIFY(unit > 0);
  const auto& elements = dialog.editor().collection(tranz.kind().index);
  QCOMPARE(tranz.field(elements[0], "icMaxUnit"), u("мА"));

  // Typing on the cell opens the box with what is typed in place of the unit.
  focusOn(table);
  table->setCurrentIndex(m->index(0, unit));
  QTest::sendKeyEvent(QTest::Click, table, Qt::Key(u'В'), QStringLiteral("В"), Qt::NoModifier);
  QPointer<QComboBox> box = qobject_cast<QComboBox*>(QApplication::focusWidget());
  QVERIFY(box);
  QVERIFY(box->isEditable());
  QCOMPARE(box->accessibleName(), QStringLiteral("Единица IК max"));
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  QCOMPARE(items, (QStringList{QStringLiteral("мА"), QStringLiteral("А")}));
  QCOMPARE(box->currentText(), QStringLiteral("В"));
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
    QString said;
    ModalDriver ok({answer(&said, QMessageBox::Ok)});
    QTest::keyClick(box, key);
    QVERIFY(ok.done());
    QCOMPARE(said, QStringLiteral("Предупреждение|«В» нет среди значений поля «Единица IК max»: «мА», «А». "
                                  "Выберите значение из списка."));
    QVERIFY(box);
    QCOMPARE(table->indexWidget(m->index(0, unit)), box.data());
    QCOMPARE(window->focusWidget(), static_cast<QWidget*>(box.data()));  // the keys are its again
    QCOMPARE(box->currentText(), QStringLiteral("В"));
    QCOMPARE(tranz.field(elements[0], "icMaxUnit"), u("мА"));
    QVERIFY(!dialog.windowTitle().endsWith(QStringLiteral(" *")));
  }

  // Put right, it is stored and the box closes.
  box->setEditText(QStringLiteral("А"));
  QTest::keyClick(box, Qt::Key_Return);
  QTRY_VERIFY(!box);
  QCOMPARE(tranz.field(elements[0], "icMaxUnit"), u("А"));
  QCOMPARE(m->index(0, unit).data().toString(), QStringLiteral("А"));
  closeUnsaved(dialog);
}

// SMD codes of another program's making: types and makers no list has.
void TableCells::anUnknownCodeShowsMarkedAndComesBackFromCopyAndPaste() {
  const KindHandler& smd = kindNamed("SMD_CODES");
  const auto element = [](std::vector<std::string> values) {
    Element e;
    for (const auto& v : values) e.append(v);
    return e;
  };
  const std::vector<Element> held = {element({"Z5", "BZX84", "Agi", "", "", "Zener"}),
                                     element({"V1", "BB535", "Siemens", "", "", "VAR"}),
                                     element({"1A", "BC846", "NOT", "", "SOT-23", ""}),
                                     element({"Z6", "BZX84C6", "Phi", "", "", "zener", "6.2", "0.3", "5"})};
  QTemporaryDir dir;
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(writeDatabase(dir, QStringLiteral("smd.dan"), smd, held));
  TableWindow* window = openTable(dialog);
  QVERIFY(window);
  QTableView* table = window->view();
  QAbstractItemModel* m = table->model();
  QCOMPARE(m->rowCount(), 4);
  const int type = columnCaptioned(m, QStringLiteral("Тип элемента"));
  const int maker = columnCaptioned(m, QStringLiteral("Фирма производитель"));
  QCOMPARE(m->index(0, type).data().toString(), QStringLiteral("Zener"));
  QVERIFY(m->index(0, type).data(kUnknownCodeRole).toBool());
  QVERIFY(m->index(0, type).data(Qt::ForegroundRole).isValid());
  QVERIFY(m->index(0, type).data(Qt::ToolTipRole).toString().contains(QStringLiteral("«Zener»")));
  QVERIFY(!m->index(0, maker).data(kUnknownCodeRole).toBool());
  QCOMPARE(m->index(1, maker).data().toString(), QStringLiteral("Siemens"));
  QCOMPARE(m->index(2, type).data().toString(), QString());  // an empty code: blank, not marked
  QVERIFY(!m->index(2, type).data(kUnknownCodeRole).toBool());
  QCOMPARE(m->index(3, type).data().toString(), QStringLiteral("Стабилитрон"));

  // F2 and Enter on the unknown code keep it: the combo offers it first, as it is.
  auto* box = qobject_cast<QComboBox*>(editCell(table, 0, type));
  QVERIFY(box);
  QCOMPARE(box->currentText(), QStringLiteral("Zener"));
  QTest::keyClick(box, Qt::Key_Return);
  QTRY_VERIFY(!qobject_cast<QComboBox*>(QApplication::focusWidget()));
  QVERIFY(!dialog.windowTitle().endsWith(QStringLiteral(" *")));

  // Every row copied and pasted back: after one question naming them, the same records again.
  focusOn(table);
  table->selectAll();
  QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
  QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("\tZener\t")));
  QString asked;
  ModalDriver yes({answer(&asked, QMessageBox::Yes)});
  QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
  QVERIFY(yes.done());
  QVERIFY2(asked.contains(QStringLiteral("столбец «Тип элемента»: «Zener»")), qPrintable(asked));
  const auto& elements = dialog.editor().collection(smd.kind().index);
  QCOMPARE(elements.size(), 2 * held.size());
  for (size_t i = 0; i < held.size(); ++i) QVERIFY(elements[held.size() + i] == held[i]);
  QVERIFY(m->index(4, type).data(kUnknownCodeRole).toBool());
  closeUnsaved(dialog);
}

// "a␡b␘c" and the like: every character the file's code page has is stored as it is, by a paste and by
// a cell typed into; F2 and Enter leave such a cell as it was.
void TableCells::controlCharactersPastedOrTypedAreStoredAsTheyAre() {
  const KindHandler& stab = kindNamed("STAB");
  Element d1;
  d1.append("D1");
  for (int i = 1; i < 18; ++i) d1.append({});
  QTemporaryDir dir;
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(writeDatabase(dir, QStringLiteral("stab.dan"), stab, {d1}));
  TableWindow* window = openTable(dialog);
  QVERIFY(window);
  QTableView* table = window->view();
  QAbstractItemModel* m = table->model();
  const int analog = columnCaptioned(m, QStringLiteral("Аналог"));
  QVERIFY(analog > 0);
  const std::string stored("a\x7F" "b\x98" "c\x01" "d\x1B" "e", 9);
  QApplication::clipboard()->setText(QStringLiteral("Тип\tАналог\nD2\t") + QString::fromStdString(cp1251ToUtf8(stored)));
  focusOn(table);
  QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
  const auto& elements = dialog.editor().collection(stab.kind().index);
  QCOMPARE(elements.size(), size_t(2));
  QCOMPARE(stab.field(elements[1], "analog"), stored);

  auto* edit = qobject_cast<QLineEdit*>(editCell(table, 1, analog));
  QVERIFY(edit);
  QTest::keyClick(edit, Qt::Key_Return);
  QTRY_VERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
  QCOMPARE(stab.field(elements[1], "analog"), stored);

  // Typed into the box: the text given to the cell is stored byte for byte.
  edit = qobject_cast<QLineEdit*>(editCell(table, 0, analog));
  QVERIFY(edit);
  edit->setText(QString::fromStdString(cp1251ToUtf8(stored)) + QStringLiteral("Ё"));
  QTest::keyClick(edit, Qt::Key_Return);
  QTRY_COMPARE(stab.field(elements[0], "analog"), stored + "\xA8");
  closeUnsaved(dialog);
}

// "Обновить элементы по названию типа…": the file chosen, its changes listed in the compare window's
// words with Применить and Отмена; Отмена leaves the table as it was, Применить is one step that Ctrl+Z
// takes back.
void TableCells::anUpdateByTypeNameShowsItsChangesAndAppliesOnlyOnApply() {
  const KindHandler& stab = kindNamed("STAB");
  QTemporaryDir dir;
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(writeDatabase(dir, QStringLiteral("stab.dan"), stab, {zener("D1", "3.3"), zener("D2", "5.1")}));
  TableWindow* window = openTable(dialog);
  QVERIFY(window);
  const QString csv = writeFile(dir, QStringLiteral("upd.csv"), "typeName,uNom\r\nD2,5.6\r\nD3,\r\n");
  const auto& elements = dialog.editor().collection(stab.kind().index);
  const std::vector<Element> before = elements;
  QStringList lines;
  QString title, named;
  const auto preview = [&](const char* button) -> ModalDriver::Step {
    return [&, button](QWidget* w) {
      auto* list = w->findChild<QListView*>(QStringLiteral("reviewLines"));
      if (!list) return false;
      title = w->windowTitle();
      lines.clear();
      for (int r = 0; r < list->model()->rowCount(); ++r) lines << list->model()->index(r, 0).data().toString();
      named = list->accessibleName();
      clickLater(child<QPushButton>(w, button));
      return true;
    };
  };
  auto* update = child<QPushButton>(window, "updateButton");
  QVERIFY(update);
  QCOMPARE(update->text().remove(QLatin1Char('&')), QStringLiteral("Обновить элементы по названию типа…"));
  QVERIFY(window->minimumSizeHint().width() <= 1024);  // the row of buttons still fits the smallest screen
  {
    ModalDriver cancel({chooseFile(csv), preview("reviewCancel")});
    update->click();
    QVERIFY(cancel.done());
  }
  QCOMPARE(title, QStringLiteral("Обновление из файла upd.csv: добавлено 1, удалено 0, изменено 1"));
  QCOMPARE(named, QStringLiteral("Изменения"));
  QCOMPARE(lines, (QStringList{QStringLiteral("Изменён № 2 «D2»: Uст.ном, В (uNom): \"5.1\" → \"5.6\""),
                               QStringLiteral("Добавлен № 3 «D3»")}));
  QVERIFY(elements == before);
  {
    ModalDriver apply({chooseFile(csv), preview("reviewApply")});
    update->click();
    QVERIFY(apply.done());
  }
  QCOMPARE(elements.size(), size_t(3));
  QCOMPARE(stab.field(elements[1], "uNom"), std::string("5.6"));
  QCOMPARE(stab.field(elements[2], "typeName"), std::string("D3"));
  focusOn(window->view());
  QTest::keyClick(window->view(), Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(elements == before);
  QVERIFY(!dialog.editor().modified());  // back to the file as saved: it closes without a question

  // What --delete-missing does is offered, off until checked; checked, the removals are listed and go.
  bool offeredOff = false;
  QString option;
  {
    const ModalDriver::Step apply = preview("reviewApply");
    ModalDriver remove({chooseFile(csv), [&](QWidget* w) {
                          auto* box = w->findChild<QCheckBox*>(QStringLiteral("reviewOption"));
                          if (!box) return false;
                          offeredOff = !box->isChecked();
                          option = box->text().remove(QLatin1Char('&'));
                          box->setChecked(true);
                          return apply(w);
                        }});
    update->click();
    QVERIFY(remove.done());
  }
  QVERIFY(offeredOff);
  QCOMPARE(option, QStringLiteral("Удалить элементы, которых нет в файле (1)"));
  QCOMPARE(title, QStringLiteral("Обновление из файла upd.csv: добавлено 1, удалено 1, изменено 1"));
  QCOMPARE(lines, (QStringList{QStringLiteral("Удалён № 1 «D1»"),
                               QStringLiteral("Изменён № 2 «D2»: Uст.ном, В (uNom): \"5.1\" → \"5.6\""),
                               QStringLiteral("Добавлен № 2 «D3»")}));
  QCOMPARE(elements.size(), size_t(2));
  QCOMPARE(stab.field(elements[0], "typeName"), std::string("D2"));
  focusOn(window->view());
  QTest::keyClick(window->view(), Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(elements == before);
  dialog.reject();
}

QTEST_MAIN(TableCells)
#include "table_cells_test.moc"
