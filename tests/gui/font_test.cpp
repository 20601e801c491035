// The program's font where fontconfig alone would give it a monospaced one (run under liberation_only.conf).
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

#include "gui/app/main_window.h"

// Calls useSansSerifFont() on the application's font in two starting states, monospaced and
// proportional, and checks that only the first is replaced, with its point size kept.
class FontChoice : public QObject {
  Q_OBJECT
 private slots:
  void aBareRootGetsASansSerifFont();
  void aProportionalFontIsKept();
};

void FontChoice::aBareRootGetsASansSerifFont() {
  if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
    QSKIP("no fonts-liberation2 here");
  const QFont before = QApplication::font();
  // QFontInfo describes the font actually matched, not the one requested, so this tests what would
  // be drawn.
  if (!QFontInfo(before).fixedPitch()) QSKIP("fontconfig's default font is proportional here");
  quillon::gui::useSansSerifFont();
  const QFontInfo after(QApplication::font());
  QVERIFY(!after.fixedPitch());
  QCOMPARE(after.family(), QStringLiteral("Liberation Sans"));
  QCOMPARE(QApplication::font().pointSizeF(), before.pointSizeF());
}

void FontChoice::aProportionalFontIsKept() {
  QFont serif(QStringLiteral("Liberation Serif"), 11);
  if (QFontInfo(serif).fixedPitch()) QSKIP("no proportional font here");
  // This stays set for the whole application; the slots run in declaration order, so the test of
  // the untouched default comes first.
  QApplication::setFont(serif);
  quillon::gui::useSansSerifFont();
  QCOMPARE(QApplication::font(), serif);
}

QTEST_MAIN(FontChoice)
#include "font_test.moc"
