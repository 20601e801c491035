/*
 * Offers unsaved work found in recovery journals and runs the restores. Each claimed journal is
 * read and then discarded as empty, set aside as unreadable or kept for the offer; the user's
 * choices split those kept into discarded, restored and left alone. The paths returned feed
 * opensAfterRecovery, so that a file just restored is not opened a second time.
 */
#include "core/session/start_up.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/archive/file_io.h"
#include "core/document/journal.h"

namespace quillon {

std::vector<std::string> offerRecovery(Ui& ui, const RecoveryFront& front) {
  // The claim travels with its journal, so the journal stays held while the user is choosing.
  struct Found {
    ClaimedJournal claim;
    RecoveredJournal journal;
    FileEditor editor;
  };
  std::vector<Found> found;
  std::vector<std::pair<std::string, std::string>> unreadable;
  for (ClaimedJournal& claim : pendingJournals()) {
    std::string error;
    auto j = readJournal(claim.file(), error);
    if (!j) {
      unreadable.emplace_back(claim.file(), error);
      continue;
    }
    // The editor ended before its first change was whole on the disk, or its changes came back to the
    // file: nothing to restore.
    if (j->frames.empty() || !j->changesAnything()) {
      discardJournal(claim.file());
      continue;
    }
    const std::optional<FileEditor> editor = editorRestoring(j->type);
    if (!editor) {
      unreadable.emplace_back(claim.file(), "файл неизвестного типа «" + j->type + "»");
      continue;
    }
    found.push_back({std::move(claim), std::move(*j), *editor});
  }
  // Told before the early return, so unreadable journals are reported even when there is nothing
  // to restore.
  reportUnreadableJournals(ui, unreadable);
  if (found.empty()) return {};

  std::vector<JournalLine> lines;
  for (const Found& f : found) lines.push_back(journalLine(f.journal));
  // Choices are read below by the same index as `found`, so `choose` must answer with one for each
  // line, in order.
  const std::vector<RecoveryChoice> choices = front.choose(lines);
  // Points into `found`, so the confirmation has to come before the loop that moves journals out
  // of it.
  std::vector<const RecoveredJournal*> dropped;
  for (size_t k = 0; k < found.size(); ++k)
    if (choices[k] == RecoveryChoice::Discard) dropped.push_back(&found[k].journal);
  const bool discard = confirmDiscarding(ui, dropped);

  // Only the journals to restore stay held: a thousand claims would be a thousand open files.
  std::vector<Found> restoring;
  for (size_t k = 0; k < found.size(); ++k) {
    // A discard the user does not confirm matches neither branch: the journal stays on the disk.
    if (choices[k] == RecoveryChoice::Discard && discard) discardJournal(found[k].claim.file());
    if (choices[k] == RecoveryChoice::Restore) restoring.push_back(std::move(found[k]));
  }
  found.clear();
  std::vector<std::string> restored;
  for (Found& f : restoring) {
    // The lambda holds `f` by reference, which is good for the whole call because restoreIn
    // returns only once the editor is closed.
    front.restoreIn(f.editor, [&](const Restorer& restore, const AfterRestore& after) {
      restoreJournal(ui, f.claim.file(), f.journal, restore, after);
    });
    // A journal without a path has no file that could be opened again later.
    if (!f.journal.path.empty()) restored.push_back(f.journal.path);
  }
  return restored;
}

bool opensAfterRecovery(const std::string& path, const std::vector<std::string>& restored) {
  return !path.empty() &&
         std::none_of(restored.begin(), restored.end(), [&](const std::string& p) { return sameFile(p, path); });
}

}  // namespace quillon
