#include "gui/ui/dialog_conduct.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QValidator>

#include "core/archive/codec.h"
#include "gui/ui/help.h"
#include "gui/ui/mnemonics.h"

namespace quillon::gui {
namespace {

constexpr const char* kAdopted = "quillonConduct";
constexpr const char* kMainDefault = "quillonMainDefault";
constexpr const char* kTitleFitted = "quillonTitleFitted";
constexpr const char* kEnterPresses = "quillonEnterPresses";
constexpr const char* kMnemonics = "quillonMnemonics";
constexpr const char* kAltLetters = "quillonAltLetters";

// Looks at the widget's own top-level window, so a message box or popup opened from an adopted
// dialog is not adopted with it.
bool adopted(const QWidget* w) {
  const QWidget* window = w ? w->window() : nullptr;
  return window && window->property(kAdopted).toBool();
}

// Refuses what the code page lacks by dropping it from the text, so that the rest of a paste still goes in.
class Cp1251Validator final : public QValidator {
 public:
  explicit Cp1251Validator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}

  // Edits the input in place and always answers Acceptable, so the box never blocks the rest of
  // the text. For "aЖ漢b" with the cursor at 3, the third character is dropped, the text becomes
  // "aЖb" and the cursor moves to 2.
  State validate(QString& input, int& pos) const override {
    QString kept, refused;
    int droppedBeforeCursor = 0;
    for (qsizetype i = 0; i < input.size();) {
      qsizetype length = 1;
      char32_t cp = input.at(i).unicode();
      // A character outside the basic plane takes two UTF-16 units; they are looked up and dropped
      // together, so no half of a pair is left behind.
      if (input.at(i).isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate()) {
        cp = QChar::surrogateToUcs4(input.at(i), input.at(i + 1));
        length = 2;
      }
      const QString ch = input.mid(i, length);
      if (unicodeToCp1251(cp)) {
        kept += ch;
      } else {
        if (!refused.contains(ch)) refused += ch;
        // Text dropped at or after the cursor does not move it.
        if (i < pos) droppedBeforeCursor += static_cast<int>(length);
      }
      i += length;
    }
    if (!refused.isEmpty()) {
      // Text may also be set while the box is hidden, when there is no place for a hint; the
      // characters are dropped all the same.
      if (edit_->isVisible())
        QToolTip::showText(edit_->mapToGlobal(QPoint(0, edit_->height())), refusedCharactersHint(refused), edit_,
                           {}, 6000);
      input = kept;
      pos = std::max(0, pos - droppedBeforeCursor);
    }
    return Acceptable;
  }

 private:
  QLineEdit* edit_;
};

// Leaves a box with its own validator alone, which also makes repeated calls harmless: Polish and
// every Show may reach the same box. A read-only box is skipped.
void equip(QLineEdit* edit) {
  if (!edit->validator() && !edit->isReadOnly()) edit->setValidator(new Cp1251Validator(edit));
}

// Returns the buttons that exclude one another with w, including w: its QButtonGroup if it has
// one, else the auto-exclusive radio buttons under the same parent. The list is empty for other
// widgets and for a radio button that stands alone by choice.
QList<QAbstractButton*> radioGroupOf(QWidget* w) {
  auto* radio = qobject_cast<QRadioButton*>(w);
  if (!radio) return {};
  if (QButtonGroup* g = radio->group()) return g->buttons();
  QList<QAbstractButton*> siblings;
  if (radio->autoExclusive() && radio->parentWidget())
    for (QRadioButton* b : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
      if (b->autoExclusive()) siblings << b;
  return siblings;
}

// Where Tab lands on a radio button: the checked one of its group, if any.
QWidget* landing(QWidget* w) {
  for (QAbstractButton* b : radioGroupOf(w))
    if (b->isChecked() && b->isVisible() && b->isEnabled()) return b;
  return w;
}

// A widget with a focus proxy is passed over, because the focus would go to the proxy and not to
// the widget itself.
bool takesTab(const QWidget* w, const QWidget* window) {
  return w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
         !w->focusProxy();
}

// The button marked when the dialog was first shown; marked on the button itself, so that a dialog that
// drops buttons never holds a dangling one.
QPushButton* mainDefault(QWidget* window) {
  // If the marked button is hidden or disabled the result is null; no other button is tried in its
  // place.
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->property(kMainDefault).toBool() && b->window() == window)
      return b->isVisible() && b->isEnabled() ? b : nullptr;
  return nullptr;
}

// In an editable combo box the focus may be on the inner line edit, so the parent is tried too.
// The result is null for anything else.
QComboBox* comboOf(QWidget* focus) {
  if (auto* c = qobject_cast<QComboBox*>(focus)) return c;
  return qobject_cast<QComboBox*>(focus->parentWidget());
}

class Conduct final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
        return o->isWidgetType() && keyPress(static_cast<QWidget*>(o), static_cast<QKeyEvent*>(e));
      case QEvent::Polish:
        // Catches boxes created after their window was shown, which the Show pass below could not
        // have seen.
        if (auto* edit = qobject_cast<QLineEdit*>(o); edit && adopted(edit)) equip(edit);
        return false;
      case QEvent::Show:
        // Child widgets get Show events as well; the test for a window keeps them out.
        if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow() && adopted(static_cast<QWidget*>(o)))
          shown(static_cast<QWidget*>(o));
        return false;
      default:
        return false;
    }
  }

 private:
  // Runs at every showing. The default button, caption and mnemonics are handled once per window,
  // while boxes are equipped and scrolled to their start each time.
  static void shown(QWidget* window) {
    // Taken at the first showing because Qt makes an auto-default button the default when it gets
    // the focus, so isDefault may name another button later.
    if (!window->property(kMainDefault).toBool()) {
      window->setProperty(kMainDefault, true);
      for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isDefault() && b->window() == window) {
          b->setProperty(kMainDefault, true);
          break;
        }
    }
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
      equip(edit);
      // A text longer than its box shows its beginning, as the type names and colours begin.
      if (!edit->hasFocus()) edit->setCursorPosition(0);
    }
    fitTitle(window);
    if (!window->property(kMnemonics).toBool()) {
      window->setProperty(kMnemonics, true);
      giveMnemonics(window);
    }
  }

  // A dialog laid out to its contents can be narrower than its own caption; widen it so the caption shows.
  static void fitTitle(QWidget* window) {
    if (window->property(kTitleFitted).toBool()) return;
    // Set before the early return below, so a window is measured once even if it was wide enough
    // or has no layout.
    window->setProperty(kTitleFitted, true);
    QFont bold = window->font();
    bold.setBold(true);
    // The frame's buttons and icon take about as much again as a short caption.
    const int needed = QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + 140;
    QLayout* layout = window->layout();
    if (!layout || window->width() >= needed) return;
    // A horizontal layout adds its items' widths, a vertical one takes the widest. With 440
    // needed, a window of 360 and side margins of 9, the spacer is 80 wide in the first case and
    // 440 - 18 = 422 in the second.
    const int extra = qobject_cast<QHBoxLayout*>(layout) ? needed - window->width()
                                                         : needed - layout->contentsMargins().left() -
                                                               layout->contentsMargins().right();
    layout->addItem(new QSpacerItem(extra, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    layout->activate();  // before the dialog centres itself on its parent
  }

  static bool keyPress(QWidget* receiver, QKeyEvent* k) {
    if (auto* menu = qobject_cast<QMenu*>(receiver)) return pressMenuMnemonic(menu, k);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !adopted(focus)) {
      // A window that takes only the Alt letters; with nothing focused its keys go to the window itself.
      QWidget* target = focus ? focus : receiver;
      // Qt's own dialogs (questions, file dialogs) and ours built of plain widgets take them too.
      QWidget* window = target->window();
      return receiver == target && (window->property(kAltLetters).toBool() || qobject_cast<QDialog*>(window)) &&
             pressMnemonic(window, k);
    }
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return mods == Qt::NoModifier && enter(receiver, focus);
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        if (receiver != focus || QApplication::activePopupWidget()) return false;
        if ((mods & ~Qt::ShiftModifier) != Qt::NoModifier) return false;
        return tab(focus, k->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
      case Qt::Key_Home:
      case Qt::Key_End:
        if (receiver != focus || mods != Qt::NoModifier) return false;
        return homeEnd(focus, k->key() == Qt::Key_Home);
      case Qt::Key_F1:
        if (receiver != focus || mods != Qt::NoModifier || QApplication::activePopupWidget()) return false;
        openManual(focus->window());
        return true;
      default:
        if (receiver == focus && pressMnemonic(focus->window(), k)) return true;
        return receiver == focus && refusedKey(focus, k->text());
    }
  }

  // A key whose every character the code page lacks changes nothing, not even a selection it would type over.
  static bool refusedKey(QWidget* focus, const QString& text) {
    // Acts before the line edit sees the key, since the validator runs when the selection has
    // already been replaced.
    auto* edit = qobject_cast<QLineEdit*>(focus);
    if (!edit || edit->isReadOnly() || text.isEmpty()) return false;
    QString refused;
    for (const char32_t cp : text.toUcs4()) {
      // One storable or control character is enough to let the whole text through; the validator
      // then drops the rest. Thus "漢" alone is swallowed here with a hint, while "漢Ж" reaches the
      // box and leaves "Ж".
      if (cp < 0x20 || unicodeToCp1251(cp)) return false;
      refused += QString::fromUcs4(&cp, 1);
    }
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), refusedCharactersHint(refused), edit, {}, 6000);
    return true;
  }

  // Decides in order: an open popup, an item view, a multi-line text, a focused button, a box with
  // its own button, and last the main default button. The earlier cases must stay first, as each
  // keeps Enter from closing the dialog too soon.
  static bool enter(QWidget* receiver, QWidget* focus) {
    QWidget* window = focus->window();
    if (QWidget* popup = QApplication::activePopupWidget()) {
      // A showing completion takes the Enter; the default button follows once the text is complete.
      QComboBox* combo = comboOf(focus);
      QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(focus);
      QCompleter* completer = edit ? edit->completer() : nullptr;
      if (completer && completer->popup() == popup && receiver == popup) {
        // The click waits for the event loop so that the completer has put its text in the box
        // first. With the button as context the call is dropped if the button is deleted
        // meanwhile, and its state is tested again when the call runs.
        if (QPushButton* b = mainDefault(window)) QTimer::singleShot(0, b, [b] {
            if (b->isVisible() && b->isEnabled()) b->click();
          });
      }
      return false;
    }
    if (qobject_cast<QAbstractItemView*>(focus) || qobject_cast<QAbstractItemView*>(focus->parentWidget()))
      return receiver != focus;  // the view (or its editor) decides; the dialog never closes on it
    if (receiver != focus) return false;
    if (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus)) return false;
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
      // A focused button takes Enter for itself, in place of the main default.
      if (button->isEnabled()) button->click();
      return true;
    }
    // Must precede the clicks below, whose handlers may read the text.
    if (QComboBox* combo = comboOf(focus)) takeInlineCompletion(combo);
    // A box that feeds a list presses the list's Add; the dialog never closes from it.
    for (QWidget* w : {focus, focus->parentWidget()})
      if (auto* add = w ? qobject_cast<QPushButton*>(w->property(kEnterPresses).value<QObject*>()) : nullptr) {
        // An Add that is hidden or disabled still uses up the Enter, so it does not fall through
        // to the main default.
        if (add->isVisible() && add->isEnabled()) add->click();
        return true;
      }
    if (QPushButton* b = mainDefault(window)) {
      b->click();
      return true;
    }
    return false;
  }

  // A completion shown inline is the item itself, in the item's own case: the stored codes compare exactly.
  static void takeInlineCompletion(QComboBox* combo) {
    QLineEdit* edit = combo->lineEdit();
    QCompleter* completer = edit ? edit->completer() : nullptr;
    // A selection reaching the end of the text is how an inline completion looks; anything else is
    // left as typed.
    if (!completer || !edit->hasSelectedText() || edit->selectionEnd() != edit->text().size()) return;
    const QString completion = completer->currentCompletion();
    // For the item "AbC" and the typed "ab", the box shows "abC"; the two differ in case alone, so
    // the item's spelling replaces it. A completion that differs otherwise is not taken.
    if (completion.compare(edit->text(), Qt::CaseInsensitive) == 0) combo->setEditText(completion);
  }

  // Moves the focus past the whole radio group it is in and enters another group at its checked
  // button. With A checked in A, B, C and a box after them, Tab goes from A to the box, and
  // Backtab from the box meets C but lands on A.
  static bool tab(QWidget* focus, bool backward) {
    if (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus)) return false;
    // A view that uses Tab to move between cells keeps it.
    if (auto* view = qobject_cast<QAbstractItemView*>(focus); view && view->tabKeyNavigation()) return false;
    const QList<QAbstractButton*> group = radioGroupOf(focus);
    QWidget* window = focus->window();
    QWidget* next = focus;
    // The focus chain is a ring, so coming back to the start means that nothing else can take the
    // focus and Qt is left to handle the key.
    do {
      next = backward ? next->previousInFocusChain() : next->nextInFocusChain();
    } while (next != focus && !(takesTab(next, window) && !group.contains(qobject_cast<QAbstractButton*>(next))));
    if (next == focus) return false;
    QWidget* target = landing(next);
    // Only radio groups need help; everything else moves as Qt moves it.
    if (group.isEmpty() && target == next && !qobject_cast<QRadioButton*>(next)) return false;
    target->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
  }

  // Moves a table to its first or last row but keeps the column: with 12 rows End goes to row 11.
  // With no current cell the column is -1 and becomes 0. Other widgets and empty tables keep their
  // own Home and End.
  static bool homeEnd(QWidget* focus, bool home) {
    auto* table = qobject_cast<QTableView*>(focus);
    if (!table || !table->model() || table->model()->rowCount() == 0) return false;
    const int row = home ? 0 : table->model()->rowCount() - 1;
    const int column = std::max(0, table->currentIndex().column());
    table->setCurrentIndex(table->model()->index(row, column));
    table->scrollTo(table->currentIndex());
    return true;
  }
};

}  // namespace

namespace {
void installConduct() {
  static Conduct* conduct = [] {
    auto* c = new Conduct(qApp);
    qApp->installEventFilter(c);
    return c;
  }();
  (void)conduct;
}
}  // namespace

void adoptDialogConduct(QDialog* dialog) {
  installConduct();
  dialog->setProperty(kAdopted, true);
}

void adoptAltLetters(QWidget* window) {
  installConduct();
  window->setProperty(kAltLetters, true);
}

// The property holds a plain pointer, so the button has to live as long as the box can receive
// Enter. For an editable combo box the combo itself may be passed, as enter also looks at the
// parent of the focus.
void pressOnEnter(QWidget* box, QPushButton* button) { box->setProperty(kEnterPresses, QVariant::fromValue<QObject*>(button)); }

// Shared by the validator, which lists each refused character once, and refusedKey, so both
// refusals read alike.
QString refusedCharactersHint(const QString& refused) {
  return QStringLiteral("«%1»: таких знаков нет в кодировке Windows-1251, в файле их сохранить нельзя.")
      .arg(refused);
}

}  // namespace quillon::gui
