// GUI flow, offscreen: packages added from several picture files picked at once.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/database/dan_dialog.h"
#include "core/database/dan_editor.h"
#include "gui_fixtures.h"
#include "modal_driver.h"
#include "gui/ui/qt_ui.h"

using namespace quillon::gui;
using namespace quillon::test;

class CatalogueFlows : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void packagesFromSeveralPicturesAtOnce();
};

void CatalogueFlows::packagesFromSeveralPicturesAtOnce() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  for (const char* name : {"SOT-23.gif", "TO-92.gif", "DIP8.jpeg"}) writeFile(dir, QString::fromLatin1(name), {});
  // Adding the pictures moves the working directory to their folder, so the old one is kept to be
  // put back.
  const QString folderBefore = QDir::currentPath();
  QtUi ui;
  DanDialog dialog(ui);
  dialog.show();
  auto* kinds = child<QListWidget>(&dialog, "c1147");
  QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, kinds->visualItemRect(kinds->item(4)).center());
  QCOMPARE(child<QLineEdit>(&dialog, "c1017")->text(), QStringLiteral("SPECIFIC_DAN_KORPUS"));

  // The steps return bool, so QVERIFY, which returns nothing on failure, can't be used inside
  // them. They record what they saw here and the checks follow once the dialogs are closed.
  bool singleOffWhileTicked = false, folderOnWhileTicked = false, folderOffAtFirst = false;
  QString batchStandard;
  ModalDriver add({
      [&](QWidget* w) {
        if (w->windowTitle() != QStringLiteral("Корпуса")) return false;
        folderOffAtFirst = !child<QPushButton>(w, "c1003")->isEnabled();
        auto* box = child<QCheckBox>(w, "c1324");
        // Aimed at the left edge, where the tick box itself is drawn, rather than at the middle of
        // the widget.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        singleOffWhileTicked = !child<QLineEdit>(w, "c1009")->isEnabled() && !child<QComboBox>(w, "c1090")->isEnabled();
        folderOnWhileTicked = child<QPushButton>(w, "c1003")->isEnabled() && child<QComboBox>(w, "c1091")->isEnabled();
        batchStandard = child<QComboBox>(w, "c1091")->currentText();
        child<QComboBox>(w, "c1091")->setCurrentIndex(1);
        // This button brings up the file dialog that the next step answers, so the click is left
        // until this step has returned.
        clickLater(child<QPushButton>(w, "c1003"));
        return true;
      },
      [&](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        if (!files) return false;
        files->setDirectory(dir.path());
        // Several names go in one line, each in quotes and parted by spaces; they are relative to
        // the directory set just above.
        acceptFileDialog(files, QStringLiteral("\"SOT-23.gif\" \"TO-92.gif\" \"DIP8.jpeg\""));
        return true;
      },
      [&](QWidget* w) {
        // The package dialog has the same title as in the first step; this time its OK button ends
        // the batch.
        if (w->windowTitle() != QStringLiteral("Корпуса")) return false;
        clickLater(child<QPushButton>(w, "c1"));
        return true;
      },
  });
  // The driver has to exist before this click, because the modal dialogs it answers open from
  // within it.
  child<QPushButton>(&dialog, "c1003")->click();
  QTRY_VERIFY(add.done());
  QVERIFY(folderOffAtFirst);
  QVERIFY(singleOffWhileTicked);
  QVERIFY(folderOnWhileTicked);
  QCOMPARE(batchStandard, QStringLiteral("Отечественные"));

  auto* list = child<QListView>(&dialog, "c1023");
  QStringList shown = lines(list);
  shown.sort();
  // The names lose their last four characters: "SOT-23.gif" gives "SOT-23", but "DIP8.jpeg" keeps
  // its dot as "DIP8.". Sorting makes the check independent of the list's order.
  QCOMPARE(shown, (QStringList{"DIP8.", "SOT-23", "TO-92"}));
  QCOMPARE(list->currentIndex().row(), 2);
  // The canonical path is compared because the temporary folder may be reached through a symbolic
  // link.
  QCOMPARE(QDir::currentPath(), QDir(dir.path()).canonicalPath());
  const auto& packages = dialog.editor().collection(4);
  // The standard picked for the batch, index 1 in its combo box, reaches the stored element as
  // "E".
  QCOMPARE(packages.back().text(1), std::string_view("E"));
  QDir::setCurrent(folderBefore);

  // Edit offers no batch.
  bool batchOffInEdit = false;
  // With a single package being edited, the batch box must be disabled and the name field enabled,
  // the reverse of the ticked state above.
  ModalDriver edit({[&](QWidget* w) {
    if (w->windowTitle() != QStringLiteral("Корпуса")) return false;
    batchOffInEdit = !child<QCheckBox>(w, "c1324")->isEnabled() && child<QLineEdit>(w, "c1009")->isEnabled();
    clickLater(child<QPushButton>(w, "c2"));
    return true;
  }});
  child<QPushButton>(&dialog, "c1015")->click();
  QVERIFY(edit.done());
  QVERIFY(batchOffInEdit);
  // Closing asks about the unsaved packages; No drops them.
  bool asked = false;
  // Set up before close(), which does not return until the question is answered.
  ModalDriver close({[&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    asked = true;
    clickLater(box->button(QMessageBox::No));
    return true;
  }});
  dialog.close();
  QVERIFY(close.done());
  QVERIFY(asked);
}

QTEST_MAIN(CatalogueFlows)
#include "catalogue_test.moc"
