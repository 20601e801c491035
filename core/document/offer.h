#pragma once
// What the user is asked about changes an editor left unsaved in its recovery journal, at start and when
// the file is opened again.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ui/ui.h"

namespace quillon {

class Journal;
struct RecoveredJournal;

enum class RecoveryChoice { Restore, Discard, Later };

// What the journal could not do since it was last asked: a failed write in a message, the journal off
// (or on again) in the status line.
void tellJournalTrouble(Ui& ui, Journal& journal);

// Which file, when, how many changes and the first of them in the undo history's words: Восстановить /
// Не восстанавливать (asked once more, the changes being lost for good) / Позже.
RecoveryChoice askRecovery(Ui& ui, const RecoveredJournal& j);


// A journal as the window of every journal found lists it (UTF-8).
struct JournalLine {
  std::string file;     // which file, and of which type
  std::string when;     // when the work stopped
  std::string changes;  // how many, and the first in the undo history's words
};
JournalLine journalLine(const RecoveredJournal& j);

// Не восстанавливать for these journals, asked once more for all of them, the changes being lost for
// good; true: the user agrees.
bool confirmDiscarding(Ui& ui, const std::vector<const RecoveredJournal*>& journals);

// Journals that do not read (damaged, or not ours): said in one message, and each set aside.
void reportUnreadableJournals(Ui& ui, const std::vector<std::pair<std::string, std::string>>& fileAndWhy);

// What an editor offers once its changes were restored onto the copy kept with the journal, the file
// having been changed or removed since.
struct AfterRestore {
  // "Сохранить как…" proposing `proposed`, a new name beside the file another program changed.
  std::function<bool(const std::string& proposed)> saveAs;
  // "Объединить…": the kept copy (`base`) as the common ancestor, the file on disk as theirs and the
  // restored changes as ours. Empty: the editor has no merge.
  std::function<void(const std::string& base)> merge;
};

// Beside `path`, "x (восстановлено).dan" for x.dan.
std::string recoveredName(const std::string& path);

// The save dialog proposing `proposed` (a whole path), or the plain one for none.
std::optional<std::string> chooseSaveName(Ui& ui, const std::vector<Ui::Filter>& filters, const std::string& proposed);

// Once restored onto that copy (`base`): says so and offers "Сохранить как…" under a new name and, where
// the file is still there and the editor merges, "Объединить…".
void tellRestoredOntoCopy(Ui& ui, const RecoveredJournal& j, const std::string& base, const AfterRestore& after);

// An editor's restore (see DanEditor::restore).
using Restorer = std::function<bool(const RecoveredJournal& j, const std::string& base, bool changedOnDisk)>;

// The user said Восстановить: the changes made again by `restore` onto the bytes they started from, then
// the old journal removed (set aside when they do not replay). True when restored.
bool restoreJournal(Ui& ui, const std::string& journalFile, const RecoveredJournal& j, const Restorer& restore,
                    const AfterRestore& after);

// A journal that does not read (damaged, or not one of ours): said, and set aside.
void reportUnreadableJournal(Ui& ui, const std::string& journalFile, const std::string& why);

// Opening the file at `path`: a journal of it that nobody holds is asked about first. True when its
// changes were restored in place of the open.
// A journal whose changes come back to where they started is removed, unasked.
bool recoverOnOpen(Ui& ui, const std::string& path, const Restorer& restore, const AfterRestore& after);

}  // namespace quillon
