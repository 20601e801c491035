#pragma once
// The recovery journal. Every change an editor makes is appended to a file of its own under the state
// folder and flushed to the disk before the change shows as done, so that a crash, a killed session or a
// power cut loses no change. Only what changed is written (the records put in, taken out or swapped, as
// the undo step holds them), never the whole file; the file the changes start from is kept beside the
// journal while it lives. A save, a discard or a close ends the journal and removes both.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/archive/file_stamp.h"
#include "core/document/list_edit.h"
#include "core/ui/history.h"

namespace quillon {

// $XDG_STATE_HOME/quillon/recovery, or ~/.local/state/quillon/recovery.
std::string recoveryFolder();

class Journal {
 public:
  // `type`: the file type's name ("dan", "cod", "pl").
  explicit Journal(std::string type);
  // The file stays: a journal that nobody ended is one to recover.
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // What the editor's state is when the first change comes, for the copy kept beside the journal when
  // the file on disk is not (or no longer) that state.
  void setBaseWriter(std::function<std::string()> writeState);
  // The state of the next changes is the file at `path` as `stamp` says (just opened or saved), or a new
  // file (`path` empty), with the header boxes holding `header`. Ends the journal of the changes before.
  void rebase(std::string path, std::optional<FileStamp> stamp, std::vector<std::string> header);
  // The bytes of the file at `path` as they were read or written, `stamp` taken of them: while the next
  // rebase is to that file and stamp, the copy beside the journal is made of them, written in the
  // background from now on, and the file is not read again for it.
  void keepBase(const std::string& path, const FileStamp& stamp, std::shared_ptr<const std::string> bytes);
  // A change about to be applied: a new step of the history (`fresh`), or the undo (`forward` false) or
  // redo of the step numbered `step`. `content` fills in the change as it is applied in that direction;
  // it is asked only when the journal has to hold it.
  void record(uint64_t step, bool forward, bool fresh, const std::function<void(EncodedEdit&)>& content);
  // The texts of the header boxes (version, name, ...) as they stand; nothing is written when they are
  // as the journal last had them.
  void header(std::vector<std::string> texts);
  // Saved, discarded, or closed with nothing changed: the journal and its copy are removed.
  void end();
  // While held (a replay of many steps), appends are synced once, at release.
  void hold();
  void release();
  // Why the journal could not be written, once after each failure (Russian), for the editor to tell.
  std::optional<std::string> takeFailure();
  // A line for the editor's status line (Russian): the journal is off since its folder went and could
  // not be made again; empty once it is back.
  std::optional<std::string> takeStatus();
  // A new serial number for a step of the history.
  uint64_t nextSerial() { return ++serial_; }
  const std::string& file() const;  // the journal's path; empty until the first change

 private:
  struct State;
  std::unique_ptr<State> s_;
  uint64_t serial_ = 0;
};

// A journal read back: what its changes start from, and the changes whose appends finished.
struct JournalFrame {
  enum class Kind : uint8_t { Step = 'S', Undo = 'U', Redo = 'R', Header = 'H' };
  Kind kind;
  EncodedEdit step;                // Step
  std::vector<std::string> texts;  // Header
};

struct RecoveredJournal {
  std::string file;  // the journal's path
  std::string type;  // the file type's name
  std::string path;  // the file its changes were made to; empty: one never saved
  std::optional<FileStamp> stamp;  // that file as the editor had it
  bool copyIsStamped = false;      // the copy beside the journal is that file, byte for byte
  int64_t started = 0;             // seconds since the epoch
  int64_t lastWritten = 0;         // seconds since the epoch
  std::optional<std::vector<std::string>> header;  // the header boxes the changes start from
  std::vector<JournalFrame> frames;
  bool cut = false;  // the last change was half written (the crash came mid-append): left out
  // The undo history's texts of the changes in effect at the end, oldest first, and how many there are.
  std::vector<std::string> doneSteps() const;
  // Whether its changes end anywhere but where they started: every step undone and the header boxes as
  // they were is the file itself, with nothing to recover.
  bool changesAnything() const;
};

// A journal this process holds, so that no other Quillon recovers it at the same time.
class ClaimedJournal {
 public:
  ClaimedJournal(std::string file, int fd);
  ~ClaimedJournal();
  ClaimedJournal(ClaimedJournal&& other) noexcept;
  ClaimedJournal& operator=(ClaimedJournal&&) = delete;
  const std::string& file() const { return file_; }

 private:
  std::string file_;
  int fd_;
};

// The journals of the recovery folder that no running editor holds, oldest first, each claimed.
std::vector<ClaimedJournal> pendingJournals();
// Claims the journal at `file`, if nobody holds it.
std::optional<ClaimedJournal> claimJournal(const std::string& file);

// The file a journal's changes were made to, read from its start alone; nothing for one that does not
// read, empty for a file never saved.
std::optional<std::string> journalFileOf(const std::string& file);

// Reads a journal; nothing, with `error` (Russian), for one that is damaged or not a journal.
std::optional<RecoveredJournal> readJournal(const std::string& file, std::string& error);

// The bytes the changes start from: the file itself while it is as the journal found it, else the copy
// kept beside the journal (`changedOnDisk` then true). A new file has none: empty bytes, and true.
std::optional<std::string> journalBase(const RecoveredJournal& j, bool& changedOnDisk, std::string& error);

// The journal's changes made again: each step through `step` (which commits it as a new step of the
// history), each undo and redo through the history, each header through `header`. Throws ArchiveError
// for an entry that does not fit.
void replayFrames(const RecoveredJournal& j, History& history, const std::function<void(const EncodedEdit&)>& step,
                  const std::function<void(const std::vector<std::string>&)>& header);

// A change of the whole list from `before` to `after`, as the runs of `after` kept from `before` and
// the records between them (written by `write`): a merge or an update at 200 000 elements journals the
// few it changes. `splicedList` gives `after` again from `before`; it throws ArchiveError for runs that do
// not fit.
void spliceStep(EncodedEdit& js, const std::vector<Element>& before, const std::vector<Element>& after,
                const std::function<std::string(const Element&)>& write);
std::vector<Element> splicedList(const EncodedEdit& js, const std::vector<Element>& before,
                                 const std::function<Element(const std::string&)>& read);

// Removed for good (recovered, or the user said not to).
void discardJournal(const std::string& file);
// Renamed out of the way (".damaged"), so that it is not offered again but stays for a look.
void setJournalAside(const std::string& file);

}  // namespace quillon
