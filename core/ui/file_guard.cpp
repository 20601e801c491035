/*
 * Guards the editor's file with a lock while it is open. prepareOpen takes the new file's lock
 * into pending_ and returns an Opening; its done moves that lock into lock_ through opened, while
 * an Opening destroyed without done clears the pending state, so an abandoned open leaves the
 * current file's lock alone. An Opening points back to its guard, so the guard must outlive it.
 * save and writeOther do the writing through callbacks that return success, and try for a separate
 * lock when the target is not the editor's own file.
 */
#include "core/ui/file_guard.h"

#include "core/archive/file_io.h"
#include "core/archive/file_stamp.h"
#include "core/ui/file_messages.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

constexpr const char* kProgram = "quillon";

// The process number is added only when it is positive; 0 leaves it out.
std::string heldText(const std::string& path, const LockHolder& holder) {
  return "Файл «" + path + "» уже открыт в Quillon" +
         (holder.pid > 0 ? " (процесс " + std::to_string(holder.pid) + ")." : ".");
}

// A file whose lock cannot be had, and what going on without it means.
std::string unlockedText(const std::string& path, const FileError& failure) {
  return "Файл «" + path + "» нельзя заблокировать (файл блокировки «" + lockPathFor(path) + "»). " +
         russianReason(failure) +
         "\nБез блокировки другой Quillon или quillon-cli не узнает, что файл занят здесь, и может записать его "
         "в то же время.";
}

}  // namespace

bool changedOnDisk(const std::string& path, const FileStamp& stamp) {
  // Read through even when size and time agree: a program can put the time back after its rewrite.
  const auto now = stampFile(path);
  return now && (now->size != stamp.size || now->hash != stamp.hash);
}

std::optional<FileGuard::Opening> FileGuard::prepareOpen(Ui& ui, const std::string& path) {
  dropPending();
  // The editor's own lock already covers this path; keep_ tells opened to leave lock_ and
  // readOnly_ as they are.
  keep_ = lock_.held() && sameFile(lock_.path(), path);
  if (keep_) return Opening(*this);
  LockHolder holder;
  FileError failure;
  const auto outcome = pending_.acquire(path, kProgram, &holder, &failure);
  if (outcome == FileLock::Outcome::Failed) {
    const int pick = ui.choose("Quillon",
                               unlockedText(path, failure) +
                                   " Чужие изменения будут замечены только при сохранении.\nОткрыть его без блокировки?",
                               Ui::Icon::Warning, {"Открыть без блокировки", "Не открывать"});
    // Any answer but the first button, index 0, means no. After a yes pendingReadOnly_ stays
    // false, so the file opens for writing.
    if (pick != 0) return std::nullopt;
    return Opening(*this);
  }
  // Taken and Unneeded go on without a question; past this line another editor holds the file.
  if (outcome != FileLock::Outcome::Held) return Opening(*this);
  const int pick = ui.choose("Quillon", heldText(path, holder) + "\nОткрыть его только для чтения?",
                             Ui::Icon::Warning, {"Только для чтения", "Не открывать"});
  if (pick != 0) return std::nullopt;
  pendingReadOnly_ = true;
  holderPid_ = holder.pid;
  return Opening(*this);
}

void FileGuard::dropPending() {
  pending_.release();
  pendingReadOnly_ = keep_ = false;
}

void FileGuard::opened() {
  // The lock and the read-only flag change together, so that both describe the same file.
  if (!keep_) {
    lock_ = std::move(pending_);
    readOnly_ = pendingReadOnly_;
  }
  pendingReadOnly_ = keep_ = false;
}

void FileGuard::release() {
  lock_.release();
  pending_.release();
  readOnly_ = pendingReadOnly_ = keep_ = false;
}

bool FileGuard::save(Ui& ui, const std::string& path, const std::string& openPath,
                     const std::optional<FileStamp>& stamp, const std::function<bool()>& write,
                     const std::function<bool()>& saveAs) {
  // An empty openPath means no file is open yet, so the target is treated as another file below.
  const bool ontoOpen = !openPath.empty() && sameFile(path, openPath);
  if (ontoOpen && readOnly_) {
    LockHolder holder;
    holder.pid = holderPid_;
    const int pick =
        ui.choose("Quillon",
                  heldText(path, holder) +
                      "\nЗдесь он открыт только для чтения, и сохранить изменения в него нельзя. "
                      "Сохраните их в другой файл.",
                  Ui::Icon::Warning, {"Сохранить как…", "Отмена"});
    return pick == 0 && saveAs();
  }
  // Without a stamp there is nothing to compare, and the save goes on unasked.
  if (ontoOpen && stamp && changedOnDisk(path, *stamp)) {
    const int pick = ui.choose("Quillon", "Файл «" + path + "» изменён другой программой после открытия. Перезаписать?",
                               Ui::Icon::Warning, {"Сохранить как…", "Перезаписать", "Отмена"});
    // Enter keeps the other program's change: overwriting it takes a deliberate choice.
    if (pick == 0) return saveAs();
    // Only answer 1 falls through to the write below.
    if (pick != 1) return false;
  }
  if (ontoOpen) return write();
  // Another file: kept from the editor that may hold it, and held from here on.
  LockHolder holder;
  FileError failure;
  // Kept local until the write succeeds, so a refused or failed save leaves lock_ and readOnly_
  // describing the file still open.
  FileLock lock;
  const auto outcome = lock.acquire(path, kProgram, &holder, &failure);
  if (outcome == FileLock::Outcome::Held) {
    const int pick = ui.choose("Quillon", heldText(path, holder) + "\nСохраните изменения в другой файл.",
                               Ui::Icon::Warning, {"Сохранить как…", "Отмена"});
    return pick == 0 && saveAs();
  }
  // The question is put only after Failed; Taken and Unneeded skip it and go straight to the
  // write.
  if (outcome == FileLock::Outcome::Failed &&
      ui.choose("Quillon", unlockedText(path, failure) + "\nСохранить его без блокировки?", Ui::Icon::Warning,
                {"Сохранить без блокировки", "Отмена"}) != 0)
    return false;
  if (!write()) return false;
  lock_ = std::move(lock);
  // Saving a read-only file under another name ends the read-only state, since the guard now
  // stands for the new file.
  readOnly_ = false;
  return true;
}

bool FileGuard::writeOther(Ui& ui, const std::string& path, const std::function<bool()>& write) {
  // lock_ already covers this file, so no second lock is asked for.
  if (lock_.held() && sameFile(lock_.path(), path)) return write();
  LockHolder holder;
  FileError failure;
  FileLock lock;
  switch (lock.acquire(path, kProgram, &holder, &failure)) {
    case FileLock::Outcome::Held:
      ui.message("Quillon", heldText(path, holder) + "\nЗапишите в другой файл.", Ui::Icon::Warning, Ui::Buttons::Ok);
      return false;
    case FileLock::Outcome::Failed:
      if (ui.choose("Quillon", unlockedText(path, failure) + "\nЗаписать его без блокировки?", Ui::Icon::Warning,
                    {"Записать без блокировки", "Отмена"}) != 0)
        return false;
      break;
    case FileLock::Outcome::Taken:
    case FileLock::Outcome::Unneeded:
      break;
  }
  // The local lock lives until the return, after the write has finished, and lock_ is not touched.
  return write();
}

}  // namespace quillon
