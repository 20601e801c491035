// The accessibility tree of the long views as a screen reader walks it: every row counted and in its
// place, items made only when asked for and dropped again, lines that a reader selects and opens, and a
// closed window gone. And the table window beside the editor on the smallest screen.
#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/database/dan_dialog.h"
#include "core/database/dan_editor.h"
#include "gui/database/table_window.h"
#include "core/table/family_table.h"
#include "gui_fixtures.h"
#include "modal_driver.h"
#include "gui/ui/qt_ui.h"

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

constexpr int kMany = 20000;
constexpr int kMostHeld = 1000;  // items a view keeps once idle, whatever was walked

std::vector<Element> manyZeners() {
  std::vector<Element> many;
  for (int i = 0; i < kMany; ++i) many.push_back(zener("Z" + std::to_string(100000 + i), std::to_string(i % 50)));
  return many;
}

// How many of these items the tree still holds.
int alive(const QList<QAccessible::Id>& ids) {
  int n = 0;
  for (const QAccessible::Id id : ids) n += QAccessible::accessibleInterface(id) ? 1 : 0;
  return n;
}

// The application's windows in the tree, by their titles.
QStringList windowsInTree() {
  QStringList titles;
  QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
  for (int i = 0; app && i < app->childCount(); ++i)
    if (QAccessibleInterface* w = app->child(i)) titles << w->text(QAccessible::Name);
  return titles;
}

}  // namespace

class Accessibility : public QObject {
  Q_OBJECT
 private slots:
  void theListTellsEveryLineAndLetsAReaderSelectAndOpenOne();
  void theTableGivesRowsOfCellsAndKeepsOnlyThoseAskedFor();
  void aClosedTableLeavesTheTree();
  void theTableOpensOnTheChosenSubgroupBesideTheEditor();
};

void Accessibility::theListTellsEveryLineAndLetsAReaderSelectAndOpenOne() {
  QTemporaryDir dir;
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(zenerDatabase(dir, QStringLiteral("many.dan"), manyZeners()));
  auto* list = child<QListView>(&dialog, "c1023");
  QCOMPARE(list->model()->rowCount(), kMany);
  QApplication::processEvents();

  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(list);
  QVERIFY(tree);
  QCOMPARE(tree->role(), QAccessible::List);
  QCOMPARE(tree->text(QAccessible::Name), QStringLiteral("Элементы"));
  QCOMPARE(tree->childCount(), kMany);
  QAccessibleTableInterface* rows = tree->tableInterface();
  QVERIFY(rows);
  QCOMPARE(rows->rowCount(), kMany);
  // Each line, near or far, is a named item in its place, whose parent and index lead back to it.
  for (const int row : {0, 1, 37, 9999, kMany - 1}) {
    QAccessibleInterface* item = tree->child(row);
    QVERIFY(item);
    QCOMPARE(item->role(), QAccessible::ListItem);
    QCOMPARE(item->text(QAccessible::Name), listLine(list, row));
    QCOMPARE(item->parent(), tree);
    QCOMPARE(tree->indexOfChild(item), row);
    QCOMPARE(item->tableCellInterface()->rowIndex(), row);
    QCOMPARE(rows->cellAt(row, 0), item);
  }
  QVERIFY(!tree->child(kMany));
  QVERIFY(tree->child(kMany - 1)->state().offscreen && !tree->child(0)->state().offscreen);

  // A walk of every line leaves only the items in sight, the current one and the last few hundred met once
  // the program is idle.
  QList<QAccessible::Id> walked;
  for (int row = 0; row < kMany; ++row) walked << QAccessible::uniqueId(tree->child(row));
  const QAccessible::Id first = walked.first();
  QApplication::processEvents();
  QVERIFY2(alive(walked) <= kMostHeld, qPrintable(QString::number(alive(walked))));
  QVERIFY(QAccessible::accessibleInterface(walked.last()));  // the one a reader read last
  QVERIFY(QAccessible::accessibleInterface(first));  // in sight: the reader's item stays
  QCOMPARE(tree->child(15000)->text(QAccessible::Name), listLine(list, 15000));

  // The line the keys went to is the tree's focused child, in its place.
  focusOn(list);
  QTest::keyClick(list, Qt::Key_End);
  QAccessibleInterface* last = tree->focusChild();
  QVERIFY(last);
  QCOMPARE(last->text(QAccessible::Name), QStringLiteral("Z119999"));
  QVERIFY(last->state().focused && last->state().selected);
  QCOMPARE(tree->indexOfChild(last), kMany - 1);
  QTest::keyClick(list, Qt::Key_Up);
  QCOMPARE(tree->focusChild()->text(QAccessible::Name), QStringLiteral("Z119998"));
  QVERIFY(!last->state().focused);

  // Select a line through the tree: it becomes the editor's current element, the tree's focused child.
  QAccessibleInterface* far = tree->child(12345);
  QAccessibleActionInterface* act = far->actionInterface();
  QVERIFY(act);
  QVERIFY(act->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  QVERIFY(act->actionNames().contains(QAccessibleActionInterface::pressAction()));
  act->doAction(QAccessibleActionInterface::toggleAction());
  QCOMPARE(dialog.editor().currentIndex(), 12345);
  QCOMPARE(tree->focusChild(), far);
  QVERIFY(far->state().selected && far->state().focused);
  QCOMPARE(rows->selectedRows(), QList<int>{12345});
  QVERIFY(rows->isRowSelected(12345) && !rows->isRowSelected(0));
  QCOMPARE(rows->selectedCellCount(), 1);
  QCOMPARE(rows->selectedCells(), QList<QAccessibleInterface*>{far});
  // The table interface selects as well: a list of one selection moves its current line.
  QVERIFY(rows->selectRow(77));
  QCOMPARE(dialog.editor().currentIndex(), 77);
  QCOMPARE(rows->selectedRows(), QList<int>{77});
  QVERIFY(!rows->unselectRow(77));  // the current line keeps its selection

  // Activate opens the line's element, as a double click does.
  QString opened;
  {
    ModalDriver cancel({[&](QWidget* w) {
      auto* form = qobject_cast<QDialog*>(w);
      if (!form || qobject_cast<QMessageBox*>(w)) return false;
      opened = form->windowTitle();
      QTimer::singleShot(0, form, &QDialog::reject);
      return true;
    }});
    tree->child(kMany - 2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(cancel.done());
  }
  QVERIFY(!opened.isEmpty());
  QCOMPARE(dialog.editor().currentIndex(), kMany - 2);
}

void Accessibility::theTableGivesRowsOfCellsAndKeepsOnlyThoseAskedFor() {
  QTemporaryDir dir;
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(zenerDatabase(dir, QStringLiteral("many.dan"), manyZeners()));
  TableWindow* window = dialog.showTable();
  QVERIFY(window);
  QTableView* view = window->view();
  QAbstractItemModel* m = view->model();
  QCOMPARE(m->rowCount(), kMany);
  const int columns = m->columnCount();
  QVERIFY(columns > 5);
  QApplication::processEvents();

  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
  QVERIFY(tree);
  QCOMPARE(tree->role(), QAccessible::Table);
  QCOMPARE(tree->text(QAccessible::Name), QStringLiteral("Таблица элементов"));
  QAccessibleTableInterface* t = tree->tableInterface();
  QVERIFY(t);
  QCOMPARE(t->rowCount(), kMany);
  QCOMPARE(t->columnCount(), columns);
  QCOMPARE(tree->childCount(), kMany);  // its rows, not every cell
  const int uNom = columnCaptioned(m, QStringLiteral("Uст.ном, В"));
  QVERIFY(uNom > 0);
  for (const int row : {0, 99, kMany - 1}) {
    QAccessibleInterface* r = tree->child(row);
    QCOMPARE(r->role(), QAccessible::Row);
    QCOMPARE(r->parent(), tree);
    QCOMPARE(tree->indexOfChild(r), row);
    QCOMPARE(r->text(QAccessible::Name), m->index(row, 0).data().toString());
    QCOMPARE(r->childCount(), columns);
    QAccessibleInterface* c = r->child(uNom);
    QCOMPARE(c->role(), QAccessible::Cell);
    QCOMPARE(c->text(QAccessible::Name), m->index(row, uNom).data().toString());
    QCOMPARE(c->parent(), r);
    QCOMPARE(r->indexOfChild(c), uNom);
    QCOMPARE(t->cellAt(row, uNom), c);
    QAccessibleTableCellInterface* place = c->tableCellInterface();
    QVERIFY(place);
    QCOMPARE(place->rowIndex(), row);
    QCOMPARE(place->columnIndex(), uNom);
    QCOMPARE(place->columnHeaderCells().value(0)->text(QAccessible::Name), QStringLiteral("Uст.ном, В"));
  }

  // The first 100 rows walked cell by cell: once idle, those in sight and the last met are held.
  QList<QAccessible::Id> walked;
  for (int row = 0; row < 100; ++row) {
    QAccessibleInterface* r = tree->child(row);
    walked << QAccessible::uniqueId(r);
    for (int k = 0; k < r->childCount(); ++k) walked << QAccessible::uniqueId(r->child(k));
  }
  QVERIFY(walked.size() > kMostHeld);
  QApplication::processEvents();
  QVERIFY2(alive(walked) <= kMostHeld, qPrintable(QString::number(alive(walked))));
  QVERIFY(QAccessible::accessibleInterface(walked.first()) && QAccessible::accessibleInterface(walked.last()));

  // A cell selected through the tree is the table's current row and the editor's current element; rows
  // are added to the selection through the table interface.
  QAccessibleInterface* cell = t->cellAt(15000, uNom);
  cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  QCOMPARE(view->currentIndex(), m->index(15000, uNom));
  QCOMPARE(dialog.editor().currentIndex(), 15000);
  QVERIFY(cell->state().selected && tree->child(15000)->state().selected);
  QVERIFY(t->selectRow(15002));
  QCOMPARE(t->selectedRows(), (QList<int>{15000, 15002}));
  QCOMPARE(t->selectedCellCount(), 2 * columns);
  QVERIFY(t->unselectRow(15000));
  QCOMPARE(t->selectedRows(), QList<int>{15002});

  // Rows that move take their items with them: none names another row's element.
  const QString before = tree->child(1)->text(QAccessible::Name);
  QAccessibleInterface* held = tree->child(1);
  const QAccessible::Id heldId = QAccessible::uniqueId(held);
  auto* filter = child<QLineEdit>(window, "filterEdit");
  focusOn(filter);
  filter->setText(QStringLiteral("Z100001"));
  QTest::keyClick(filter, Qt::Key_Return);
  QCOMPARE(m->rowCount(), 1);
  QVERIFY(!QAccessible::accessibleInterface(heldId));
  QCOMPARE(tree->childCount(), 1);
  QCOMPARE(tree->child(0)->text(QAccessible::Name), before);
  window->close();
}

void Accessibility::aClosedTableLeavesTheTree() {
  QTemporaryDir dir;
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  dialog.openPath(zenerDatabase(dir, QStringLiteral("few.dan"), {zener("A1"), zener("B2")}));
  TableWindow* window = dialog.showTable();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  const QString title = window->windowTitle();
  QVERIFY2(windowsInTree().contains(title), qPrintable(windowsInTree().join(" | ")));
  window->close();
  QApplication::processEvents();
  QVERIFY2(!windowsInTree().contains(title), qPrintable(windowsInTree().join(" | ")));
  QVERIFY(windowsInTree().contains(dialog.windowTitle()));
  // Opened again, it is back in the tree, where it was.
  const QPoint at = window->pos();
  QCOMPARE(dialog.showTable(), window);
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QVERIFY(windowsInTree().contains(title));
  QCOMPARE(window->pos(), at);
  QCOMPARE(window->view()->model()->rowCount(), 2);
  window->close();
}

// The table of the subgroup the user chose, whatever the current element's family; on a 1024x768
// screen wholly on it, beside the editor's element list (at least as wide as it can be).
void Accessibility::theTableOpensOnTheChosenSubgroupBesideTheEditor() {
  QTemporaryDir dir;
  const KindHandler& tranz = *kindBySignature("SPECIFIC_DAN_TRANZ");
  const auto element = [&tranz](const char* type, int subgroup) {
    const SubgroupSpec& s = tranz.declaration().subgroups[subgroup];
    const KindForm& form = *tranz.formOfSubgroup(s.code);
    return FamilyTable(tranz, form, s.family).withCell(tranz.blank(form, s.family), 0, type);
  };
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  dialog.openPath(writeDatabase(dir, QStringLiteral("t.dan"), tranz, {element("B1", 0), element("F1", 1)}));
  auto* subgroups = child<QListWidget>(&dialog, "c1145");
  subgroups->setCurrentRow(1);  // the field-effect ones, the current element a bipolar one
  QCOMPARE(dialog.editor().currentIndex(), 0);
  TableWindow* window = dialog.showTable();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QVERIFY2(window->windowTitle().endsWith(QStringLiteral("Полевые")), qPrintable(window->windowTitle()));
  QCOMPARE(subgroups->currentRow(), 1);
  QCOMPARE(window->view()->model()->rowCount(), 1);
  QCOMPARE(window->view()->model()->index(0, 0).data().toString(), QStringLiteral("F1"));

  const QRect screen = dialog.screen()->availableGeometry();
  QCOMPARE(screen.size(), QSize(1024, 768));
  const QRect table = window->frameGeometry();
  auto* list = child<QListView>(&dialog, "c1023");
  const QRect listArea(list->mapToGlobal(QPoint(0, 0)), QSize(list->minimumWidth(), list->height()));
  QVERIFY2(screen.contains(table) && !table.intersects(listArea),
           qPrintable(QStringLiteral("%1,%2 %3x%4")
                          .arg(table.x()).arg(table.y()).arg(table.width()).arg(table.height())));
  QVERIFY(screen.contains(dialog.frameGeometry()));
  window->close();
}

QTEST_MAIN(Accessibility)
#include "accessibility_test.moc"
