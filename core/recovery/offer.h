#pragma once
// What the user is asked about changes an editor left unsaved in its recovery journal, at start and when
// the file is opened again.
#include <functional>
#include <string>

namespace quillon {

struct RecoveredJournal;
class Ui;

enum class RecoveryChoice { Restore, Discard, Later };

// Which file, when, how many changes and the first of them in the undo history's words: Восстановить /
// Не восстанавливать (asked once more, the changes being lost for good) / Позже.
RecoveryChoice askRecovery(Ui& ui, const RecoveredJournal& j);

// Once restored onto the copy kept with the journal (the file was changed or removed since): says so and
// offers "Сохранить как…".
void tellRestoredOntoCopy(Ui& ui, const RecoveredJournal& j, const std::function<bool()>& saveAs);

// An editor's restore (see DanEditor::restore).
using Restorer = std::function<bool(const RecoveredJournal& j, const std::string& base, bool changedOnDisk)>;

// The user said Восстановить: the changes made again by `restore` onto the bytes they started from, then
// the old journal removed (set aside when they do not replay). True when restored.
bool restoreJournal(Ui& ui, const std::string& journalFile, const RecoveredJournal& j, const Restorer& restore,
                    const std::function<bool()>& saveAs);

// A journal that does not read (damaged, or not one of ours): said, and set aside.
void reportUnreadableJournal(Ui& ui, const std::string& journalFile, const std::string& why);

// Opening the file at `path`: a journal of it that nobody holds is asked about first. True when its
// changes were restored in place of the open.
bool recoverOnOpen(Ui& ui, const std::string& path, const Restorer& restore, const std::function<bool()>& saveAs);
// The same for an editor with `restore` and `saveAs` of its own.
template <class Editor>
bool recoverOnOpen(Ui& ui, const std::string& path, Editor& editor) {
  return recoverOnOpen(
      ui, path,
      [&editor](const RecoveredJournal& j, const std::string& base, bool changed) {
        return editor.restore(j, base, changed);
      },
      [&editor] { return editor.saveAs(); });
}

}  // namespace quillon
