// Recovery at start and while an editor runs: one window over every journal found, and the status line
// that says when the journal cannot be kept.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "gui/app/main_window.h"
#include "gui/app/recovery_window.h"
#include "gui/database/dan_dialog.h"
#include "core/database/dan_editor.h"
#include "gui_fixtures.h"
#include "core/kinds/kinds.h"
#include "modal_driver.h"
#include "core/document/journal.h"
#include "gui/ui/mnemonics.h"
#include "gui/ui/qt_ui.h"

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

class RecoveryFlows : public QObject {
  Q_OBJECT
 private slots:
  void oneWindowListsEveryJournalAndTakesTheKeyboard();
  void theStatusLineSaysWhenTheJournalCannotBeKept();
  void aRestoreOntoAChangedFileIsMergedInTheMergeWindow();
};

namespace {

// Tabs on from the focus to the button named `text`; none within the window's controls: null.
QAbstractButton* tabTo(QWidget* window, const QString& text) {
  for (int k = 0; k < 20; ++k) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        b && b->window() == window && b->text().remove('&') == text)
      return b;
  }
  return nullptr;
}

}  // namespace

// Three files whose editors ended unsaved come up as three lines of one window (file, time, changes),
// every control named and the window on a 1024x768 screen; the keyboard alone decides each line:
// Enter restores the first, Tab and Space put the second off and drop the third (asked once more).
void RecoveryFlows::oneWindowListsEveryJournalAndTakesTheKeyboard() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  qputenv("XDG_STATE_HOME", (dir.path() + QStringLiteral("/state")).toUtf8());
  QtUi ui;
  QStringList paths;
  for (const char* name : {"a.dan", "b.dan", "c.dan"}) {
    paths << zenerDatabase(dir, QString::fromLatin1(name), {zener("D814", "9")});
    DanEditor e(ui);
    QVERIFY(e.openPath(paths.back().toStdString()));
    e.addElements({zener(std::string("NEW-") + name, "5")}, "вставка");
    // Gone without being asked, as after a kill.
  }
  QCOMPARE(pendingJournals().size(), size_t(3));

  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QStringList rows, problems;
  QString confirm;
  bool saved = false;
  {
    ModalDriver driver(
        {[&](QWidget* w) {
           auto* r = qobject_cast<RecoveryWindow*>(w);
           if (!r) return false;
           QTreeWidget* list = r->list();
           for (int k = 0; k < list->topLevelItemCount(); ++k)
             rows << list->topLevelItem(k)->text(0) + '|' + list->topLevelItem(k)->text(2);
           if (list->accessibleName().isEmpty()) problems << QStringLiteral("the list has no name");
           QSet<QChar> keys;
           for (auto* b : r->findChildren<QAbstractButton*>()) {
             const QChar key = markedKey(b->text());
             if (b->text().isEmpty()) problems << QStringLiteral("a button without a text");
             if (key.isNull() || keys.contains(key)) problems << QStringLiteral("no Alt letter of its own: ") + b->text();
             keys.insert(key);
           }
           const QRect room = r->screen()->availableGeometry();
           if (!room.contains(r->frameGeometry()))
             problems << QStringLiteral("%1x%2 beyond the screen").arg(r->frameGeometry().width()).arg(r->frameGeometry().height());
           if (QApplication::focusWidget() != list) problems << QStringLiteral("the list has not the focus");
           QTest::keyClick(list, Qt::Key_Return);  // the first line, chosen: Восстановить
           if (QAbstractButton* later = tabTo(r, QStringLiteral("Позже")))
             QTest::keyClick(later, Qt::Key_Space);
           else
             problems << QStringLiteral("no Позже by Tab");
           list->setFocus();
           if (QAbstractButton* drop = tabTo(r, QStringLiteral("Не восстанавливать")))
             QTest::keyClick(drop, Qt::Key_Space);
           else
             problems << QStringLiteral("no Не восстанавливать by Tab");
           return true;
         },
         [&](QWidget* w) {
           auto* box = qobject_cast<QMessageBox*>(w);
           if (!box) return false;
           confirm = box->text();
           for (QAbstractButton* b : box->buttons())
             if (b->text().remove('&') == QStringLiteral("Удалить")) clickLater(b);
           return true;
         },
         [&](QWidget* w) {
           auto* d = qobject_cast<DanDialog*>(w);
           if (!d || !d->editor().modified()) return false;
           saved = d->editor().save();
           rejectLater(d);
           return true;
         }});
    window.offerRecovery();
    QVERIFY(driver.done());
  }
  QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
  QCOMPARE(rows.size(), 3);
  for (int k = 0; k < 3; ++k)
    QVERIFY2(rows[k].contains(paths[k]) && rows[k].endsWith(QStringLiteral("|1: вставка: 1")), qPrintable(rows[k]));
  QVERIFY2(confirm.contains(paths[2]), qPrintable(confirm));
  QVERIFY(saved);
  QVERIFY(fileBytes(paths[0]).contains("NEW-a.dan"));
  // Only the one put off is left, to be offered again.
  const auto left = pendingJournals();
  QCOMPARE(left.size(), size_t(1));
  QCOMPARE(QString::fromStdString(journalFileOf(left[0].file()).value_or("")), paths[1]);
}

// The journal's folder gone and a file in its place: the editor's status line says recovery is off;
// with the way clear again the next change brings the journal back and the line goes.
void RecoveryFlows::theStatusLineSaysWhenTheJournalCannotBeKept() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString state = dir.path() + QStringLiteral("/state");
  qputenv("XDG_STATE_HOME", state.toUtf8());
  const QString path = zenerDatabase(dir, QStringLiteral("z.dan"), {zener("D814", "9")});
  QtUi ui;
  DanDialog dialog(ui);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  dialog.openPath(path);
  DanEditor& e = dialog.editor();
  e.addElements({zener("A1")}, "вставка");
  QVERIFY(!dialog.statusLine() || dialog.statusLine()->isHidden());
  std::filesystem::remove_all(state.toStdString());
  writeFile(state, "a file where the folder was");
  e.addElements({zener("A2")}, "вставка");
  const QLabel* line = dialog.statusLine();
  QVERIFY(line && line->isVisible());
  QVERIFY2(line->text().startsWith(QStringLiteral("Восстановление после сбоя отключено: ")), qPrintable(line->text()));
  QVERIFY(dialog.rect().contains(line->geometry()));
  QVERIFY(!line->accessibleName().isEmpty());
  QFile::remove(state);
  e.addElements({zener("A3")}, "вставка");
  QVERIFY(line->isHidden());
  QVERIFY(!e.journalFile().empty() && QFileInfo::exists(QString::fromStdString(e.journalFile())));
  e.undo(), e.undo(), e.undo();
}

// Restored onto the kept copy of a file another program changed since: Объединить… opens the merge
// window over the conflict (ours: the restored change, theirs: the file on disk), and once it is applied
// Save writes the file, the other program's new element included, without asking.
void RecoveryFlows::aRestoreOntoAChangedFileIsMergedInTheMergeWindow() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  qputenv("XDG_STATE_HOME", (dir.path() + QStringLiteral("/state")).toUtf8());
  const QString path = zenerDatabase(dir, QStringLiteral("a.dan"), {zener("D814", "9")});
  QtUi ui;
  {
    DanEditor e(ui);
    QVERIFY(e.openPath(path.toStdString()));
    e.replaceElement(0, zener("D814", "10"), "правка");
  }
  zenerDatabase(dir, QStringLiteral("a.dan"), {zener("D814", "11"), zener("KS156A", "5.6")});

  MainWindow window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QString told, merged;
  int conflicts = 0;
  bool saved = false;
  {
    ModalDriver driver({[&](QWidget* w) {
                          auto* r = qobject_cast<RecoveryWindow*>(w);
                          if (!r) return false;
                          for (QAbstractButton* b : r->findChildren<QAbstractButton*>())
                            if (b->text().remove('&') == QStringLiteral("Восстановить")) clickLater(b);
                          return true;
                        },
                        [&](QWidget* w) {
                          auto* box = qobject_cast<QMessageBox*>(w);
                          if (!box) return false;
                          told = box->text();
                          for (QAbstractButton* b : box->buttons())
                            if (b->text().remove('&') == QStringLiteral("Объединить…")) clickLater(b);
                          return true;
                        },
                        [&](QWidget* w) {
                          if (w->objectName() != QStringLiteral("mergeDialog")) return false;
                          conflicts = child<QTableWidget>(w, "mergeConflicts")->rowCount();
                          clickLater(child<QAbstractButton>(w, "mergeOursAll"));
                          clickLater(child<QAbstractButton>(w, "mergeApply"));
                          return true;
                        },
                        answer(&merged, QMessageBox::Ok),
                        [&](QWidget* w) {
                          auto* d = qobject_cast<DanDialog*>(w);
                          if (!d || !d->editor().modified()) return false;
                          saved = d->editor().save();
                          rejectLater(d);
                          return true;
                        }});
    window.offerRecovery();
    QVERIFY(driver.done());
  }
  QVERIFY2(told.contains(QStringLiteral("a (восстановлено).dan")), qPrintable(told));
  QCOMPARE(conflicts, 1);
  QVERIFY2(merged.contains(QStringLiteral("добавлено 1")), qPrintable(merged));
  QVERIFY(saved);
  const QByteArray bytes = fileBytes(path);
  QVERIFY(bytes.contains("KS156A"));
  QVERIFY(bytes.contains("10") && !bytes.contains("11"));
  QCOMPARE(pendingJournals().size(), size_t(0));
}

QTEST_MAIN(RecoveryFlows)
#include "recovery_test.moc"
