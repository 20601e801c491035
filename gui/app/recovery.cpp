/*
 * Shows the message boxes that decide what becomes of changes left in a recovery journal.
 * askRecovery describes one journal and reduces the clicked button to a RecoveryChoice; the other
 * two functions deal with a file that changed on disk and with a journal that could not be read.
 * No journal or file is touched here: the answer goes back to the caller, who has to act on it.
 * Each box blocks until it is answered, and nothing is kept between calls.
 */
#include "app/recovery.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>

#include "formats/file_type.h"
#include "recovery/journal.h"

namespace quillon::gui {
namespace {

// The noun is found by comparing the journal's type with the names in fileTypes(); an unknown type
// still gets a readable text through the general word. An empty path means the file was never
// saved, so there is no name to quote.
QString fileNamed(const RecoveredJournal& j) {
  const FileType* type = nullptr;
  for (const FileType& t : fileTypes())
    if (j.type == t.name) type = &t;
  const QString noun = QString::fromUtf8(type ? type->noun : "файл");
  return j.path.empty() ? QStringLiteral("новый файл (%1, ещё не сохранённый)").arg(noun)
                        : QStringLiteral("«%1» (%2)").arg(QString::fromStdString(j.path), noun);
}

// Takes seconds since the epoch and shows them in the user's local time.
QString when(int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

}  // namespace

RecoveryChoice askRecovery(QWidget* parent, const RecoveredJournal& j) {
  const std::vector<std::string> done = j.doneSteps();
  QString text = QStringLiteral("Работа с файлом %1 прервалась %2, и изменения не были сохранены.")
                     .arg(fileNamed(j), when(j.lastWritten));
  // A journal without steps is still worth offering: it then holds only edits of the header
  // fields, which are not listed one by one.
  if (done.empty()) {
    text += QStringLiteral("\nИзменены поля заголовка.");
  } else {
    text += QStringLiteral("\nИзменений: %1.").arg(done.size());
    // With 7 steps the text gives the count 7, the first five lines and an ellipsis; with exactly
    // 5 there is no ellipsis.
    constexpr size_t kShown = 5;
    for (size_t k = 0; k < done.size() && k < kShown; ++k) text += "\n   " + QString::fromStdString(done[k]);
    if (done.size() > kShown) text += QStringLiteral("\n   …");
  }
  QMessageBox box(QMessageBox::Question, QStringLiteral("Восстановление изменений"), text, QMessageBox::NoButton,
                  parent);
  box.setInformativeText(QStringLiteral("Восстановить их? Файл на диске не изменится, пока вы его не сохраните."));
  QPushButton* restore = box.addButton(QStringLiteral("Восстановить"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QStringLiteral("Не восстанавливать"), QMessageBox::DestructiveRole);
  QPushButton* later = box.addButton(QStringLiteral("Позже"), QMessageBox::RejectRole);
  restore->setObjectName(QStringLiteral("restore"));
  discard->setObjectName(QStringLiteral("discard"));
  later->setObjectName(QStringLiteral("later"));
  box.setDefaultButton(restore);
  // Escape or closing the window counts as "later", so dismissing the question never throws
  // changes away.
  box.setEscapeButton(later);
  box.exec();
  if (box.clickedButton() == restore) return RecoveryChoice::Restore;
  if (box.clickedButton() != discard) return RecoveryChoice::Later;
  // The changes go for good: asked once more, with keeping them as the default.
  QMessageBox sure(QMessageBox::Warning, QStringLiteral("Восстановление изменений"),
                   QStringLiteral("Удалить несохранённые изменения файла %1 без возврата?").arg(fileNamed(j)),
                   QMessageBox::Yes | QMessageBox::No, parent);
  sure.setDefaultButton(QMessageBox::No);
  // Refusing the second question falls back to Later rather than to Restore, so the user can still
  // decide either way another time.
  return sure.exec() == QMessageBox::Yes ? RecoveryChoice::Discard : RecoveryChoice::Later;
}

bool askSaveRestoredElsewhere(QWidget* parent, const RecoveredJournal& j) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Восстановление изменений"),
                  QStringLiteral("Файл «%1» изменён другой программой после того, как в нём были сделаны эти "
                                 "изменения. Они восстановлены на тот файл, каким он был тогда (его копия "
                                 "хранилась вместе с журналом).")
                      .arg(QString::fromStdString(j.path)),
                  QMessageBox::NoButton, parent);
  box.setInformativeText(
      QStringLiteral("Сохраните их в другой файл, чтобы не затереть то, что записала другая программа."));
  QPushButton* saveAs = box.addButton(QStringLiteral("Сохранить как…"), QMessageBox::AcceptRole);
  saveAs->setObjectName(QStringLiteral("saveAs"));
  box.addButton(QStringLiteral("Не сейчас"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("notNow"));
  box.setDefaultButton(saveAs);
  box.exec();
  // Closing the box without choosing gives false, the same as the "not now" button.
  return box.clickedButton() == saveAs;
}

// Only tells the user; the renaming that the text speaks of is not done here. The name fills both
// places marked %1, the second one with the suffix added.
void reportUnreadableJournal(QWidget* parent, const QString& file, const QString& why) {
  QMessageBox::warning(parent, QStringLiteral("Восстановление изменений"),
                       QStringLiteral("Журнал восстановления «%1» не читается: %2.\nОн отложен (переименован в "
                                      "«%1.damaged») и больше предлагаться не будет.")
                           .arg(file, why));
}

}  // namespace quillon::gui
