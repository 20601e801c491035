#include "gui/ui/mnemonics.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <algorithm>
#include <vector>

namespace quillon::gui {
namespace {

void noteMarked(const QString& text, QSet<QChar>& used) {
  if (const QChar key = markedKey(text); !key.isNull()) used.insert(key);
}

// Where a text may take its letter, best first: the starts of its words, then its other letters, then
// its digits; one place per key.
struct Place {
  qsizetype at;
  QChar key;
  int rank;  // 0 for the first word start; letters inside words from kOtherLetters on, digits from kDigits
};
constexpr int kOtherLetters = 100;
constexpr int kDigits = 200;
constexpr qsizetype kMostTexts = 128;

QList<Place> places(const QString& text) {
  QList<Place> out;
  QSet<QChar> keys;
  for (const int pass : {0, kOtherLetters, kDigits})
    for (qsizetype i = 0; i < text.size(); ++i) {
      const bool fits = pass == kDigits ? text[i].isDigit() : text[i].isLetter();
      const QChar key = fits ? mnemonicKey(text[i]) : QChar();
      if (key.isNull() || keys.contains(key)) continue;
      if (pass == 0 && i > 0 && text[i - 1].isLetterOrNumber()) continue;
      keys.insert(key);
      out.push_back({i, key, static_cast<int>(out.size()) + pass});
    }
  return out;
}

// The costs below reach past 64 bits: each tier outweighs every sum of the ones after it.
using Cost = __int128;
constexpr Cost tier(int bit) { return Cost(1) << bit; }

}  // namespace

// One key to each text that can have one, none shared with another or with `taken`, chosen for all texts
// together rather than in turn, so that a short caption («Код») is not left without a letter by a long
// one that had others to choose from. In this order: as many texts as the keys allow get a letter; a
// spare text goes without before any other; a text keeps the key it wishes for (the one its caption has
// in the other forms of its kind); a text goes without only where a later one cannot; as few digits,
// then as few letters inside a word as may be; then word starts as early in the text as may be, the
// earlier texts' first. An assignment problem, solved by the Hungarian method (a window holds some tens
// of texts and at most 43 keys). Texts that already mark a letter, or hold a literal '&', are left alone.
QStringList withMnemonics(const QList<KeyWish>& texts, const QSet<QChar>& taken) {
  QList<qsizetype> rows;  // the texts that choose
  std::vector<QList<Place>> options;
  QList<QChar> keys;  // the keys any of them may take
  for (qsizetype t = 0; t < texts.size(); ++t) {
    if (texts[t].text.contains('&')) continue;
    QList<Place> o;
    for (const Place& p : places(texts[t].text))
      if (!taken.contains(p.key)) o.push_back(p);
    if (o.isEmpty()) continue;
    for (const Place& p : o)
      if (!keys.contains(p.key)) keys << p.key;
    rows << t;
    options.push_back(o);
    if (rows.size() == kMostTexts) break;  // far more than the keys; the rest would go without
  }
  QStringList out;
  for (const KeyWish& w : texts) out << w.text;
  const qsizetype n = rows.size(), m = keys.size() + n;  // a column per key, then one "none" per text
  if (n == 0) return out;
  // For up to kMostTexts texts a place's rank stays under 256 and a position's weight under 2^16.
  const Cost kInsideWord = tier(24), kDigit = tier(32), kEarlierNone = tier(40), kDiffers = tier(55),
             kNotSpare = tier(63), kNone = tier(71), kNever = tier(80);
  const auto cost = [&](qsizetype r, qsizetype c) -> Cost {
    const KeyWish& wish = texts[rows[r]];
    if (c >= keys.size()) {
      if (c - keys.size() != r) return kNever;
      return kNone + (wish.spare ? 0 : kNotSpare) + (wish.preferred.isNull() ? 0 : kDiffers) + (n - r) * kEarlierNone;
    }
    for (const Place& p : options[r])
      if (p.key == keys[c])
        return (p.rank >= kDigits ? kDigit : p.rank >= kOtherLetters ? kInsideWord : 0) +
               (wish.preferred.isNull() || wish.preferred == p.key ? 0 : kDiffers) + Cost(p.rank) * (2 * n - r);
    return kNever;
  };
  // Rows and columns from 1; column 0 and p[0] are the method's scratch.
  std::vector<Cost> u(n + 1), v(m + 1);
  std::vector<qsizetype> p(m + 1), way(m + 1);
  for (qsizetype i = 1; i <= n; ++i) {
    p[0] = i;
    qsizetype j0 = 0;
    std::vector<Cost> minv(m + 1, kNever * 4);
    std::vector<bool> used(m + 1, false);
    do {
      used[j0] = true;
      const qsizetype i0 = p[j0];
      Cost delta = kNever * 4;
      qsizetype j1 = 0;
      for (qsizetype j = 1; j <= m; ++j) {
        if (used[j]) continue;
        const Cost cur = cost(i0 - 1, j - 1) - u[i0] - v[j];
        if (cur < minv[j]) minv[j] = cur, way[j] = j0;
        if (minv[j] < delta) delta = minv[j], j1 = j;
      }
      for (qsizetype j = 0; j <= m; ++j)
        if (used[j]) u[p[j]] += delta, v[j] -= delta;
        else minv[j] -= delta;
      j0 = j1;
    } while (p[j0] != 0);
    do {
      const qsizetype j1 = way[j0];
      p[j0] = p[j1];
      j0 = j1;
    } while (j0);
  }
  for (qsizetype j = 1; j <= keys.size(); ++j) {
    if (p[j] == 0) continue;
    const qsizetype r = p[j] - 1;
    for (const Place& place : options[r])
      if (place.key == keys[j - 1]) out[rows[r]].insert(place.at, '&');
  }
  return out;
}

namespace {

// OK and Отмена answer Enter and Escape; their letters are better spent on the rest.
bool answersEnterOrEscape(const QAbstractButton* b) {
  const auto* box = qobject_cast<const QDialogButtonBox*>(b->parentWidget());
  if (!box) return false;
  const auto role = box->buttonRole(const_cast<QAbstractButton*>(b));
  return role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::RejectRole;
}

// The entries of one menu, or the titles of one menu bar; `taken` are the keys the window holds already.
void giveActions(const QList<QAction*>& actions, QSet<QChar> taken = {}) {
  QList<QAction*> open;
  QList<KeyWish> wishes;
  for (QAction* a : actions) {
    noteMarked(a->text(), taken);
    if (!a->isSeparator()) open << a, wishes.push_back({a->text()});
  }
  const QStringList texts = withMnemonics(wishes, taken);
  for (qsizetype i = 0; i < open.size(); ++i)
    if (texts[i] != open[i]->text()) open[i]->setText(texts[i]);
}

}  // namespace

QChar mnemonicKey(QChar c) {
  static const QHash<QChar, QChar> keys = [] {
    // The Russian layout's letters in the order of the keys, beside what the same keys type on the US one.
    const QString russian = QStringLiteral("ёйцукенгшщзхъфывапролджэячсмитьбю");
    const QString us = QStringLiteral("`qwertyuiop[]asdfghjkl;'zxcvbnm,.");
    Q_ASSERT(russian.size() == us.size());
    QHash<QChar, QChar> map;
    for (qsizetype i = 0; i < russian.size(); ++i) map.insert(russian[i], us[i]);
    for (char c = 'a'; c <= 'z'; ++c) map.insert(QLatin1Char(c), QLatin1Char(c));
    for (char c = '0'; c <= '9'; ++c) map.insert(QLatin1Char(c), QLatin1Char(c));
    return map;
  }();
  return keys.value(c.toLower());
}

QChar markedChar(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return text[i + 1];
    ++i;
  }
  return {};
}

QChar markedKey(const QString& text) { return mnemonicKey(markedChar(text)); }

void giveMnemonics(QWidget* window) {
  QList<QAbstractButton*> buttons;
  QList<QLabel*> labels;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->window() == window && !answersEnterOrEscape(b)) buttons << b;
  for (QLabel* l : window->findChildren<QLabel*>())
    if (l->window() == window && l->buddy() && l->textFormat() != Qt::RichText) labels << l;
  QSet<QChar> used;
  // The window's own menus answer Alt+letter too.
  for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
    if (bar->window() == window)
      for (const QAction* a : bar->actions()) noteMarked(a->text(), used);
  // Push buttons are the commands a user reaches for; they choose first.
  std::stable_partition(buttons.begin(), buttons.end(),
                        [](const QAbstractButton* b) { return b->inherits("QPushButton"); });
  QList<KeyWish> wishes;
  const auto wishOf = [](const QWidget* w, const QString& text) {
    const QString key = w->property(kWishedKey).toString();
    return KeyWish{text, key.isEmpty() ? QChar() : key.front(), w->property(kSpareKey).toBool()};
  };
  for (const QAbstractButton* b : buttons) wishes.push_back(wishOf(b, b->text()));
  for (const QLabel* l : labels) wishes.push_back(wishOf(l, l->text()));
  const QStringList texts = withMnemonics(wishes, used);
  for (qsizetype i = 0; i < buttons.size(); ++i) buttons[i]->setText(texts[i]);
  for (qsizetype i = 0; i < labels.size(); ++i) labels[i]->setText(texts[buttons.size() + i]);
}

void giveMnemonics(QMenuBar* bar) {
  giveActions(bar->actions());
  for (QAction* a : bar->actions())
    if (QMenu* menu = a->menu()) giveActions(menu->actions());
}

QChar keyOf(const QKeyEvent* event) {
  const int code = event->key();
  if (code <= 0 || code >= 0x10000) return {};
  const QChar c{char16_t(code)};
  // The US layout's keys that carry Russian letters: Qt names them by their punctuation.
  if (QStringView(u"`[];',.").contains(c)) return c;
  return mnemonicKey(c);
}

bool pressMenuMnemonic(QMenu* menu, const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods != Qt::NoModifier && mods != Qt::AltModifier) return false;
  const QChar key = keyOf(event);
  if (key.isNull()) return false;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || !a->isVisible() || !a->isEnabled() || markedKey(a->text()) != key) continue;
    const QChar marked = markedChar(a->text());
    if (event->text().compare(QString(marked), Qt::CaseInsensitive) == 0) return false;  // Qt's own match
    // The menu matches its entries by the typed character: give it the one the entry is marked with.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, event->modifiers(), QString(marked.toLower()));
    QCoreApplication::sendEvent(menu, &typed);
    return true;
  }
  return false;
}

bool pressMnemonic(QWidget* window, const QKeyEvent* event) {
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
  const QChar key = keyOf(event);
  if (key.isNull()) return false;
  const auto ours = [&](const QWidget* w) { return w->window() == window && w->isVisible() && w->isEnabled(); };
  for (QMenuBar* bar : window->findChildren<QMenuBar*>())
    if (ours(bar))
      for (QAction* a : bar->actions())
        if (a->menu() && a->isEnabled() && markedKey(a->text()) == key) {
          bar->setActiveAction(a);
          return true;
        }
  // As Qt's own mnemonics do: the focus goes to the control, and a button is pressed.
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (ours(b) && markedKey(b->text()) == key) {
      if (b->focusPolicy() != Qt::NoFocus) b->setFocus(Qt::ShortcutFocusReason);
      b->animateClick();
      return true;
    }
  for (QLabel* l : window->findChildren<QLabel*>())
    if (ours(l) && l->buddy() && ours(l->buddy()) && markedKey(l->text()) == key) {
      l->buddy()->setFocus(Qt::ShortcutFocusReason);
      if (auto* b = qobject_cast<QAbstractButton*>(l->buddy())) b->animateClick();
      return true;
    }
  return true;
}

}  // namespace quillon::gui
