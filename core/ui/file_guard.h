#pragma once
// What keeps an editor's open file safe from other writers: its lock (one editor per file), the
// read-only state when another editor holds it, and the question before a save over somebody else's
// changes.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/archive/file_lock.h"

namespace quillon {

struct FileStamp;
class Ui;

// The file at `path` is no longer what `stamp` says: its size or its bytes' hash, read also when size and
// time agree (a rewrite may put the time back), and never the time alone (a touch is no change). A file
// that is gone, or cannot be read, is no change.
bool changedOnDisk(const std::string& path, const FileStamp& stamp);

class FileGuard {
 public:
  // An open under way: unless `done`, its lock is dropped when it ends.
  class Opening {
   public:
    explicit Opening(FileGuard& guard) : guard_(&guard) {}
    Opening(Opening&& other) noexcept : guard_(std::exchange(other.guard_, nullptr)) {}
    Opening& operator=(Opening&&) = delete;
    ~Opening() {
      if (guard_) guard_->dropPending();
    }
    // The open went through: the lock prepared is the open file's now, and the one before is dropped.
    void done() { std::exchange(guard_, nullptr)->opened(); }

   private:
    FileGuard* guard_;
  };
  // Once `path` is known to be a file the editor can open: its lock taken, or, when another editor holds
  // it, the user asked whether to open it read-only, and when it cannot be locked, whether to open it
  // unlocked. Nothing: not to be opened. The editor's own file opened again keeps its lock.
  std::optional<Opening> prepareOpen(Ui& ui, const std::string& path);
  // No file is open any more.
  void release();
  // The open file is another editor's: the editor works, but does not save onto it.
  bool readOnly() const { return readOnly_; }

  // A save onto `path` by `write`, the editor having `openPath` open as `stamp` says. Onto the open
  // file: refused when read-only, and asked about when another program changed it since, each offering
  // "Сохранить как…" (`saveAs`). Onto another file: its lock taken first, the save refused when another
  // editor holds it, and asked about when it cannot be locked; once written, that lock is the open file's.
  bool save(Ui& ui, const std::string& path, const std::string& openPath, const std::optional<FileStamp>& stamp,
            const std::function<bool()>& write, const std::function<bool()>& saveAs);
  // A file written by `write` that does not become the open one (an export): held for the write, refused
  // when another editor holds it, asked about when it cannot be locked. The open file is the editor's own.
  bool writeOther(Ui& ui, const std::string& path, const std::function<bool()>& write);

 private:
  void opened();
  void dropPending();

  FileLock lock_, pending_;
  bool readOnly_ = false, pendingReadOnly_ = false;
  bool keep_ = false;  // the file prepared is the one open, whose lock stays
  long holderPid_ = 0;  // of the editor that holds a file open here read-only
};

}  // namespace quillon
