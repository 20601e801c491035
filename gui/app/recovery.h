#pragma once
// The question Quillon asks at start (and before opening a file) for changes an editor left unsaved in
// its recovery journal: which file, when, how many changes and the first of them.
#include <QString>

class QWidget;

namespace quillon {
struct RecoveredJournal;
}

namespace quillon::gui {

enum class RecoveryChoice { Restore, Discard, Later };

RecoveryChoice askRecovery(QWidget* parent, const RecoveredJournal& j);
// The file changed on disk after the changes were made: they were restored onto the copy kept with the
// journal. True: the user wants them saved under another name now.
bool askSaveRestoredElsewhere(QWidget* parent, const RecoveredJournal& j);
// A journal that cannot be read, set aside.
void reportUnreadableJournal(QWidget* parent, const QString& file, const QString& why);

}  // namespace quillon::gui
