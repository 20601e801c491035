// Every input dialog of every kind on a 1024x768 screen: wholly on it, OK and Отмена within reach; and
// which button Enter presses in each sort of box.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <QLibraryInfo>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>
#include <functional>

#include "gui/app/main_window.h"
#include "gui/app/recovery_window.h"
#include "core/versionfile/version_editor.h"
#include "gui/colourcode/code_dialog.h"
#include "core/colourcode/code_editor.h"
#include "gui/colourcode/code_entry_dialog.h"
#include "gui/database/dan_dialog.h"
#include "core/database/dan_editor.h"
#include "gui/database/review_dialog.h"
#include "gui/database/table_window.h"
#include "gui/pricelist/price_dialog.h"
#include "core/pricelist/price_editor.h"
#include "core/kinds/arduino.h"
#include "core/kinds/kinds.h"
#include "core/kinds/pin_panel.h"
#include "modal_driver.h"
#include "core/ui/dialog_model.h"
#include "core/ui/form.h"
#include "gui/ui/mnemonics.h"
#include "gui/ui/qt_ui.h"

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
                            &pins::supplyForm(), &pins::digitForm(), &versionForm(), &priceItemForm()})
    forms.push_back(f);
  for (const CodeFamily& f : codeFamilies()) forms.push_back(&f.form);
  return forms;
}

// The widget's rectangle on the screen, as far as its window shows it.
QRect onScreen(const QWidget* w) {
  const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
  return r.intersected(QRect(w->window()->mapToGlobal(QPoint(0, 0)), w->window()->size()));
}

// Alt+letter, told apart by key: Qt takes Alt+<key> under the Russian layout as both its Cyrillic and
// its Latin letter, so А and F are one. Each mark is on a letter a Russian or US keyboard types.
class KeyCheck {
 public:
  explicit KeyCheck(QString where) : where_(std::move(where)) {}
  // `needed`: a text with a letter must have a mark.
  void note(const QString& text, bool needed) {
    const QChar marked = markedChar(text);
    const QChar key = mnemonicKey(marked);
    if (marked.isNull()) {
      if (needed && std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }))
        faults << QStringLiteral("%1: «%2» has no Alt letter").arg(where_, text);
    } else if (key.isNull()) {
      faults << QStringLiteral("%1: «%2» is marked on %3, which no keyboard types").arg(where_, text, marked);
    } else if (taken_.contains(key)) {
      faults << QStringLiteral("%1: «%2» and «%3» share the key of %4").arg(where_, taken_[key], text, marked);
    } else {
      taken_[key] = text;
    }
  }
  QStringList faults;

 private:
  QString where_;
  QMap<QChar, QString> taken_;
};

// The controls of one window, its menu titles among them. Where the letters go round (a window of a
// handful of commands, or `everyOne`) every command button with a letter has one; with `everyOne` every
// labelled box and check box too.
QStringList mnemonicsOf(const QWidget* window, const QString& name, bool everyOne = false) {
  KeyCheck check(name);
  for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
    if (bar->window() == window)
      for (const QAction* a : bar->actions()) check.note(a->text(), true);
  QList<const QAbstractButton*> buttons;
  for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->window() == window) buttons << b;
  const bool few = everyOne || std::count_if(buttons.begin(), buttons.end(), [](const QAbstractButton* b) {
                                 return b->inherits("QPushButton");
                               }) <= 8;
  for (const QAbstractButton* b : buttons) {
    const bool okOrCancel = b->objectName() == QLatin1String("c1") || b->objectName() == QLatin1String("c2");
    check.note(b->text(), everyOne || (few && b->inherits("QPushButton") && !okOrCancel));
  }
  for (const QLabel* l : window->findChildren<QLabel*>())
    if (l->window() == window && l->buddy()) check.note(l->text(), everyOne);
  return check.faults;
}

// Each menu of the bar on its own: the entries of one menu never share a key.
QStringList menuMnemonicsOf(const QMenuBar* bar, const QString& name) {
  QStringList faults;
  for (const QAction* title : bar->actions()) {
    if (!title->menu()) continue;
    KeyCheck check(name + QStringLiteral(" / ") + QString(title->text()).remove('&'));
    for (const QAction* a : title->menu()->actions())
      if (!a->isSeparator()) check.note(a->text(), true);
    faults << check.faults;
  }
  return faults;
}

// The key event Alt+<key> gives under each layout: under the US one Qt names the key by its Latin letter
// or its punctuation (Qt::Key_Apostrophe, "'"), under the Russian one by its Cyrillic letter.
struct KeyLayout {
  const char* name;
  bool russian;
};
constexpr KeyLayout kLayouts[] = {{"ru", true}, {"US", false}};

QChar typedOn(QChar key, const KeyLayout& layout) {
  static const QString us = QStringLiteral("`qwertyuiop[]asdfghjkl;'zxcvbnm,.");
  static const QString russian = QStringLiteral("ёйцукенгшщзхъфывапролджэячсмитьбю");
  return layout.russian && us.contains(key) ? russian[us.indexOf(key)] : key;
}

void pressKey(QWidget* to, QChar key, const KeyLayout& layout, Qt::KeyboardModifiers modifiers = Qt::AltModifier) {
  const QChar typed = typedOn(key, layout);
  QTest::sendKeyEvent(QTest::Click, to, Qt::Key(typed.toUpper().unicode()), QString(typed), modifiers);
}

}  // namespace

class FormDialogs : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void everyDialogFitsTheScreen();
  void everyWindowAndMenuHasItsOwnAltKeys();
  void anAltLetterReachesItsControlUnderEitherLayout();
  void theWindowsTakeTheirAltLettersUnderEitherLayout();
  void theQuestionsTakeTheirAltLettersUnderEitherLayout();
  void enterPressesTheRowsAddOrTheDialogsOk();
  void aRefusedKeyChangesNothingAndAPasteKeepsTheRest();
  void aUnitComboRefusesATextOfNoRowAndKeepsIt();
};

void FormDialogs::everyDialogFitsTheScreen() {
  QWidget editor;
  editor.resize(900, 600);
  editor.show();
  QtUi ui(&editor);
  registerCodeEntryDialogs(ui);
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
      rejectLater(w);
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
  for (const QString& f : mnemonicFaults) qWarning("%s", qPrintable(f));  // the failure's text is cut short
  QVERIFY2(mnemonicFaults.isEmpty(), qPrintable(mnemonicFaults.join(QStringLiteral("; "))));
}

// The main window, the three editors, the table and the check and compare window: the controls and menu
// titles of each window on keys of their own, in the editors and the check window every one of them with
// a letter, and each menu's entries on keys of their own.
void FormDialogs::everyWindowAndMenuHasItsOwnAltKeys() {
  MainWindow main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  // The start page's keys are drawn, with no place to underline a letter.
  QStringList faults = mnemonicsOf(&main, QStringLiteral("Quillon"));
  faults << menuMnemonicsOf(main.menuBar(), QStringLiteral("Quillon"));
  registerCodeEntryDialogs(main.ui());
  DanDialog dan(main.ui(), &main);
  CodeDialog code(main.ui(), &main);
  PriceDialog price(main.ui(), &main);
  for (QDialog* d : std::initializer_list<QDialog*>{&dan, &code, &price}) {
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    faults << mnemonicsOf(d, d->windowTitle(), true)
           << menuMnemonicsOf(d->findChild<QMenuBar*>(), d->windowTitle());
  }
  QVERIFY(dan.editor().chooseKind(0));
  if (TableWindow* table = dan.showTable()) {
    QVERIFY(QTest::qWaitForWindowExposed(table));
    faults << mnemonicsOf(table, table->windowTitle());
  }
  const Review found{"Проверка: найдено ошибок 1", {{"1 KT315: пустое поле", 0}}};
  ReviewDialog review(found, [](int) {}, &dan);
  review.show();
  QVERIFY(QTest::qWaitForWindowExposed(&review));
  faults << mnemonicsOf(&review, review.windowTitle(), true);
  for (const QString& f : faults) qWarning("%s", qPrintable(f));  // the failure's text is cut short
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

// Every form of every kind, under both layouts: each box has a letter unless all the keys of its caption
// are taken; each letter, pressed as the keyboard sends it, takes the focus to its box; a caption two
// forms of a kind share has one letter in both; and every box of the bipolar transistor and the
// microcircuit forms but the spare ones has one.
void FormDialogs::anAltLetterReachesItsControlUnderEitherLayout() {
  QWidget editor;
  editor.resize(900, 600);
  editor.show();
  QtUi ui(&editor);
  QStringList faults;
  for (const KindHandler& k : elementKinds()) {
    std::vector<const FormDecl*> forms;
    const std::function<void(const KindForm&)> add = [&](const KindForm& f) {
      forms.push_back(&f.form);
      for (const KindForm& sub : f.subforms) add(sub);
    };
    for (const KindForm& f : k.declaration().forms) add(f);
    QHash<QString, QMap<QChar, QStringList>> keysOf;  // caption: key: the forms giving it
    for (const FormDecl* f : forms) {
      const QString name = QStringLiteral("%1 %2").arg(f->id).arg(QString::fromStdString(f->caption));
      DialogModel m(*f);
      ModalDriver driver({[&](QWidget* w) {
        if (!QTest::qWaitForWindowActive(w)) return false;
        QSet<QChar> used;
        for (const QAbstractButton* b : w->findChildren<QAbstractButton*>()) used.insert(markedKey(b->text()));
        struct Box {
          QString text;
          QWidget* control;  // what the letter reaches
          bool spare;
        };
        QList<Box> boxes;
        for (QLabel* l : w->findChildren<QLabel*>())
          if (l->buddy())
            used.insert(markedKey(l->text())), boxes.push_back({l->text(), l->buddy(), l->property(kSpareKey).toBool()});
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
          if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
            boxes.push_back({b->text(), b, b->property(kSpareKey).toBool()});
        QHash<QString, int> inThisForm;
        for (const Box& b : boxes) ++inThisForm[QString(b.text).remove('&')];
        QWidget* start = w->findChild<QLineEdit*>(QStringLiteral("c1009"));
        for (const auto& [text, box, spare] : boxes) {
          const QChar key = markedKey(text);
          const QString caption = QString(text).remove('&');
          if (key.isNull()) {
            for (const QChar c : caption)
              if ((c.isLetter() || c.isDigit()) && !mnemonicKey(c).isNull() && !used.contains(mnemonicKey(c))) {
                faults << QStringLiteral("%1: «%2» has no letter though %3 is free").arg(name, caption, c);
                break;
              }
            // The bipolar transistor has more boxes than its captions have keys, and the microcircuit's pin
            // buttons would take every key: in both, only the spare go without.
            if ((f->id == 149 || f->id == 223) && !spare) faults << QStringLiteral("%1: «%2» has no letter").arg(name, caption);
            continue;
          }
          // Two boxes of one caption in a form (a batch's own Стандарт) cannot share a letter.
          if (inThisForm[caption] == 1) keysOf[caption][key] << name;
          if (!box->isEnabled() || qobject_cast<QAbstractButton*>(box)) continue;  // a click would act
          for (const KeyLayout& layout : kLayouts) {
            QWidget* from = start && start != box ? start : w->findChild<QPushButton*>(QStringLiteral("c1"));
            from->setFocus();
            pressKey(QApplication::focusWidget(), key, layout);
            QWidget* focus = QApplication::focusWidget();
            if (focus != box && (!focus || focus->parentWidget() != box))
              faults << QStringLiteral("%1: Alt+%2 under the %3 layout goes to %4, not «%5»")
                            .arg(name, QString(key), QString::fromLatin1(layout.name),
                                 focus ? focus->objectName() : QStringLiteral("nothing"), caption);
          }
        }
        rejectLater(w);
        return true;
      }});
      ui.runDialog(m);
      if (!driver.done()) faults << name + QStringLiteral(": not shown");
    }
    for (auto c = keysOf.cbegin(); c != keysOf.cend(); ++c)
      if (c.value().size() > 1) {
        QStringList where;
        for (auto key = c.value().cbegin(); key != c.value().cend(); ++key)
          where << QStringLiteral("%1 in %2").arg(key.key()).arg(key.value().join(QStringLiteral(", ")));
        faults << QStringLiteral("«%1» has letters on different keys: %2").arg(c.key(), where.join(QStringLiteral("; ")));
      }
  }
  for (const QString& f : faults) qWarning("%s", qPrintable(f));  // the failure's text is cut short
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

// The main window's menus, and in the editors, the table and the check window every button and labelled
// box, by the key events of either layout: Э on the US layout's ' key and Б on its , key among them. One
// window is shown at a time, and the buttons' signals are held, so that a press does nothing.
void FormDialogs::theWindowsTakeTheirAltLettersUnderEitherLayout() {
  MainWindow main;
  main.show();
  QVERIFY(QTest::qWaitForWindowActive(&main));
  QAction* view = nullptr;
  for (QAction* a : main.menuBar()->actions())
    if (QString(a->text()).remove('&') == QStringLiteral("Вид")) view = a;
  QVERIFY(view && view->menu());
  QAction* status = nullptr;
  for (QAction* a : view->menu()->actions())
    if (QString(a->text()).remove('&') == QStringLiteral("Строка состояния")) status = a;
  QVERIFY(status);
  for (const KeyLayout& layout : kLayouts) {
    const bool shown = status->isChecked();
    pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : &main, markedKey(view->text()), layout);
    QTRY_VERIFY2(view->menu()->isVisible(), layout.name);
    // In the open menu the entry's letter alone, as the keyboard sends it.
    pressKey(view->menu(), markedKey(status->text()), layout, Qt::NoModifier);
    QTRY_VERIFY2(status->isChecked() != shown, layout.name);
    QTRY_VERIFY(!view->menu()->isVisible());
  }
  main.hide();

  QStringList faults;
  registerCodeEntryDialogs(main.ui());
  DanDialog dan(main.ui(), &main);
  CodeDialog code(main.ui(), &main);
  PriceDialog price(main.ui(), &main);
  QList<QWidget*> windows{&dan, &code, &price};
  dan.show();
  QVERIFY(dan.editor().chooseKind(0));
  TableWindow* table = dan.showTable();
  QVERIFY(table);
  windows << table;
  const Review found{"Проверка: найдено ошибок 1", {{"1 KT315: пустое поле", 0}}};
  ReviewDialog review(found, [](int) {}, &dan);
  windows << &review;
  QSet<QChar> punctuation;
  QString pressed;  // the last letter pressed
  QTimer guard;     // a letter that opened a dialog pressed what it should not have
  connect(&guard, &QTimer::timeout, this, [&] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      faults << QStringLiteral("%1 opened «%2»").arg(pressed, d->windowTitle());
      d->reject();
    }
  });
  guard.start(20);
  for (QWidget* w : windows) {
    for (QWidget* other : windows)
      if (other != w) other->hide();
    QTest::qWait(20);  // the window hidden gives up its activation first
    w->show();
    w->activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == w);
    QList<std::pair<QString, QWidget*>> targets;  // a marked text, and where its letter takes the focus
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->window() == w && b->isVisible() && b->isEnabled() && !markedKey(b->text()).isNull())
        targets.push_back({b->text(), b}), b->blockSignals(true);
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->window() == w && l->buddy() && l->buddy()->isVisible() && l->buddy()->isEnabled() &&
          !markedKey(l->text()).isNull())
        targets.push_back({l->text(), l->buddy()});
    for (const auto& [text, target] : targets)
      for (const KeyLayout& layout : kLayouts) {
        pressed = QStringLiteral("%1: %2 (%3)").arg(w->windowTitle(), text, QString::fromLatin1(layout.name));
        w->setFocus();
        const QChar key = markedKey(text);
        if (!key.isLetterOrNumber()) punctuation.insert(markedChar(text).toUpper());
        // A button's letter presses it, as Qt's own does (for a moment it is down); a label's letter takes
        // the focus to its box.
        auto* button = qobject_cast<QPushButton*>(target);
        if (button) QTRY_VERIFY(!button->isDown());
        pressKey(w, key, layout);
        QWidget* focus = w->focusWidget();
        const bool reached =
            button ? button->isDown() : focus == target || (focus && focus->parentWidget() == target);
        if (!reached)
          faults << QStringLiteral("%1: Alt+%2 under the %3 layout misses «%4»")
                        .arg(w->windowTitle(), QString(key), QString::fromLatin1(layout.name), text);
      }
    QTest::qWait(150);  // the presses end with their buttons' signals still held
    for (QPushButton* b : w->findChildren<QPushButton*>()) b->blockSignals(false);
  }
  for (const QString& f : faults) qWarning("%s", qPrintable(f));  // the failure's text is cut short
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
  // The keys the US layout names by their punctuation were among those pressed.
  QVERIFY(punctuation.contains(QChar(u'Э')) && punctuation.contains(QChar(u'Б')));
}

// The questions (Qt's message boxes, as the editors ask them) and the window of the journals found at start
// answer their letters under either layout as the editors do. The button pressed is neither the default
// (Enter) nor the escape one, which a missed letter would leave to close the box.
void FormDialogs::theQuestionsTakeTheirAltLettersUnderEitherLayout() {
  QWidget parent;
  parent.resize(600, 400);
  parent.show();
  QtUi ui(&parent);
  MainWindow main;  // its conduct, as the program has it before any question
  QTranslator russian;  // the standard buttons' own texts and letters ("&Нет")
  QVERIFY(russian.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  QCoreApplication::installTranslator(&russian);
  using Pick = std::function<QAbstractButton*(QMessageBox*)>;
  const auto pressWhenShown = [](Pick pick, const KeyLayout& layout) {
    return [pick, &layout](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return false;
      QTimer::singleShot(1500, w, [w] { static_cast<QDialog*>(w)->reject(); });  // a missed letter
      const QAbstractButton* target = pick(box);
      if (!target || markedKey(target->text()).isNull()) return true;
      QTimer::singleShot(0, w, [w, key = markedKey(target->text()), &layout] {
        pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : w, key, layout);
      });
      return true;
    };
  };
  const Pick merge = [](QMessageBox* box) -> QAbstractButton* {
    for (QAbstractButton* b : box->buttons())
      if (QString(b->text()).remove('&') == QStringLiteral("Объединить…")) return b;
    return nullptr;
  };
  const Pick no = [](QMessageBox* box) { return box->button(QMessageBox::No); };
  for (const KeyLayout& layout : kLayouts) {
    {
      ModalDriver driver({pressWhenShown(merge, layout)});
      const int chosen = ui.choose("Восстановление изменений", "Файл изменён.", Ui::Icon::Warning,
                                   {"Сохранить как…", "Объединить…", "Не сейчас"});
      QVERIFY(driver.done());
      QVERIFY2(chosen == 1, layout.name);
    }
    {
      ModalDriver driver({pressWhenShown(no, layout)});
      const Ui::Answer answer =
          ui.message("Quillon", "Сохранить изменения?", Ui::Icon::Question, Ui::Buttons::YesNoCancel);
      QVERIFY(driver.done());
      QVERIFY2(answer == Ui::Answer::No, layout.name);
    }
    RecoveryWindow journals({{"«x.dan» (база данных)", "05.01.2027 00:52", "1: удаление «KT315»"},
                             {"«y.dan» (база данных)", "05.01.2027 00:53", "1: удаление «KT361»"}});
    journals.show();
    journals.activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == &journals);
    QPushButton* discard = nullptr;
    for (QPushButton* b : journals.findChildren<QPushButton*>())
      if (QString(b->text()).remove('&') == QStringLiteral("Не восстанавливать")) discard = b;
    QVERIFY(discard);
    pressKey(QApplication::focusWidget(), markedKey(discard->text()), layout);
    QTRY_COMPARE_WITH_TIMEOUT(journals.list()->topLevelItem(0)->text(3), QStringLiteral("не восстанавливать"), 1000);
  }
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
      // Keys go where the focus is, and a window takes the focus once it is active.
      if (!edit || !QTest::qWaitForWindowActive(w)) return false;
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
    rejectLater(w);
    return true;
  }});
  ui.runDialog(m);
  QVERIFY(driver.done());
  QCOMPARE(afterKey, QStringLiteral("KT315"));
  QCOMPARE(selectedAfterKey, QStringLiteral("KT315"));
  QCOMPARE(afterPaste, QStringLiteral("KT315 ab"));
}

// "В" typed into "Единица IК max" (мА / А): OK says why it is refused and leaves the dialog open with the
// text in the box and the focus on it.
void FormDialogs::aUnitComboRefusesATextOfNoRowAndKeepsIt() {
  QWidget editor;
  editor.resize(900, 600);
  editor.show();
  QtUi ui(&editor);
  QString message, kept;
  bool focused = false;
  ModalDriver driver({[&](QWidget* w) {
                        auto* unit = w->findChild<QComboBox*>(QStringLiteral("c1094"));
                        if (!unit || !QTest::qWaitForWindowActive(w)) return false;
                        unit->setFocus();
                        unit->lineEdit()->selectAll();
                        QTest::sendKeyEvent(QTest::Click, unit->lineEdit(), Qt::Key(u'В'), QStringLiteral("В"),
                                            Qt::NoModifier);
                        clickLater(w->findChild<QPushButton*>(QStringLiteral("c1")));
                        return true;
                      },
                      answer(&message, QMessageBox::Ok),
                      [&](QWidget* w) {
                        auto* unit = w->findChild<QComboBox*>(QStringLiteral("c1094"));
                        if (!unit) return false;
                        kept = unit->currentText();
                        focused = w->focusWidget() == unit || w->focusWidget() == unit->lineEdit();
                        rejectLater(w);
                        return true;
                      }});
  QVERIFY(!kindBySignature("SPECIFIC_DAN_TRANZ")->add(ui, 0));
  QVERIFY(driver.done());
  QCOMPARE(message, QStringLiteral("Quillon|«В» нет среди значений поля «Единица IК max»: «мА», «А». "
                                   "Выберите значение из списка."));
  QCOMPARE(kept, QStringLiteral("В"));
  QVERIFY(focused);
}

QTEST_MAIN(FormDialogs)
#include "form_dialogs_test.moc"
