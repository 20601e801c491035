/*
 * Puts the recovery questions to the user and carries out the answers. recoverOnOpen looks for a
 * journal of the file being opened and asks through askRecovery, which answers Discard only after
 * confirmDiscarding agrees. A yes goes to restoreJournal: it fetches the starting bytes, lets the
 * editor's Restorer replay the changes on them, then removes the journal, or sets it aside on
 * failure. When the bytes came with changedOnDisk set, tellRestoredOntoCopy follows with the offer
 * of another name or a merge.
 */
#include "core/document/offer.h"

#include <ctime>

#include <sys/stat.h>

#include "core/archive/file_io.h"
#include "core/formats/file_type.h"
#include "core/document/journal.h"
#include "core/ui/file_messages.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

constexpr const char* kCaption = "Восстановление изменений";

// A type missing from the table keeps the general noun, so a journal of an unknown type can still
// be named.
std::string fileNamed(const RecoveredJournal& j) {
  const char* noun = "файл";
  for (const FileType& t : fileTypes())
    if (j.type == t.name) noun = t.noun;
  return j.path.empty() ? std::string("новый файл (") + noun + ", ещё не сохранённый)"
                        : "«" + j.path + "» (" + noun + ")";
}

// Local time, converted into a buffer of our own because localtime would share a static one
// between threads.
std::string when(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
  return text;
}

// stat follows symbolic links, so a link to a regular file counts; a folder or a missing path does
// not.
bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Five steps with `shown` 3 and "; " between give "5: a; b; c; …": the number counts all steps,
// not just those listed. With no step in effect, the header boxes are taken to be what changed, so
// callers should have ruled out a journal that changes nothing.
std::string changesOf(const RecoveredJournal& j, size_t shown, const char* between) {
  const std::vector<std::string> done = j.doneSteps();
  if (done.empty()) return "изменены поля заголовка";
  std::string text = std::to_string(done.size());
  for (size_t k = 0; k < done.size() && k < shown; ++k) text += (k == 0 ? ": " : between) + done[k];
  if (done.size() > shown) text += std::string(between) + "…";
  return text;
}

}  // namespace

RecoveryChoice askRecovery(Ui& ui, const RecoveredJournal& j) {
  const std::vector<std::string> done = j.doneSteps();
  std::string text = "Работа с файлом " + fileNamed(j) + " прервалась " + when(j.lastWritten) +
                     ", и изменения не были сохранены.";
  if (done.empty()) {
    text += "\nИзменены поля заголовка.";
  } else {
    text += "\nИзменений: " + std::to_string(done.size()) + ".";
    constexpr size_t kShown = 5;
    for (size_t k = 0; k < done.size() && k < kShown; ++k) text += "\n   " + done[k];
    if (done.size() > kShown) text += "\n   …";
  }
  text += "\n\nВосстановить их? Файл на диске не изменится, пока вы его не сохраните.";
  switch (ui.choose(kCaption, text, Ui::Icon::Question, {"Восстановить", "Не восстанавливать", "Позже"})) {
    case 0: return RecoveryChoice::Restore;
    // Discarding goes on to a second question below. Any result other than the first two, a
    // dismissed dialog included, counts as Later and leaves the journal in place.
    case 1: break;
    default: return RecoveryChoice::Later;
  }
  // Declining the confirmation also means Later, so nothing is deleted without two answers in
  // favour.
  return confirmDiscarding(ui, {&j}) ? RecoveryChoice::Discard : RecoveryChoice::Later;
}

JournalLine journalLine(const RecoveredJournal& j) {
  return {.file = fileNamed(j), .when = when(j.lastWritten), .changes = changesOf(j, 3, "; ")};
}

bool confirmDiscarding(Ui& ui, const std::vector<const RecoveredJournal*>& journals) {
  // With nothing to delete there is nothing to ask, and the caller may go on.
  if (journals.empty()) return true;
  std::string text;
  if (journals.size() == 1) {
    text = "Удалить несохранённые изменения файла " + fileNamed(*journals[0]) + " без возврата?";
  } else {
    text = "Удалить без возврата несохранённые изменения этих файлов (" + std::to_string(journals.size()) + ")?";
    constexpr size_t kShown = 10;
    for (size_t k = 0; k < journals.size() && k < kShown; ++k) text += "\n   " + fileNamed(*journals[k]);
    if (journals.size() > kShown) text += "\n   …";
  }
  // Keeping them is the default.
  return ui.choose(kCaption, text, Ui::Icon::Warning, {"Удалить", "Не удалять"}) == 0;
}

std::string recoveredName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot counts as the start of an extension only inside the last path component and not as its
  // first character. "/a/x.dan" splits before ".dan", while "/a.b/x" and "/a/.x" get the suffix at
  // the end. Without a slash, npos + 1 wraps to 0, so the last test also catches a bare ".x".
  const size_t stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1
                          ? path.size()
                          : dot;
  return path.substr(0, stem) + " (восстановлено)" + path.substr(stem);
}

std::optional<std::string> chooseSaveName(Ui& ui, const std::vector<Ui::Filter>& filters, const std::string& proposed) {
  if (proposed.empty()) return ui.chooseSaveFile(filters);
  auto chosen = ui.chooseSaveFileOfType({.filters = filters, .name = proposed, .callerAsks = {}});
  if (!chosen) return std::nullopt;
  return std::move(chosen->path);
}

void tellRestoredOntoCopy(Ui& ui, const RecoveredJournal& j, const std::string& base, const AfterRestore& after) {
  const std::string proposed = recoveredName(j.path);
  // A merge needs both an editor that supports it and a regular file still at the path to serve as
  // the other side.
  const bool mergeable = after.merge && isFile(j.path);
  std::string text = "Файл «" + j.path +
                     "» изменён или удалён другой программой после того, как в нём были сделаны эти изменения. "
                     "Они восстановлены на тот файл, каким он был тогда (его копия хранилась вместе с журналом).\n\n"
                     "Сохраните их в другой файл (предлагается «" +
                     proposed + "»), чтобы не затереть то, что записала другая программа";
  text += mergeable ? ", или объедините с ней: копия станет общим предком, файл на диске — чужими изменениями, "
                      "восстановленные изменения — вашими."
                    : ".";
  std::vector<std::string> choices{"Сохранить как…"};
  if (mergeable) choices.emplace_back("Объединить…");
  choices.emplace_back("Не сейчас");
  const int pick = ui.choose(kCaption, text, Ui::Icon::Warning, choices);
  // The button at index 1 is the merge only when it was added, otherwise it is "Не сейчас"; hence
  // the second test of `mergeable`. saveAs is called unchecked, so the caller has to set it, while
  // merge may be empty.
  if (pick == 0) {
    after.saveAs(proposed);
  } else if (mergeable && pick == 1) {
    after.merge(base);
  }
}

// Both takes consume what they return, so each text is shown once; they are independent, and one
// call may show both.
void tellJournalTrouble(Ui& ui, Journal& journal) {
  if (auto failure = journal.takeFailure()) reportError(ui, *failure);
  if (auto status = journal.takeStatus()) ui.status(*status);
}

void reportUnreadableJournals(Ui& ui, const std::vector<std::pair<std::string, std::string>>& fileAndWhy) {
  // One journal gets the fuller single message, which also sets it aside, so the loop below must
  // not run for it.
  if (fileAndWhy.size() == 1) return reportUnreadableJournal(ui, fileAndWhy[0].first, fileAndWhy[0].second);
  if (fileAndWhy.empty()) return;
  std::string text = "Журналы восстановления не читаются (" + std::to_string(fileAndWhy.size()) + "):";
  constexpr size_t kShown = 10;
  for (size_t k = 0; k < fileAndWhy.size() && k < kShown; ++k)
    text += "\n   «" + fileAndWhy[k].first + "»: " + fileAndWhy[k].second;
  if (fileAndWhy.size() > kShown) text += "\n   …";
  text += "\nОни отложены (переименованы в «….damaged») и больше предлагаться не будут.";
  ui.message(kCaption, text, Ui::Icon::Warning, Ui::Buttons::Ok);
  // Every journal is set aside, including those past the tenth that the message only hints at with
  // "…".
  for (const auto& [file, why] : fileAndWhy) setJournalAside(file);
}

void reportUnreadableJournal(Ui& ui, const std::string& journalFile, const std::string& why) {
  ui.message(kCaption,
             "Журнал восстановления «" + journalFile + "» не читается: " + why +
                 ".\nОн отложен (переименован в «" + journalFile + ".damaged») и больше предлагаться не будет.",
             Ui::Icon::Warning, Ui::Buttons::Ok);
  setJournalAside(journalFile);
}

bool restoreJournal(Ui& ui, const std::string& journalFile, const RecoveredJournal& j, const Restorer& restore,
                    const AfterRestore& after) {
  bool changedOnDisk = false;
  std::string error;
  const auto base = journalBase(j, changedOnDisk, error);
  if (!base) {
    reportUnreadableJournal(ui, journalFile, error);
    return false;
  }
  // The old journal goes only once the restored changes stand in the editor's new one.
  if (!restore(j, *base, changedOnDisk)) {
    // The replay failed, so the journal is renamed rather than deleted: its changes stay on disk
    // but are not offered again at each opening.
    setJournalAside(journalFile);
    return false;
  }
  discardJournal(journalFile);
  // This comes after the journal is gone, working from `j` and `base` in memory; whatever the user
  // picks, the restore counts as done.
  if (changedOnDisk) tellRestoredOntoCopy(ui, j, *base, after);
  return true;
}

bool recoverOnOpen(Ui& ui, const std::string& path, const Restorer& restore, const AfterRestore& after) {
  // The claims live in the temporary vector until the loop is left, so no other process can take a
  // journal while the question is open or the restore runs.
  for (ClaimedJournal& claim : pendingJournals()) {
    const auto head = journalFileOf(claim.file());
    // Only the start of each journal has been read so far, which spares reading in full those of
    // other files. Journals of files never saved have no path to match and are skipped.
    if (!head || head->empty() || !sameFile(*head, path)) continue;
    std::string error;
    const auto j = readJournal(claim.file(), error);
    // A damaged one is told of at start, not here.
    if (!j || j->frames.empty()) continue;
    if (!j->changesAnything()) {
      discardJournal(claim.file());
      continue;
    }
    // Every answer leaves the function, so at most one journal, the oldest that fits, is asked
    // about per opening. False after Later or Discard lets the ordinary open go ahead.
    switch (askRecovery(ui, *j)) {
      case RecoveryChoice::Later: return false;
      case RecoveryChoice::Discard: discardJournal(claim.file()); return false;
      case RecoveryChoice::Restore: return restoreJournal(ui, claim.file(), *j, restore, after);
    }
  }
  return false;
}

}  // namespace quillon
