/*
 * Keeps one lock for the open file and one for a file about to be opened. prepareOpen() puts the
 * new lock in pending_; Opening::done() then calls opened(), which moves it into lock_, while an
 * Opening destroyed without done() drops it and leaves lock_ and readOnly_ alone. save() acts on
 * the readOnly_ and holderPid_ set along that path, and takes over a new lock itself when it
 * writes to another file.
 */
#include "ui/file_guard.h"

#include <sys/stat.h>

#include "archive/file_io.h"
#include "archive/file_stamp.h"
#include "ui/ui.h"

namespace quillon {
namespace {

constexpr const char* kProgram = "quillon";

std::string heldText(const std::string& path, const LockHolder& holder) {
  return "Файл «" + path + "» уже открыт в Quillon" +
         (holder.pid > 0 ? " (процесс " + std::to_string(holder.pid) + ")." : ".");
}

}  // namespace

bool changedOnDisk(const std::string& path, const FileStamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Whole nanoseconds, since this is compared for equality with stamp.modified: 2 s and 5 ns
  // become 2000000005.
  const int64_t modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if (static_cast<uint64_t>(st.st_size) == stamp.size && modified == stamp.modified) return false;
  // Reading the bytes is left for files whose size or time differs, and a stamp that cannot be
  // taken counts as unchanged.
  const auto now = stampFile(path);
  return now && now->hash != stamp.hash;
}

std::optional<FileGuard::Opening> FileGuard::prepareOpen(Ui& ui, const std::string& path) {
  // Clears a preparation that was never finished, so its lock and flags cannot leak into this one.
  dropPending();
  keep_ = lock_.held() && sameFile(lock_.path(), path);
  if (keep_) return Opening(*this);
  LockHolder holder;
  // Only Held leads to the question; with any other outcome the file opens with readOnly() false.
  if (pending_.acquire(path, kProgram, &holder) != FileLock::Outcome::Held) return Opening(*this);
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
  // With keep_ set, pending_ was released and holds nothing, so moving it would lose the lock
  // still needed.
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
  if (ontoOpen && stamp && changedOnDisk(path, *stamp)) {
    const int pick = ui.choose("Quillon", "Файл «" + path + "» изменён другой программой после открытия. Перезаписать?",
                               Ui::Icon::Warning, {"Перезаписать", "Сохранить как…", "Отмена"});
    if (pick == 1) return saveAs();
    if (pick != 0) return false;
  }
  if (ontoOpen) return write();
  // Another file: kept from the editor that may hold it, and held from here on.
  LockHolder holder;
  FileLock lock;
  if (lock.acquire(path, kProgram, &holder) == FileLock::Outcome::Held) {
    const int pick = ui.choose("Quillon", heldText(path, holder) + "\nСохраните изменения в другой файл.",
                               Ui::Icon::Warning, {"Сохранить как…", "Отмена"});
    return pick == 0 && saveAs();
  }
  // lock_ is replaced only after a successful write, so a failed one leaves the guard on the file
  // still open.
  if (!write()) return false;
  lock_ = std::move(lock);
  readOnly_ = false;
  return true;
}

}  // namespace quillon
