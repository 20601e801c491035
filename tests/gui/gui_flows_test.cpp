// GUI flows, offscreen: modal dialogs are driven by polling QApplication::activeModalWidget().
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/main_window.h"
#include "app/start_page.h"
#include "app/version_file.h"
#include "archive/codec.h"
#include "database/dan_dialog.h"
#include "database/database_file.h"
#include "database/kind_handler.h"
#include "ui/qt_ui.h"

using namespace quillon;
using namespace quillon::gui;

namespace {

// Acts on the modal windows that open, one step each, in order. A step returns false while the window
// on top is not the one it expects. Clicks are queued, so that a window opened by the click runs its
// own event loop outside the poll.
class ModalDriver {
 public:
  using Step = std::function<bool(QWidget*)>;
  explicit ModalDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
  }
  bool done() const { return next_ == steps_.size(); }

 private:
  void poll() {
    if (done()) return timer_.stop();
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible() && steps_[next_](w)) ++next_;
  }
  std::vector<Step> steps_;
  size_t next_ = 0;
  QTimer timer_;
};

void clickLater(QAbstractButton* b) {
  QVERIFY(b);
  QTimer::singleShot(0, b, &QAbstractButton::click);
}

template <class W>
W* child(QWidget* parent, const char* name) {
  W* w = parent->findChild<W*>(QString::fromLatin1(name));
  if (!w) qWarning("no control %s", name);
  return w;
}

QString listLine(QListView* list, int row) { return list->model()->index(row, 0).data().toString(); }

Element zener(const std::string& type, const std::string& uNom) {
  Element e;
  e.append(type);
  for (int i = 1; i < 18; ++i) e.append(i == 4 ? uNom : std::string());
  return e;
}

}  // namespace

class GuiFlows : public QObject {
  Q_OBJECT
 private slots:
  void startPageOpensOnlyInsideButtons();
  void zenerAddWithDuplicateWarningSavesAndReopens();
  void versionFileRejectsNonInteger();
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
}

void GuiFlows::zenerAddWithDuplicateWarningSavesAndReopens() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("stab.dan"));
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const std::string bytes = saveDatabase("TSR28", "SPECIFIC_DAN_STAB", 7,
                                           {zener("KS156A", "5.6"), zener("BZX55C12", "12")}, *kindHandler(0));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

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

  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const LoadResult r = loadDatabase(std::string_view(bytes.constData(), bytes.size()), *kindHandler(0));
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

  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("\x5c\0\0\0\x07", 5) + QByteArray::fromStdString(utf8ToCp1251Lossy("23,4 МБ")));
}

QTEST_MAIN(GuiFlows)
#include "gui_flows_test.moc"
