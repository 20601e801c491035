#pragma once
// Alt+letter for every button, check box, labelled box and menu entry, chosen so that no two in one window
// or menu share a key. The texts stay as they are to a screen reader: Qt drops the marker from names.
//
// A Russian keyboard carries two layouts, and Qt takes Alt+<key> under the Russian one as both its Cyrillic
// and its Latin letter (А and F are one key), so letters are told apart by the key that types them.
#include <QChar>
#include <QList>
#include <QSet>
#include <QString>

class QKeyEvent;
class QMenu;
class QMenuBar;
class QWidget;

namespace quillon::gui {

// What giveMnemonics reads from a control (or a box's label) beside its text: the key it wishes for
// (a QString of that key, as mnemonicKey names it) and whether it is spare, a box seldom filled that
// takes a letter only where the others leave one.
inline constexpr const char* kWishedKey = "quillonWishedKey";
inline constexpr const char* kSpareKey = "quillonSpareKey";

void giveMnemonics(QWidget* window);
void giveMnemonics(QMenuBar* bar);

struct KeyWish {
  QString text;
  QChar preferred = {};  // the key it should keep where the others allow; null for none
  bool spare = false;
};
// The texts with a letter of each marked ('&'), none on a key of `taken` or of another; as giveMnemonics
// marks a window's controls.
QStringList withMnemonics(const QList<KeyWish>& texts, const QSet<QChar>& taken = {});

// The key that types `c` on the Russian (ЙЦУКЕН) or the US (QWERTY) layout, named by what it types on the
// US one: 'f' for А, а and F; a digit is its own key. Null for a character neither layout types as a
// letter or digit (Δ, µ, é). A digit is chosen only where no letter is left.
QChar mnemonicKey(QChar c);
// The key of the Alt letter marked in a control's text ("&Аналог": 'f'); null for none, or for a marked
// character no key types.
QChar markedKey(const QString& text);
// The marked character itself, to name it in a message.
QChar markedChar(const QString& text);

// The key of a key event, named as mnemonicKey names keys: under the US layout Qt reports the key of Э as
// Qt::Key_Apostrophe, under the Russian one as Э itself; null for a key that carries no letter.
QChar keyOf(const QKeyEvent* event);

// A letter typed into an open menu: under the US layout Qt matches the entries only by the key's Latin
// letter, so an entry marked on the key's Cyrillic one is chosen as Qt would have chosen it. True when
// the key was taken.
bool pressMenuMnemonic(QMenu* menu, const QKeyEvent* event);

// Alt+<key> that Qt let through to the focus: under the US layout Qt takes Alt+<key> only as its Latin
// letter, so a control marked on the key's Cyrillic letter does what Qt would have done (a button is
// pressed, a label's box takes the focus, a menu opens). True when the event was such a key, taken
// whether or not anything in `window` has it: an Alt letter never types into a box.
bool pressMnemonic(QWidget* window, const QKeyEvent* event);

}  // namespace quillon::gui
