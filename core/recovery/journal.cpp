/*
 * Keeps a record on disk of the changes made in an open editor and reads it back after a crash.
 * rebase() sets the starting point; the first record() or header() after it creates the journal
 * and a copy of the starting bytes, then appends a checked frame for the change. The journal's
 * lock lasts as long as its descriptor, so pendingJournals() can claim those left behind, while
 * end() deletes the journal. Recovery goes through readJournal(), journalBase() and
 * replayFrames(), in that order. The writing and reading functions must agree on the order of
 * fields.
 */
#include "recovery/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/archive.h"
#include "archive/file_io.h"
#include "engine/records.h"

namespace quillon {
namespace {

// readJournal() refuses a file that starts with anything else, so a change of the layout needs a
// new value here, or old journals would be read by the wrong rules.
constexpr std::string_view kMagic = "QUILLON-JOURNAL1";
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kCopySuffix = ".base";
// Beyond any step an editor makes (a merge of the largest database swaps a few hundred megabytes): a
// longer length is damage, and is not allocated.
constexpr uint32_t kMaxFrame = uint32_t(1) << 31;

// The low 32 bits of the hash are stored in the frame, so a change in contentHash makes existing
// journals fail their check.
uint32_t check(std::string_view payload) { return static_cast<uint32_t>(contentHash(payload)); }

std::string systemText(int err) { return std::strerror(err); }

bool makeFolders(const std::string& path) {
  // Starting at 1 keeps the leading slash from giving an empty name. "/a/b" makes "/a", then
  // "/a/b"; a folder that already exists is passed over.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// write() may take fewer bytes than it is given, so the rest is offered again. On false, part of
// the bytes may already be in the file.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The name must end in the journal suffix: "a-Qw12Er.journal" gives "a-Qw12Er.base". The pair is
// found by name alone, so both files have to stay in one folder.
std::string copyPathOf(const std::string& journal) {
  return journal.substr(0, journal.size() - kJournalSuffix.size()) + std::string(kCopySuffix);
}

// readStep() reads these fields back in this order; nothing in the bytes marks which is which.
void writeStep(ArchiveWriter& w, const JournalStep& s) {
  w.writeString(s.text);
  w.writeInt(static_cast<int32_t>(s.op));
  w.writeInt(s.list);
  w.writeInt(static_cast<int32_t>(s.rows.size()));
  for (int32_t r : s.rows) w.writeInt(r);
  w.writeInt(static_cast<int32_t>(s.records.size()));
  for (const auto& r : s.records) w.writeString(r);
  w.writeInt(s.currentBefore);
  w.writeInt(s.currentAfter);
}

int32_t count(ArchiveReader& in) {
  const int32_t n = in.readInt();
  // Each item takes at least 4 bytes, so a count beyond them is damage, refused before any allocation.
  if (n < 0 || static_cast<size_t>(n) > in.remaining() / 4) throw ArchiveError(ArchiveError::Kind::Generic);
  return n;
}

JournalStep readStep(ArchiveReader& in) {
  JournalStep s;
  s.text = in.readString();
  const int32_t op = in.readInt();
  // Whole is taken as the highest operation, so a new one placed after it in the enum would be
  // refused here.
  if (op < 0 || op > static_cast<int32_t>(JournalStep::Op::Whole)) throw ArchiveError(ArchiveError::Kind::Generic);
  s.op = static_cast<JournalStep::Op>(op);
  s.list = in.readInt();
  s.rows.resize(static_cast<size_t>(count(in)));
  for (auto& r : s.rows) r = in.readInt();
  const int32_t n = in.readInt();
  // The bound is one byte for a record, looser than in count(), and still keeps the reservation in
  // proportion to the bytes that are left.
  if (n < 0 || static_cast<size_t>(n) > in.remaining()) throw ArchiveError(ArchiveError::Kind::Generic);
  s.records.reserve(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) s.records.push_back(in.readString());
  s.currentBefore = in.readInt();
  s.currentAfter = in.readInt();
  return s;
}

void writeInt64(ArchiveWriter& w, uint64_t v) {
  w.writeInt(static_cast<int32_t>(v & 0xFFFFFFFFu));
  w.writeInt(static_cast<int32_t>(v >> 32));
}

uint64_t readInt64(ArchiveReader& in) {
  // The cast to unsigned prevents sign extension: 0x1FFFFFFFF is stored as -1 and 1, and a low
  // half left signed would overwrite the high half with ones.
  const auto low = static_cast<uint32_t>(in.readInt());
  const auto high = static_cast<uint32_t>(in.readInt());
  return uint64_t(high) << 32 | low;
}

// A frame: its length, a check of its bytes, its bytes. A frame cut short or failing its check ends the
// journal there.
std::string frame(std::string_view payload) {
  ArchiveWriter w;
  w.writeInt(static_cast<int32_t>(payload.size()));
  w.writeInt(static_cast<int32_t>(check(payload)));
  std::string out = w.take();
  out.append(payload);
  return out;
}

// The name a journal is given: the file's name, for a person looking in the folder, and a unique tail.
std::string journalTemplate(const std::string& folder, const std::string& path) {
  // "/data/a.pl" gives "a.pl-XXXXXX.journal" in the folder, and a file without a path gives
  // "new-XXXXXX.journal".
  std::string name = path.empty() ? std::string("new") : path.substr(path.find_last_of('/') + 1);
  // Keep the name short and free of anything a shell or a person would trip on.
  std::string safe;
  for (char c : name.substr(0, 80)) safe += (static_cast<unsigned char>(c) < 0x20 || c == '/') ? '_' : c;
  // A leading dot would hide the journal in folder listings, and a path that ends in a slash
  // leaves no name at all.
  if (safe.empty() || safe[0] == '.') safe.insert(0, "_");
  return folder + "/" + safe + "-XXXXXX" + std::string(kJournalSuffix);
}

// Copies the file at `path` to `to` and says whether the copy is the file `stamp` describes.
bool copyStamped(const std::string& path, const FileStamp& stamp, const std::string& to) {
  std::string bytes;
  FileError error;
  FileStamp now;
  // Size and hash decide, not the modification time, so a file that was merely touched still
  // matches. The copy is written from the bytes just compared, so a later change of the file
  // cannot get into it.
  if (!readWholeFile(path, bytes, error, &now) || now.size != stamp.size || now.hash != stamp.hash) return false;
  return writeFileAtomic(to, bytes, error);
}

}  // namespace

std::string recoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules ask.
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] ? home : "/tmp") + "/.local/state";
  }
  return base + "/quillon/recovery";
}

// What a journal knows between calls. An fd of 0 or more means that the journal file exists and is
// open; rebase() brings it back to -1.
struct Journal::State {
  std::string type;
  std::function<std::string()> writeState;
  std::string path;  // of the base
  std::optional<FileStamp> stamp;
  std::vector<std::string> header;  // the header boxes as the journal last had them
  std::string file;  // the journal; empty: not begun
  int fd = -1;
  bool failedNow = false;  // this journal could not be written; nothing more is tried until a rebase
  std::optional<std::string> failure;
  int held = 0;
  bool unsynced = false;
  // The history a replay of the journal builds, step by step: which step of the editor's history each
  // is, and in which direction it was applied. An undo or redo the replay can do as an undo or redo is
  // journalled as one; any other (a step from before the journal began) as the change it makes.
  struct Mirror {
    uint64_t step;
    bool forward;
  };
  std::vector<Mirror> steps;
  size_t done = 0;

  // The message is set at the first failure after a rebase. takeFailure() clears the message but
  // not failedNow, so the user is not told again at each later change.
  void fail(const std::string& why) {
    if (!failedNow) failure = "Не удалось записать журнал восстановления (" + why +
                              "). Изменения этого файла не будут восстановлены после сбоя; сохраните их.";
    failedNow = true;
  }

  // Creates the journal on first use, so an editor without changes leaves no files. The journal
  // file comes first because its unique name also names the copy, and the head is written after
  // the copy, so a complete head is not there before the bytes to replay onto.
  bool begin() {
    if (fd >= 0) return true;
    if (failedNow) return false;
    const std::string folder = recoveryFolder();
    if (!makeFolders(folder)) {
      fail(folder + ": " + systemText(errno));
      return false;
    }
    std::string name = journalTemplate(folder, path);
    // mkostemps replaces the six X characters inside the string itself, and needs the suffix
    // length to find them.
    const int f = ::mkostemps(name.data(), static_cast<int>(kJournalSuffix.size()), O_CLOEXEC);
    if (f < 0) {
      fail(folder + ": " + systemText(errno));
      return false;
    }
    // Held for as long as this editor lives: a journal nobody holds is one whose editor is gone.
    ::flock(f, LOCK_EX | LOCK_NB);
    fd = f;
    file = name;
    // The state the changes start from, beside the journal: the file itself, or else the editor's state.
    bool stamped = !path.empty() && stamp && copyStamped(path, *stamp, copyPathOf(file));
    if (!stamped) {
      FileError error;
      std::string bytes;
      // The writer belongs to the editor and may throw; that becomes a failure message here
      // instead of interrupting the user's change.
      try {
        bytes = writeState ? writeState() : std::string();
      } catch (const std::exception&) {
        fail("состояние файла не записывается");
        return false;
      }
      if (!writeFileAtomic(copyPathOf(file), bytes, error)) {
        fail(copyPathOf(file) + ": " + englishReason(error));
        return false;
      }
    }
    ArchiveWriter w;
    w.writeString(type);
    w.writeString(path);
    w.writeInt(stamp ? 1 : 0);
    // Without a stamp zeros are written, so the fields after it keep their places; the flag before
    // them tells the reader to ignore them.
    const FileStamp st = stamp.value_or(FileStamp{});
    writeInt64(w, st.size);
    writeInt64(w, static_cast<uint64_t>(st.modified));
    writeInt64(w, st.hash);
    w.writeInt(stamped ? 1 : 0);
    writeInt64(w, static_cast<uint64_t>(std::time(nullptr)));
    std::string head(kMagic);
    head += frame(w.bytes());
    // The first fsync covers the file's size and contents; later appends make do with fdatasync.
    if (!writeAll(fd, head) || ::fsync(fd) != 0) {
      fail(file + ": " + systemText(errno));
      return false;
    }
    // The journal's name in its folder must outlive a crash too.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened for syncing is not counted as a failure, since the journal
    // itself is already written.
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
    return true;
  }

  // The payload is a kind letter followed by the body, and the letters must equal the values of
  // JournalFrame::Kind, because readJournal() casts them straight to it. While a hold is on, the
  // sync is left to release().
  void append(char kind, std::string_view body) {
    if (!begin()) return;
    std::string payload(1, kind);
    payload.append(body);
    if (!writeAll(fd, frame(payload))) {
      fail(file + ": " + systemText(errno));
      return;
    }
    if (held > 0) {
      unsynced = true;
    } else if (::fdatasync(fd) != 0) {
      fail(file + ": " + systemText(errno));
    }
  }

  // The journal goes before its copy: a crash between the two leaves a lone copy, which
  // pendingJournals() passes over, and not a journal without its base. The descriptor is closed
  // last, so the lock holds until both names are gone.
  void close() {
    if (fd < 0) return;
    ::unlink(file.c_str());
    ::unlink(copyPathOf(file).c_str());
    ::close(fd);
    fd = -1;
    file.clear();
  }
};

Journal::Journal(std::string type) : s_(std::make_unique<State>()) { s_->type = std::move(type); }

// Closes without deleting, which drops the lock and leaves the journal to be offered for recovery.
// An editor that ends normally has to call end() first.
Journal::~Journal() {
  if (s_->fd >= 0) ::close(s_->fd);
}

void Journal::setBaseWriter(std::function<std::string()> writeState) { s_->writeState = std::move(writeState); }

// Deletes the current journal and sets the starting point for the next, which is not created until
// something is appended. The parameters are taken by value, so end() can pass the journal's own
// fields while they are being replaced.
void Journal::rebase(std::string path, std::optional<FileStamp> stamp, std::vector<std::string> header) {
  s_->close();
  s_->path = std::move(path);
  s_->stamp = stamp;
  s_->header = std::move(header);
  s_->failedNow = false;
  s_->steps.clear();
  s_->done = 0;
}

// Picks the shortest frame that brings a replay to the same state. Doing step 7 writes S, undoing
// it writes U, and doing it again writes R. Undoing step 3 from before the journal began finds no
// match, so the reverse change is written as S; redoing step 3 then undoes that entry and writes
// U.
void Journal::record(uint64_t step, bool forward, bool fresh, const std::function<void(JournalStep&)>& content) {
  State& s = *s_;
  if (!fresh && s.done > 0 && s.steps[s.done - 1].step == step && s.steps[s.done - 1].forward != forward) {
    --s.done;
    s.append('U', {});
    return;
  }
  // The entry just past `done` is what a redo in the replayed history would apply, so both the
  // step and its direction must match.
  if (!fresh && s.done < s.steps.size() && s.steps[s.done].step == step && s.steps[s.done].forward == forward) {
    ++s.done;
    s.append('R', {});
    return;
  }
  JournalStep js;
  // The content is asked for here and not earlier, because undo and redo frames carry no data and
  // a step's records can be large.
  content(js);
  ArchiveWriter w;
  writeStep(w, js);
  // A new step drops the undone ones, as it does in the replayed history; keeping them would make
  // a later R frame stand for the wrong step.
  s.steps.resize(s.done);
  s.steps.push_back({step, forward});
  ++s.done;
  s.append('S', w.bytes());
}

void Journal::header(std::vector<std::string> texts) {
  // Unchanged texts write nothing and do not create a journal, so this can be called often.
  // Otherwise the whole list is written, not just the text that changed.
  if (texts == s_->header) return;
  ArchiveWriter w;
  w.writeInt(static_cast<int32_t>(texts.size()));
  for (const auto& t : texts) w.writeString(t);
  s_->append('H', w.bytes());
  s_->header = std::move(texts);
}

// Removes the journal and its copy but keeps path, stamp and header, so a later change starts a
// new journal from the same point.
void Journal::end() { rebase(s_->path, s_->stamp, s_->header); }

// Holds nest: several appends between hold() and the last release() share one sync, at the price
// that a crash in between may lose them all.
void Journal::hold() { ++s_->held; }

void Journal::release() {
  // A release without a hold does nothing, and so does the last one when nothing was appended.
  if (s_->held > 0 && --s_->held == 0 && s_->unsynced && s_->fd >= 0) {
    s_->unsynced = false;
    if (::fdatasync(s_->fd) != 0) s_->fail(s_->file + ": " + systemText(errno));
  }
}

std::optional<std::string> Journal::takeFailure() { return std::exchange(s_->failure, std::nullopt); }

const std::string& Journal::file() const { return s_->file; }

// Follows the frames without applying them. For steps A and B, an undo, then step C, the list is
// cut to A before C is added, giving A, C.
std::vector<std::string> RecoveredJournal::doneSteps() const {
  std::vector<std::string> texts;
  size_t done = 0;
  for (const auto& f : frames) {
    switch (f.kind) {
      case JournalFrame::Kind::Step:
        texts.resize(done);
        texts.push_back(f.step.text);
        ++done;
        break;
      case JournalFrame::Kind::Undo:
        if (done > 0) --done;
        break;
      case JournalFrame::Kind::Redo:
        if (done < texts.size()) ++done;
        break;
      case JournalFrame::Kind::Header: break;
    }
  }
  // Steps still undone at the end of the journal are left out.
  texts.resize(done);
  return texts;
}

ClaimedJournal::ClaimedJournal(std::string file, int fd) : file_(std::move(file)), fd_(fd) {}
ClaimedJournal::~ClaimedJournal() {
  if (fd_ >= 0) ::close(fd_);
}
// The source gives up its descriptor; otherwise its destructor would close it and release the lock
// the new object relies on.
ClaimedJournal::ClaimedJournal(ClaimedJournal&& other) noexcept
    : file_(std::move(other.file_)), fd_(std::exchange(other.fd_, -1)) {}

std::optional<ClaimedJournal> claimJournal(const std::string& file) {
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a pipe,
  // which the regular-file test then turns away.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The lock is tried without waiting. It belongs to this opening of the file, so a journal held
  // by a live editor is refused even inside the same process.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return ClaimedJournal(file, fd);
}

// Gives the journals that no editor holds, oldest first by last write and then by path. The result
// keeps them locked, so another running copy of the program cannot offer the same ones. A folder
// that does not exist gives an empty list.
std::vector<ClaimedJournal> pendingJournals() {
  const std::string folder = recoveryFolder();
  std::vector<std::pair<int64_t, std::string>> found;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      // The suffix test also leaves out the copies and the files renamed by setJournalAside().
      if (name.size() <= kJournalSuffix.size() ||
          name.compare(name.size() - kJournalSuffix.size(), kJournalSuffix.size(), kJournalSuffix) != 0)
        continue;
      const std::string file = folder + "/" + name;
      struct stat st {};
      if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        found.emplace_back(static_cast<int64_t>(st.st_mtim.tv_sec), file);
    }
    ::closedir(d);
  }
  std::sort(found.begin(), found.end());
  std::vector<ClaimedJournal> out;
  for (auto& [when, file] : found)
    if (auto c = claimJournal(file)) out.push_back(std::move(*c));
  return out;
}

// Reads the path from the head without going through the changes. An empty string means the editor
// had no file yet; nullopt means that the head could not be read.
std::optional<std::string> journalFileOf(const std::string& file) {
  std::string bytes;
  bool whole = false;
  // The first frame names the file; a path is far shorter than this.
  if (!readFileStart(file, 64 * 1024, bytes, whole) || !std::string_view(bytes).starts_with(kMagic) ||
      bytes.size() < kMagic.size() + 8)
    return std::nullopt;
  try {
    ArchiveReader head(std::string_view(bytes).substr(kMagic.size(), 8));
    const auto length = static_cast<uint32_t>(head.readInt());
    // The 8 bytes are the frame's length and check. A head longer than what was read is given up,
    // not read in part.
    if (length > bytes.size() - kMagic.size() - 8) return std::nullopt;
    ArchiveReader in(std::string_view(bytes).substr(kMagic.size() + 8, length));
    in.readString();  // the type
    return in.readString();
  } catch (const ArchiveError&) {
    return std::nullopt;
  }
}

// Returns the frames up to where the journal ends or is cut short. A cut tail is normal after a
// crash and sets `cut`; damage elsewhere refuses the whole journal, since later changes depend on
// earlier ones.
std::optional<RecoveredJournal> readJournal(const std::string& file, std::string& error) {
  std::string bytes;
  FileError fe;
  if (!readWholeFile(file, bytes, fe)) {
    error = englishReason(fe);
    return std::nullopt;
  }
  if (bytes.size() < kMagic.size() || std::string_view(bytes).substr(0, kMagic.size()) != kMagic) {
    error = "это не журнал восстановления Quillon";
    return std::nullopt;
  }
  RecoveredJournal j;
  j.file = file;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) j.lastWritten = static_cast<int64_t>(st.st_mtim.tv_sec);
  size_t at = kMagic.size();
  bool first = true;
  try {
    while (at < bytes.size()) {
      if (bytes.size() - at < 8) {
        j.cut = true;
        break;
      }
      ArchiveReader head(std::string_view(bytes).substr(at, 8));
      const auto length = static_cast<uint32_t>(head.readInt());
      const auto sum = static_cast<uint32_t>(head.readInt());
      // The test above guarantees at least 8 bytes here, so the subtraction cannot wrap around.
      // With 20 bytes left, a length of 12 fits and 13 is a cut.
      if (length > kMaxFrame || length > bytes.size() - at - 8) {
        j.cut = true;
        break;
      }
      const std::string_view payload = std::string_view(bytes).substr(at + 8, length);
      if (check(payload) != sum) {
        // Only the last append can be half done by a crash; a bad frame with more after it is damage.
        if (at + 8 + length != bytes.size()) throw ArchiveError(ArchiveError::Kind::Generic);
        j.cut = true;
        break;
      }
      at += 8 + length;
      ArchiveReader in(payload);
      // The first frame describes the file and has no kind letter, so it must be handled before
      // the payload is read as a change.
      if (first) {
        first = false;
        j.type = in.readString();
        j.path = in.readString();
        const bool stamped = in.readInt() != 0;
        // The stamp is read even when its flag is off, to get to the fields behind it.
        FileStamp s;
        s.size = readInt64(in);
        s.modified = static_cast<int64_t>(readInt64(in));
        s.hash = readInt64(in);
        if (stamped) j.stamp = s;
        j.copyIsStamped = in.readInt() != 0;
        j.started = static_cast<int64_t>(readInt64(in));
        continue;
      }
      if (payload.empty()) throw ArchiveError(ArchiveError::Kind::Generic);
      JournalFrame f{static_cast<JournalFrame::Kind>(payload[0]), {}, {}};
      ArchiveReader body(payload.substr(1));
      switch (f.kind) {
        case JournalFrame::Kind::Step: f.step = readStep(body); break;
        case JournalFrame::Kind::Header: {
          const int32_t n = count(body);
          for (int32_t k = 0; k < n; ++k) f.texts.push_back(body.readString());
          break;
        }
        case JournalFrame::Kind::Undo:
        case JournalFrame::Kind::Redo: break;
        default: throw ArchiveError(ArchiveError::Kind::Generic);
      }
      j.frames.push_back(std::move(f));
    }
  } catch (const ArchiveError&) {
    // A frame whose check holds but whose contents do not read was not written by us.
    error = "журнал повреждён";
    return std::nullopt;
  }
  if (first) {
    // Not even the description of the file whole: the crash came before the first change was written.
    error = "журнал пуст: изменений в нём нет";
    return std::nullopt;
  }
  return j;
}

// Prefers the file itself when its size and hash still match the stamp, and otherwise takes the
// copy beside the journal. The changes hold row numbers, so they make sense only on the bytes they
// started from.
std::optional<std::string> journalBase(const RecoveredJournal& j, bool& changedOnDisk, std::string& error) {
  changedOnDisk = false;
  std::string bytes;
  FileError fe;
  FileStamp now;
  if (!j.path.empty() && j.stamp && readWholeFile(j.path, bytes, fe, &now) && now.size == j.stamp->size &&
      now.hash == j.stamp->hash)
    return bytes;
  // Also true when the file is gone, cannot be read or had no stamp; a journal without a path
  // leaves it false.
  changedOnDisk = !j.path.empty();
  if (!readWholeFile(copyPathOf(j.file), bytes, fe)) {
    error = "копия исходного файла рядом с журналом не читается: " + englishReason(fe);
    return std::nullopt;
  }
  return bytes;
}

// `step` has to put exactly one step into `history` for each call, because the undo and redo
// frames act on whatever is on top there.
void replayFrames(const RecoveredJournal& j, History& history, const std::function<void(const JournalStep&)>& step,
                  const std::function<void(const std::vector<std::string>&)>& header) {
  for (const JournalFrame& f : j.frames) {
    switch (f.kind) {
      case JournalFrame::Kind::Step: step(f.step); break;
      case JournalFrame::Kind::Undo: history.undo(); break;
      case JournalFrame::Kind::Redo: history.redo(); break;
      case JournalFrame::Kind::Header: header(f.texts); break;
    }
  }
}

// Describes the change in the direction it was applied: an insert taken back becomes a remove, and
// a remove taken back an insert. A replace stays a replace, so c.item must already hold the value
// that direction leads to. The text, list and current rows are left to the caller.
void fillStep(JournalStep& js, const ItemChange<Element>& c, bool forward, const RecordCodec& codec) {
  using Op = ItemChange<Element>::Op;
  js.rows = {static_cast<int32_t>(c.at)};
  js.op = c.op == Op::Replace                    ? JournalStep::Op::Replace
          : (c.op == Op::Insert) == forward ? JournalStep::Op::Insert
                                            : JournalStep::Op::Remove;
  if (js.op != JournalStep::Op::Remove) {
    ArchiveWriter w;
    codec.write(w, c.item);
    js.records = {w.take()};
  }
}

// The reverse of fillStep(), for a list that now has `size` items. With 3 items, row 3 is accepted
// for an insert, which appends, and refused for a replace or remove. Whole steps are refused, as
// they do not describe one item.
ItemChange<Element> itemChangeOf(const JournalStep& js, const RecordCodec& codec, size_t size) {
  using Op = ItemChange<Element>::Op;
  const bool remove = js.op == JournalStep::Op::Remove;
  if (js.rows.size() != 1 || js.records.size() != (remove ? 0u : 1u) || js.op == JournalStep::Op::Whole ||
      js.rows[0] < 0 || static_cast<size_t>(js.rows[0]) > size ||
      (js.op != JournalStep::Op::Insert && static_cast<size_t>(js.rows[0]) == size))
    throw ArchiveError(ArchiveError::Kind::Generic);
  ItemChange<Element> c{remove ? Op::Remove : js.op == JournalStep::Op::Insert ? Op::Insert : Op::Replace,
                        static_cast<size_t>(js.rows[0]), {}};
  if (!remove) {
    ArchiveReader in(js.records[0]);
    c.item = codec.read(in, false);
  }
  return c;
}

// Failures are ignored, so a copy that is already gone does no harm.
void discardJournal(const std::string& file) {
  ::unlink(copyPathOf(file).c_str());
  ::unlink(file.c_str());
}

// The added ending hides the pair from pendingJournals() while keeping both files on disk. The
// copy's name is worked out from the old journal name, which still has the suffix copyPathOf()
// cuts off.
void setJournalAside(const std::string& file) {
  ::rename(file.c_str(), (file + ".damaged").c_str());
  ::rename(copyPathOf(file).c_str(), (copyPathOf(file) + ".damaged").c_str());
}

}  // namespace quillon
