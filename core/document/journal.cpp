#include "core/document/journal.h"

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

#include "core/archive/archive.h"
#include "core/archive/file_io.h"
#include "core/document/base_copy.h"
#include "core/engine/records.h"

namespace quillon {
namespace {

constexpr std::string_view kMagic = "QUILLON-JOURNAL1";
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kCopySuffix = ".base";
// Beyond any step an editor makes (a merge of the largest database swaps a few hundred megabytes): a
// longer length is damage, and is not allocated.
constexpr uint32_t kMaxFrame = uint32_t(1) << 31;

uint32_t check(std::string_view payload) { return static_cast<uint32_t>(contentHash(payload)); }

std::string systemText(int err) { return std::strerror(err); }

std::string copyPathOf(const std::string& journal) {
  return journal.substr(0, journal.size() - kJournalSuffix.size()) + std::string(kCopySuffix);
}

void writeStep(ArchiveWriter& w, const EncodedEdit& s) {
  w.writeString(s.text);
  w.writeInt(static_cast<int32_t>(s.op));
  w.writeInt(s.list);
  w.writeInt(static_cast<int32_t>(s.rows.size()));
  for (int32_t r : s.rows) w.writeInt(r);
  w.writeInt(static_cast<int32_t>(s.items.size()));
  for (const auto& r : s.items) w.writeString(r);
  w.writeInt(s.currentBefore);
  w.writeInt(s.currentAfter);
}

int32_t count(ArchiveReader& in) {
  const int32_t n = in.readInt();
  // Each item takes at least 4 bytes, so a count beyond them is damage, refused before any allocation.
  if (n < 0 || static_cast<size_t>(n) > in.remaining() / 4) throw ArchiveError(ArchiveError::Kind::Generic);
  return n;
}

// The same for texts, of which an empty one takes a byte.
int32_t textCount(ArchiveReader& in) {
  const int32_t n = in.readInt();
  if (n < 0 || static_cast<size_t>(n) > in.remaining()) throw ArchiveError(ArchiveError::Kind::Generic);
  return n;
}

EncodedEdit readStep(ArchiveReader& in) {
  EncodedEdit s;
  s.text = in.readString();
  const int32_t op = in.readInt();
  if (op < 0 || op > static_cast<int32_t>(EncodedEdit::Op::Splice)) throw ArchiveError(ArchiveError::Kind::Generic);
  s.op = static_cast<EncodedEdit::Op>(op);
  s.list = in.readInt();
  s.rows.resize(static_cast<size_t>(count(in)));
  for (auto& r : s.rows) r = in.readInt();
  const int32_t n = in.readInt();
  if (n < 0 || static_cast<size_t>(n) > in.remaining()) throw ArchiveError(ArchiveError::Kind::Generic);
  s.items.reserve(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) s.items.push_back(in.readString());
  s.currentBefore = in.readInt();
  s.currentAfter = in.readInt();
  return s;
}

void writeInt64(ArchiveWriter& w, uint64_t v) {
  w.writeInt(static_cast<int32_t>(v & 0xFFFFFFFFu));
  w.writeInt(static_cast<int32_t>(v >> 32));
}

uint64_t readInt64(ArchiveReader& in) {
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
  std::string name = path.empty() ? std::string("new") : path.substr(path.find_last_of('/') + 1);
  // Keep the name short and free of anything a shell or a person would trip on.
  std::string safe;
  for (char c : name.substr(0, 80)) safe += (static_cast<unsigned char>(c) < 0x20 || c == '/') ? '_' : c;
  if (safe.empty() || safe[0] == '.') safe.insert(0, "_");
  return folder + "/" + safe + "-XXXXXX" + std::string(kJournalSuffix);
}

// The whole of the file open at `from` (from its start, whatever its offset) appended to `to`.
bool copyWhole(int from, int to) {
  std::string buffer(1 << 20, '\0');
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(to, std::string_view(buffer.data(), static_cast<size_t>(n)))) return false;
    at += n;
  }
}

void syncFolder(const std::string& folder) {
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

bool isFileAt(int fd, const std::string& path) {
  struct stat open {}, named {};
  return fd >= 0 && ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Copies the file at `path` to `to` and says whether the copy is the file `stamp` describes.
bool copyStamped(const std::string& path, const FileStamp& stamp, const std::string& to) {
  std::string bytes;
  FileError error;
  FileStamp now;
  if (!readWholeFile(path, bytes, error, &now) || now.size != stamp.size || now.hash != stamp.hash) return false;
  return writeFileAtomic(to, bytes, error);
}

}  // namespace

std::string recoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] ? home : "/tmp") + "/.local/state";
  }
  return base + "/quillon/recovery";
}

struct Journal::State {
  std::string type;
  std::function<std::string()> writeState;
  std::string path;  // of the base
  std::optional<FileStamp> stamp;
  std::unique_ptr<BaseCopy> prepared;  // the bytes of a file read or saved, for the copy
  std::vector<std::string> header;  // the header boxes as the journal last had them
  std::string file;  // the journal; empty: not begun
  int fd = -1;
  int copyFd = -1;  // the copy beside it, held open so that it can be made again
  // The journal's folder or file went while the editor runs (a clean-up, a user): the appends go on in
  // the file still open, and each tries to put it back.
  bool orphaned = false;
  std::optional<std::string> status;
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

  void fail(const std::string& why) {
    if (!failedNow) failure = "Не удалось записать журнал восстановления (" + why +
                              "). Изменения этого файла не будут восстановлены после сбоя; сохраните их.";
    failedNow = true;
  }

  bool begin() {
    if (fd >= 0) return true;
    if (failedNow) return false;
    const std::string folder = recoveryFolder();
    if (!makeFolders(folder)) {
      fail(folder + ": " + systemText(errno));
      return false;
    }
    std::string name = journalTemplate(folder, path);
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
    int prepared = -1;
    if (this->prepared && this->prepared->of(path, stamp))
      prepared = this->prepared->place(copyPathOf(file));
    this->prepared.reset();
    bool stamped = prepared >= 0 || (!path.empty() && stamp && copyStamped(path, *stamp, copyPathOf(file)));
    if (!stamped) {
      FileError error;
      std::string bytes;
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
    const FileStamp st = stamp.value_or(FileStamp{});
    writeInt64(w, st.size);
    writeInt64(w, static_cast<uint64_t>(st.modified));
    writeInt64(w, st.hash);
    w.writeInt(stamped ? 1 : 0);
    writeInt64(w, static_cast<uint64_t>(std::time(nullptr)));
    w.writeInt(static_cast<int32_t>(header.size()));
    for (const auto& t : header) w.writeString(t);
    std::string head(kMagic);
    head += frame(w.bytes());
    if (!writeAll(fd, head) || ::fsync(fd) != 0) {
      fail(file + ": " + systemText(errno));
      if (prepared >= 0) ::close(prepared);
      return false;
    }
    copyFd = prepared >= 0 ? prepared : ::open(copyPathOf(file).c_str(), O_RDONLY | O_CLOEXEC);
    // The journal's name in its folder must outlive a crash too.
    syncFolder(folder);
    return true;
  }

  // The journal and its copy made again from the files this editor holds open, under a new name.
  bool remake() {
    const std::string folder = recoveryFolder();
    std::string name = journalTemplate(folder, path);
    std::string why;
    int f = -1, c = -1;
    if (copyFd < 0) {
      why = copyPathOf(file) + ": " + systemText(EBADF);
    } else if (!makeFolders(folder)) {
      why = folder + ": " + systemText(errno);
    } else if ((f = ::mkostemps(name.data(), static_cast<int>(kJournalSuffix.size()), O_CLOEXEC)) < 0) {
      why = folder + ": " + systemText(errno);
    } else if (!copyWhole(fd, f) || ::fsync(f) != 0) {
      why = name + ": " + systemText(errno);
    } else if ((c = ::open(copyPathOf(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) < 0 ||
               !copyWhole(copyFd, c) || ::fsync(c) != 0) {
      why = copyPathOf(name) + ": " + systemText(errno);
    }
    if (!why.empty()) {
      if (c >= 0) ::close(c);
      if (f >= 0) {
        ::unlink(copyPathOf(name).c_str());
        ::unlink(name.c_str());
        ::close(f);
      }
      if (!orphaned) status = "Восстановление после сбоя отключено: " + why;
      orphaned = true;
      return false;
    }
    ::flock(f, LOCK_EX | LOCK_NB);
    // What is left of the old pair goes, so that one journal stands for the editor.
    if (isFileAt(fd, file)) ::unlink(file.c_str());
    if (isFileAt(copyFd, copyPathOf(file))) ::unlink(copyPathOf(file).c_str());
    ::close(fd);
    ::close(copyFd);
    fd = f;
    copyFd = c;
    file = name;
    syncFolder(folder);
    if (orphaned) status = std::string();
    orphaned = false;
    return true;
  }

  void append(char kind, std::string_view body) {
    if (!begin()) return;
    // Kept only while its name leads to it: a journal nobody finds restores nothing.
    if (!isFileAt(fd, file) || !isFileAt(copyFd, copyPathOf(file))) remake();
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

  void close() {
    if (fd < 0) return;
    // Only while they are still this journal's: a name whose file went may be another's now.
    if (isFileAt(fd, file)) ::unlink(file.c_str());
    if (isFileAt(copyFd, copyPathOf(file))) ::unlink(copyPathOf(file).c_str());
    ::close(fd);
    if (copyFd >= 0) ::close(copyFd);
    fd = copyFd = -1;
    file.clear();
    if (orphaned) status = std::string();
    orphaned = false;
  }
};

Journal::Journal(std::string type) : s_(std::make_unique<State>()) { s_->type = std::move(type); }

Journal::~Journal() {
  if (s_->fd >= 0) ::close(s_->fd);
  if (s_->copyFd >= 0) ::close(s_->copyFd);
}

void Journal::setBaseWriter(std::function<std::string()> writeState) { s_->writeState = std::move(writeState); }

void Journal::rebase(std::string path, std::optional<FileStamp> stamp, std::vector<std::string> header) {
  s_->close();
  // A copy made for another state than this one is of no use.
  if (s_->prepared && !s_->prepared->of(path, stamp)) s_->prepared.reset();
  s_->path = std::move(path);
  s_->stamp = stamp;
  s_->header = std::move(header);
  s_->failedNow = false;
  s_->steps.clear();
  s_->done = 0;
}

void Journal::keepBase(const std::string& path, const FileStamp& stamp, std::shared_ptr<const std::string> bytes) {
  s_->prepared = std::make_unique<BaseCopy>(path, stamp, recoveryFolder(), std::move(bytes));
}

void Journal::record(uint64_t step, bool forward, bool fresh, const std::function<void(EncodedEdit&)>& content) {
  State& s = *s_;
  if (!fresh && s.done > 0 && s.steps[s.done - 1].step == step && s.steps[s.done - 1].forward != forward) {
    --s.done;
    s.append('U', {});
    return;
  }
  if (!fresh && s.done < s.steps.size() && s.steps[s.done].step == step && s.steps[s.done].forward == forward) {
    ++s.done;
    s.append('R', {});
    return;
  }
  EncodedEdit js;
  content(js);
  ArchiveWriter w;
  writeStep(w, js);
  s.steps.resize(s.done);
  s.steps.push_back({step, forward});
  ++s.done;
  s.append('S', w.bytes());
}

void Journal::header(std::vector<std::string> texts) {
  if (texts == s_->header) return;
  ArchiveWriter w;
  w.writeInt(static_cast<int32_t>(texts.size()));
  for (const auto& t : texts) w.writeString(t);
  s_->append('H', w.bytes());
  s_->header = std::move(texts);
}

void Journal::end() { rebase(s_->path, s_->stamp, s_->header); }

void Journal::hold() { ++s_->held; }

void Journal::release() {
  if (s_->held > 0 && --s_->held == 0 && s_->unsynced && s_->fd >= 0) {
    s_->unsynced = false;
    if (::fdatasync(s_->fd) != 0) s_->fail(s_->file + ": " + systemText(errno));
  }
}

std::optional<std::string> Journal::takeFailure() { return std::exchange(s_->failure, std::nullopt); }

std::optional<std::string> Journal::takeStatus() { return std::exchange(s_->status, std::nullopt); }

const std::string& Journal::file() const { return s_->file; }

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
  texts.resize(done);
  return texts;
}

bool RecoveredJournal::changesAnything() const {
  if (!doneSteps().empty()) return true;
  const JournalFrame* last = nullptr;
  for (const auto& f : frames)
    if (f.kind == JournalFrame::Kind::Header) last = &f;
  return last && (!header || last->texts != *header);
}

ClaimedJournal::ClaimedJournal(std::string file, int fd) : file_(std::move(file)), fd_(fd) {}
ClaimedJournal::~ClaimedJournal() {
  if (fd_ >= 0) ::close(fd_);
}
ClaimedJournal::ClaimedJournal(ClaimedJournal&& other) noexcept
    : file_(std::move(other.file_)), fd_(std::exchange(other.fd_, -1)) {}

std::optional<ClaimedJournal> claimJournal(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return ClaimedJournal(file, fd);
}

std::vector<ClaimedJournal> pendingJournals() {
  const std::string folder = recoveryFolder();
  std::vector<std::pair<int64_t, std::string>> found;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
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
    if (length > bytes.size() - kMagic.size() - 8) return std::nullopt;
    ArchiveReader in(std::string_view(bytes).substr(kMagic.size() + 8, length));
    in.readString();  // the type
    return in.readString();
  } catch (const ArchiveError&) {
    return std::nullopt;
  }
}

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
      if (first) {
        first = false;
        j.type = in.readString();
        j.path = in.readString();
        const bool stamped = in.readInt() != 0;
        FileStamp s;
        s.size = readInt64(in);
        s.modified = static_cast<int64_t>(readInt64(in));
        s.hash = readInt64(in);
        if (stamped) j.stamp = s;
        j.copyIsStamped = in.readInt() != 0;
        j.started = static_cast<int64_t>(readInt64(in));
        // Journals of earlier builds end here.
        if (in.remaining() > 0) {
          const int32_t n = textCount(in);
          j.header.emplace();
          for (int32_t k = 0; k < n; ++k) j.header->push_back(in.readString());
        }
        continue;
      }
      if (payload.empty()) throw ArchiveError(ArchiveError::Kind::Generic);
      JournalFrame f{static_cast<JournalFrame::Kind>(payload[0]), {}, {}};
      ArchiveReader body(payload.substr(1));
      switch (f.kind) {
        case JournalFrame::Kind::Step: f.step = readStep(body); break;
        case JournalFrame::Kind::Header: {
          const int32_t n = textCount(body);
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

std::optional<std::string> journalBase(const RecoveredJournal& j, bool& changedOnDisk, std::string& error) {
  changedOnDisk = false;
  std::string bytes;
  FileError fe;
  FileStamp now;
  if (!j.path.empty() && j.stamp && readWholeFile(j.path, bytes, fe, &now) && now.size == j.stamp->size &&
      now.hash == j.stamp->hash)
    return bytes;
  changedOnDisk = !j.path.empty();
  if (!readWholeFile(copyPathOf(j.file), bytes, fe)) {
    error = "копия исходного файла рядом с журналом не читается: " + englishReason(fe);
    return std::nullopt;
  }
  return bytes;
}

void replayFrames(const RecoveredJournal& j, History& history, const std::function<void(const EncodedEdit&)>& step,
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

namespace {
uint64_t hashOf(const Element& e) {
  uint64_t h = e.size();
  for (size_t i = 0; i < e.size(); ++i) h = (h * 0x100000001B3ull) ^ std::hash<std::string_view>()(e.text(i));
  return h;
}
}  // namespace

void spliceStep(EncodedEdit& js, const std::vector<Element>& before, const std::vector<Element>& after,
                const std::function<std::string(const Element&)>& write) {
  js.op = EncodedEdit::Op::Splice;
  js.rows.clear();
  js.items.clear();
  const size_t n = before.size(), m = after.size();
  size_t head = 0, tail = 0;
  while (head < n && head < m && before[head] == after[head]) ++head;
  while (tail < n - head && tail < m - head && before[n - 1 - tail] == after[m - 1 - tail]) ++tail;
  const auto keep = [&](size_t from, size_t count) {
    if (count == 0) return;
    const size_t k = js.rows.size();
    if (k >= 2 && js.rows[k - 2] >= 0 && static_cast<size_t>(js.rows[k - 2] + js.rows[k - 1]) == from) {
      js.rows[k - 1] += static_cast<int32_t>(count);
    } else {
      js.rows.push_back(static_cast<int32_t>(from));
      js.rows.push_back(static_cast<int32_t>(count));
    }
  };
  keep(0, head);
  // The middle: each record of `after` taken from an equal one of `before` not yet used: the row after
  // the last one kept, the one after that (a record removed), else any, looked up by content in an
  // index made the first time it is needed. A new record in the place of an old one (a change) lets
  // the run go on past the old one.
  std::vector<bool> used(n, false);
  std::vector<std::pair<uint64_t, size_t>> index;  // content hash, row; sorted
  bool indexed = false;
  const auto unused = [&](size_t row, const Element& e) {
    return row >= head && row < n - tail && !used[row] && before[row] == e;
  };
  const auto lookUp = [&](const Element& e) -> size_t {
    if (!indexed) {
      indexed = true;
      index.reserve(n - tail - head);
      for (size_t at = head; at < n - tail; ++at) index.emplace_back(hashOf(before[at]), at);
      std::sort(index.begin(), index.end());
    }
    const uint64_t h = hashOf(e);
    for (auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(h, size_t(0)));
         it != index.end() && it->first == h; ++it)
      if (unused(it->second, e)) return it->second;
    return n;
  };
  size_t next = head;  // the row after the last one kept
  for (size_t at = head; at < m - tail; ++at) {
    const Element& e = after[at];
    const bool last = at + 1 == m - tail;
    size_t from = n;
    bool replaces = false;
    if (unused(next, e)) {
      from = next;
    } else if (unused(next + 1, e)) {
      from = next + 1;
    } else if ((from = lookUp(e)) == n && !last && !unused(next, after[at + 1]) && unused(next + 1, after[at + 1])) {
      replaces = true;  // in the place of `next`, which goes
    }
    if (from < n) {
      used[from] = true;
      keep(from, 1);
      next = from + 1;
      continue;
    }
    const size_t k = js.rows.size();
    if (k >= 2 && js.rows[k - 2] < 0) {
      ++js.rows[k - 1];
    } else {
      js.rows.push_back(-1);
      js.rows.push_back(1);
    }
    js.items.push_back(write(e));
    if (replaces) ++next;
  }
  keep(n - tail, tail);
}

std::vector<Element> splicedList(const EncodedEdit& js, const std::vector<Element>& before,
                                 const std::function<Element(const std::string&)>& read) {
  const auto damaged = [] { return ArchiveError(ArchiveError::Kind::Generic); };
  if (js.op != EncodedEdit::Op::Splice || js.rows.size() % 2 != 0) throw damaged();
  // Each record of `before` is kept once at most, so that no count can make the list grow past both.
  size_t kept = 0, taken = 0;
  for (size_t k = 0; k < js.rows.size(); k += 2) {
    const int64_t from = js.rows[k], count = js.rows[k + 1];
    if (count < 0 || from < -1) throw damaged();
    if (from < 0 ? static_cast<uint64_t>(count) > js.items.size() - taken
                 : static_cast<uint64_t>(from + count) > before.size() || static_cast<uint64_t>(count) > before.size() - kept)
      throw damaged();
    (from < 0 ? taken : kept) += static_cast<size_t>(count);
  }
  if (taken != js.items.size()) throw damaged();
  std::vector<Element> out;
  out.reserve(kept + taken);
  taken = 0;
  for (size_t k = 0; k < js.rows.size(); k += 2) {
    const int32_t from = js.rows[k], count = js.rows[k + 1];
    for (int32_t i = 0; i < count; ++i)
      out.push_back(from < 0 ? read(js.items[taken++]) : before[static_cast<size_t>(from + i)]);
  }
  return out;
}

void discardJournal(const std::string& file) {
  ::unlink(copyPathOf(file).c_str());
  ::unlink(file.c_str());
}

void setJournalAside(const std::string& file) {
  ::rename(file.c_str(), (file + ".damaged").c_str());
  ::rename(copyPathOf(file).c_str(), (copyPathOf(file) + ".damaged").c_str());
}

}  // namespace quillon
