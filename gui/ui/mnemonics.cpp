#include "ui/mnemonics.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <algorithm>

namespace quillon::gui {
namespace {

QChar marked(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return text[i + 1].toLower();
    ++i;
  }
  return {};
}

// Word starts first, then any letter; a text with a literal '&', or with no free letter, is left alone.
QString withMnemonic(const QString& text, QSet<QChar>& used) {
  if (text.contains('&')) return text;
  auto free = [&](qsizetype i) { return text[i].isLetter() && !used.contains(text[i].toLower()); };
  qsizetype chosen = -1;
  for (qsizetype i = 0; i < text.size() && chosen < 0; ++i)
    if ((i == 0 || !text[i - 1].isLetterOrNumber()) && free(i)) chosen = i;
  for (qsizetype i = 0; i < text.size() && chosen < 0; ++i)
    if (free(i)) chosen = i;
  if (chosen < 0) return text;
  used.insert(text[chosen].toLower());
  return text.left(chosen) + '&' + text.mid(chosen);
}

// OK and Отмена answer Enter and Escape; their letters are better spent on the rest.
bool answersEnterOrEscape(const QAbstractButton* b) {
  const auto* box = qobject_cast<const QDialogButtonBox*>(b->parentWidget());
  if (!box) return false;
  const auto role = box->buttonRole(const_cast<QAbstractButton*>(b));
  return role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::RejectRole;
}

void giveMenu(QMenu* menu) {
  QSet<QChar> used;
  const auto actions = menu->actions();
  for (const QAction* a : actions)
    if (const QChar c = marked(a->text()); !c.isNull()) used.insert(c);
  for (QAction* a : actions)
    if (!a->isSeparator() && !a->menu()) a->setText(withMnemonic(a->text(), used));
}

}  // namespace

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
      for (const QAction* a : bar->actions())
        if (const QChar c = marked(a->text()); !c.isNull()) used.insert(c);
  for (const QAbstractButton* b : buttons)
    if (const QChar c = marked(b->text()); !c.isNull()) used.insert(c);
  for (const QLabel* l : labels)
    if (const QChar c = marked(l->text()); !c.isNull()) used.insert(c);
  // Push buttons are the commands a user reaches for; they choose first.
  std::stable_partition(buttons.begin(), buttons.end(),
                        [](const QAbstractButton* b) { return b->inherits("QPushButton"); });
  for (QAbstractButton* b : buttons) b->setText(withMnemonic(b->text(), used));
  for (QLabel* l : labels) l->setText(withMnemonic(l->text(), used));
}

void giveMnemonics(QMenuBar* bar) {
  QSet<QChar> used;
  for (QAction* a : bar->actions()) {
    a->setText(withMnemonic(a->text(), used));
    if (QMenu* menu = a->menu()) giveMenu(menu);
  }
}

}  // namespace quillon::gui
