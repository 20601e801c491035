// The editor as a user meets it, as one process: `quillon-open-bench FILE` starts as the program does,
// opens FILE in its editor, and prints the seconds from the program's start to the element list filled
// and the memory resident then.
// With --edits it then adds an element (OK in its dialog to the list grown by one), takes the Add back
// (Ctrl+Z) and does it again (Ctrl+Y), deletes it (Да to the list shrunk back) and saves the file over
// itself, and prints the milliseconds of each. With --cell it opens the table of the first subgroup, sets
// the type name of its first row (a cell edited, as Enter in the cell's editor sets it) and takes it back
// (Ctrl+Z), and prints the milliseconds of each. With --table it
// opens "Таблица" of the first subgroup (to its rows shown, and the memory then), sorts it by its fourth
// column and filters it by "77" (Enter in the filter box, to the rows kept), and prints the milliseconds of each.
// With --undo-paste N it opens the table of the first subgroup, copies its first N rows, pastes them back
// under new type names ("Вставить"), and takes the paste back (Ctrl+Z) and does it again (Ctrl+Y), and
// prints the milliseconds of each. With --listen it first registers for every event on the accessibility
// bus, as a screen reader does: only then does the bridge (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, on a real
// display) send what the views are told of. With --walk it walks the accessibility tree of the element
// list's first 100 rows and then, "Таблица" of the first subgroup opened, of the table's first 100 rows and
// their cells, as a reader reads them (name, role, state, place), and prints the milliseconds of each; with
// --stay it then waits, its windows open, for a reader outside to walk them (bench/a11y_bench.sh).
// Run it under QT_QPA_PLATFORM=offscreen, or xcb for the bridge.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHeaderView>
#include <QTableView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>

#include "gui/app/main_window.h"
#include "core/kinds/kinds.h"

namespace {

using Clock = std::chrono::steady_clock;

QListView* elementList() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* list = w->findChild<QListView*>(QStringLiteral("c1023")); list && list->isVisible()) return list;
  return nullptr;
}

// Polls on every pass of the event loop (nested ones included) until `ready`, then runs `then`.
void when(std::function<bool()> ready, std::function<void()> then) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), then = std::move(then)] {
    if (!ready()) return;
    timer->stop();
    timer->deleteLater();
    then();
  });
  timer->start();
}

// The family's table, opened by its button: `then` runs once it shows (`view`) and `ready` holds.
QTableView* view = nullptr;
void openTable(std::function<bool()> ready, std::function<void()> then) {
  QTimer::singleShot(0, [] { elementList()->window()->findChild<QAbstractButton*>(QStringLiteral("tableButton"))->click(); });
  when(
      [ready = std::move(ready)] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* v = w->findChild<QTableView*>(QStringLiteral("tableView")); v && v->isVisible()) view = v;
        return view && ready();
      },
      std::move(then));
}

// The resident memory now, in KiB.
long residentKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = 0;
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
  if (f) std::fclose(f);
  return kib;
}

// A screen reader's part: listeners for every event of the applications on the accessibility bus.
void listenAsAScreenReader() {
  const QDBusMessage reply = QDBusConnection::sessionBus().call(
      QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
  if (reply.type() != QDBusMessage::ReplyMessage) {
    std::fprintf(stderr, "no accessibility bus: %s\n", qPrintable(reply.errorMessage()));
    return;
  }
  QDBusConnection bus = QDBusConnection::connectToBus(reply.arguments().value(0).toString(), "listener");
  for (const char* event : {"object:", "window:", "focus:"}) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                       "org.a11y.atspi.Registry", "RegisterEvent");
    call << QString::fromLatin1(event) << QStringList() << QString();
    const QDBusMessage done = bus.call(call);
    if (done.type() != QDBusMessage::ReplyMessage) std::fprintf(stderr, "%s\n", qPrintable(done.errorMessage()));
  }
}

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A window that never shows makes every later figure meaningless.
void waitExposed(QWidget* w) {
  if (QTest::qWaitForWindowExposed(w)) return;
  std::fprintf(stderr, "%s not shown\n", w->metaObject()->className());
  std::exit(1);
}

// What a reader asks of an item it meets; returns the items met, `item` and its children.
int readItem(QAccessibleInterface* item, bool children) {
  volatile int sink = 0;
  sink = sink + static_cast<int>(item->text(QAccessible::Name).size()) + item->role() + item->state().selected;
  sink = sink + item->rect().width() + (item->parent() ? item->parent()->indexOfChild(item) : 0);
  int met = 1;
  if (children)
    for (int k = 0; k < item->childCount(); ++k) met += readItem(item->child(k), false);
  return met;
}

// The first `rows` children of `view`'s tree and theirs; prints the milliseconds as `name`.
void walk(const char* name, QWidget* view, int rows) {
  const auto mark = Clock::now();
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
  const int count = tree->childCount();
  int met = 0;
  for (int i = 0; i < std::min(rows, count); ++i) met += readItem(tree->child(i), true);
  std::printf("%s %.1f ms, %d items of %d rows\n", name, msSince(mark), met, count);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  quillon::elementKinds();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: quillon-open-bench FILE [--edits | --cell | --table | --undo-paste N | --walk]\n");
    return 2;
  }
  const bool edits = args.contains(QStringLiteral("--edits"));
  const bool table = args.contains(QStringLiteral("--table"));
  static bool cell = false;
  cell = args.contains(QStringLiteral("--cell"));
  const bool walkTree = args.contains(QStringLiteral("--walk"));
  static bool stay = false;
  stay = args.contains(QStringLiteral("--stay"));
  static int pasted = 0;
  if (const qsizetype at = args.indexOf(QStringLiteral("--undo-paste")); at >= 0) pasted = args.value(at + 1).toInt();
  if (args.contains(QStringLiteral("--listen"))) listenAsAScreenReader();
  quillon::gui::installRussianTranslation(app);
  quillon::gui::MainWindow window;
  window.show();
  window.startUp(args.at(1));

  static int rows = 0;
  static Clock::time_point mark;
  when([] { return elementList() && elementList()->model()->rowCount() > 0; }, [&] {
    rows = elementList()->model()->rowCount();
    std::printf("open %.3f s, %d elements, %ld KiB resident\n",
                std::chrono::duration<double>(Clock::now() - start).count(), rows, residentKiB());
    std::fflush(stdout);
    if (pasted > 0) {
      openTable([] { return view->model()->rowCount() >= pasted; },
                [] {
                  QApplication::processEvents();
                  QWidget* window = view->window();
                  QApplication::setActiveWindow(window);
                  view->setFocus();
                  QAbstractItemModel* m = view->model();
                  view->selectionModel()->select(QItemSelection(m->index(0, 0), m->index(pasted - 1, m->columnCount() - 1)),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                  window->findChild<QAbstractButton*>(QStringLiteral("copyButton"))->click();
                  // New type names: the first cell of every row after the header.
                  QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
                  for (qsizetype i = 1; i < lines.size(); ++i)
                    if (!lines[i].isEmpty()) lines[i].prepend(QStringLiteral("P-"));
                  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
                  const int rowsBefore = m->rowCount();
                  // The generated codes are in no list, and the paste asks once before keeping them: agree.
                  auto* agree = new QTimer(window);
                  QObject::connect(agree, &QTimer::timeout, [] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                      box->button(QMessageBox::Yes)->click();
                  });
                  agree->start(5);
                  mark = Clock::now();
                  window->findChild<QAbstractButton*>(QStringLiteral("pasteButton"))->click();
                  agree->stop();
                  QApplication::setActiveWindow(window);  // the question took it
                  view->setFocus();
                  QApplication::processEvents();
                  std::printf("paste %.1f ms, %d rows\n", msSince(mark), m->rowCount() - rowsBefore);
                  std::fflush(stdout);
                  for (const auto& [name, key] : {std::pair{"undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
                                                  std::pair{"redo", QKeySequence(Qt::CTRL | Qt::Key_Y)}}) {
                    mark = Clock::now();
                    QTest::keySequence(view, key);
                    QApplication::processEvents();
                    std::printf("%s %.1f ms, %d rows\n", name, msSince(mark), m->rowCount());
                    std::fflush(stdout);
                  }
                  std::_Exit(0);
                });
      return;
    }
    if (cell) {
      openTable([] { return view->model()->rowCount() > 0; },
                [] {
                  QApplication::processEvents();
                  QApplication::setActiveWindow(view->window());
                  view->setFocus();
                  QAbstractItemModel* m = view->model();
                  const QModelIndex at = m->index(0, 0);
                  const QString before = at.data(Qt::EditRole).toString();
                  mark = Clock::now();
                  const bool set = m->setData(at, before + QStringLiteral("-cell"), Qt::EditRole);
                  QApplication::processEvents();
                  std::printf("cell %.1f ms%s\n", msSince(mark), set ? "" : ", not set");
                  mark = Clock::now();
                  QTest::keySequence(view, QKeySequence(Qt::CTRL | Qt::Key_Z));
                  QApplication::processEvents();
                  std::printf("undo %.1f ms%s\n", msSince(mark),
                              m->index(0, 0).data(Qt::EditRole).toString() == before ? "" : ", not undone");
                  std::fflush(stdout);
                  std::_Exit(0);
                });
      return;
    }
    if (walkTree) {
      QApplication::processEvents();
      walk("list-walk", elementList(), 100);
      openTable([] { return view->model()->columnCount() > 0; },
                [] {
                  QApplication::processEvents();
                  walk("table-walk", view, 100);
                  if (!stay) std::_Exit(0);
                  std::printf("ready\n");
                  std::fflush(stdout);
                });
      return;
    }
    if (table) {
      static long before = residentKiB();
      mark = Clock::now();
      openTable([] { return view->model()->columnCount() > 0; },
                [] {
                  QApplication::processEvents();
                  const long after = residentKiB();
                  std::printf("table %.1f ms, %d rows, %d columns, %ld KiB resident (+%ld KiB, x%.2f)\n", msSince(mark),
                              view->model()->rowCount(), view->model()->columnCount(), after, after - before,
                              static_cast<double>(after) / static_cast<double>(before));
                  mark = Clock::now();
                  QHeaderView* header = view->horizontalHeader();
                  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(3) + 5, 5));
                  QApplication::processEvents();
                  std::printf("sort %.1f ms\n", msSince(mark));
                  auto* filter = view->window()->findChild<QLineEdit*>(QStringLiteral("filterEdit"));
                  // On a display the window is active only once the server says so; until then Enter does not
                  // reach the filter box, and the filter would run only when its typing pause ends.
                  QApplication::setActiveWindow(filter->window());
                  filter->window()->activateWindow();
                  if (!QTest::qWaitForWindowActive(filter->window())) {
                    std::fprintf(stderr, "the table's window never became active\n");
                    std::exit(1);
                  }
                  filter->setFocus();
                  filter->setText(QStringLiteral("77"));
                  static bool entered = false, filtered = false;
                  QObject::connect(filter, &QLineEdit::returnPressed, [] { entered = true; });
                  QObject::connect(view->model(), &QAbstractItemModel::modelReset, [] { filtered = true; });
                  mark = Clock::now();
                  QTest::keyClick(filter, Qt::Key_Return);
                  // Timed to the rows filtered and the view told, however the filter is reached.
                  when([] { return filtered; }, [] {
                    QApplication::processEvents();
                    const double ms = msSince(mark);
                    if (!entered) {
                      std::fprintf(stderr, "Enter did not reach the filter box\n");
                      std::exit(1);
                    }
                    std::printf("filter %.1f ms, %d rows kept\n", ms, view->model()->rowCount());
                    std::fflush(stdout);
                    std::_Exit(0);
                  });
                });
      return;
    }
    if (!edits) std::_Exit(0);
    QListView* list = elementList();
    list->setCurrentIndex(list->model()->index(rows - 1, 0));
    // "Копировать + Добавить" opens the element's form; its OK adds the copy.
    QTimer::singleShot(0, [] {
      elementList()->window()->findChild<QAbstractButton*>(QStringLiteral("c1086"))->click();
    });
    when([] { return QApplication::activeModalWidget() && QApplication::activeModalWidget() != elementList()->window(); },
         [] {
           QWidget* form = QApplication::activeModalWidget();
           // The form drawn and waiting, as the user sees it before pressing OK.
           waitExposed(form);
           QApplication::processEvents();
           // The copy's type name made new, so that no namesake warning stands in the way.
           const QString line = elementList()->currentIndex().data().toString();
           const QString name = line.section(QStringLiteral(" - "), 0, 0);
           for (QLineEdit* e : form->findChildren<QLineEdit*>())
             if (e->text() == name) {
               e->setText(name + QStringLiteral("-copy"));
               break;
             }
           mark = Clock::now();
           QTimer::singleShot(0, form, [form] { form->findChild<QAbstractButton*>(QStringLiteral("c1"))->click(); });
           when([] { return elementList()->model()->rowCount() == rows + 1; },
                [] {
                  QApplication::processEvents();
                  std::printf("add %.1f ms\n", msSince(mark));
                  std::fflush(stdout);
                  QListView* list = elementList();
                  QApplication::setActiveWindow(list->window());
                  list->setFocus();
                  for (const auto& [name, key, count] :
                       {std::tuple{"undo", QKeySequence(Qt::CTRL | Qt::Key_Z), rows},
                        std::tuple{"redo", QKeySequence(Qt::CTRL | Qt::Key_Y), rows + 1}}) {
                    mark = Clock::now();
                    QTest::keySequence(list, key);
                    QApplication::processEvents();
                    std::printf("%s %.1f ms%s\n", name, msSince(mark),
                                list->model()->rowCount() == count ? "" : ", the list did not follow");
                    std::fflush(stdout);
                  }
                  list->setCurrentIndex(list->model()->index(rows, 0));
                  list->setFocus();
                  QTimer::singleShot(0, [list] { QTest::keyClick(list, Qt::Key_Delete); });
                  when([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }, [] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    waitExposed(box);
                    QApplication::processEvents();
                    mark = Clock::now();
                    QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Yes)->click(); });
                    when([] { return elementList()->model()->rowCount() == rows; }, [] {
                      QApplication::processEvents();
                      std::printf("delete %.1f ms\n", msSince(mark));
                      // "Сохранить" over the opened file, with the same elements it had.
                      mark = Clock::now();
                      elementList()->window()->findChild<QAbstractButton*>(QStringLiteral("c1356"))->click();
                      std::printf("save %.1f ms\n", msSince(mark));
                      std::fflush(stdout);
                      std::_Exit(0);
                    });
                  });
                });
         });
  });
  return app.exec();
}
