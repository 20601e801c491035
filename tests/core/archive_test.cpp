#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "temp_dir.h"

using namespace quillon;

namespace {

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += static_cast<char>(x);
  return s;
}

std::string written(std::string_view text) {
  ArchiveWriter w;
  w.writeString(text);
  return w.bytes();
}

}  // namespace

TEST(Archive, StringLengthForms) {
  struct Case {
    size_t length;
    std::string prefix;
  };
  const Case cases[] = {
      {0, bytes({0x00})},
      {254, bytes({0xFE})},
      {255, bytes({0xFF, 0xFF, 0x00})},
      {65533, bytes({0xFF, 0xFD, 0xFF})},
      {65534, bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
      {70000, bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
  };
  for (const auto& c : cases) {
    const std::string text(c.length, 'x');
    const std::string out = written(text);
    EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix) << c.length;
    EXPECT_EQ(out.size(), c.prefix.size() + c.length) << c.length;
    ArchiveReader r(out);
    EXPECT_EQ(r.readString(), text) << c.length;
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(Archive, ReadsEveryPrefixForm) {
  // 16-bit text, as another program may write it, comes back as 8-bit text.
  const std::string wideBytes = bytes({0xFF, 0xFE, 0xFF, 0x03, 0x41, 0x00, 0x42, 0x00, 0x43, 0x00});
  ArchiveReader wide(wideBytes);
  EXPECT_EQ(wide.readString(), "ABC");
  EXPECT_EQ(wide.remaining(), 0u);
  // Cyrillic in UTF-16 becomes Windows-1251; a character the code page lacks becomes '?'.
  const std::string cyrBytes = bytes({0xFF, 0xFE, 0xFF, 0x02, 0x16, 0x04, 0x00, 0x4E});
  ArchiveReader cyr(cyrBytes);
  EXPECT_EQ(cyr.readString(), "\xC6?");
  // Unnormalised prefixes: a short text under the 2- and 4-byte forms, and the 8-byte form.
  const std::string longBytes = bytes({0xFF, 0x02, 0x00, 'h', 'i', 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 'k',
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 'q'});
  ArchiveReader longForms(longBytes);
  EXPECT_EQ(longForms.readString(), "hi");
  EXPECT_EQ(longForms.readString(), "k");
  EXPECT_EQ(longForms.readString(), "q");
  // A zero byte inside a string stays part of it.
  const std::string zeroBytes = bytes({0x03, 'a', 0x00, 'b'});
  ArchiveReader zero(zeroBytes);
  EXPECT_EQ(zero.readString(), std::string("a\0b", 3));
}

// What the reader tells of a text's spelling, which decides whether the tool's save may copy a record's
// bytes as they are; skipFields steps over the same values as readInt and readText.
TEST(Archive, TellsTextsSpelledOtherwiseThanTheWriterSpellsThem) {
  struct Case {
    std::string data;
    size_t respelled;
  };
  const Case cases[] = {
      {bytes({0x02, 'h', 'i'}), 0},
      {bytes({0xFF, 0x02, 0x00, 'h', 'i'}), 1},
      {bytes({0xFF, 0xFF, 0x00}) + std::string(255, 'x'), 0},
      {bytes({0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 'k'}), 1},
      {bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}) + std::string(65534, 'x'), 0},
      {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 'q'}), 1},
      {bytes({0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00}), 1},
  };
  for (const auto& c : cases) {
    const std::string record = c.data + bytes({0x07, 0, 0, 0}) + c.data;
    ArchiveReader read(record);
    std::string scratch;
    read.readText(scratch);
    EXPECT_EQ(read.readInt(), 7);
    read.readText(scratch);
    EXPECT_EQ(read.respelled(), 2 * c.respelled) << c.data.size();
    ArchiveReader skipped(record);
    const uint8_t fields[] = {0, 1, 0};
    skipped.skipFields(fields);
    EXPECT_EQ(skipped.position(), record.size());
    EXPECT_EQ(skipped.respelled(), 2 * c.respelled);
    ArchiveReader cut(std::string_view(record).substr(0, record.size() - 1));
    EXPECT_THROW(cut.skipFields(fields), ArchiveError);
  }
  // Runs of empty texts, cut short by an integer (zero bytes too) or by the record's end.
  struct Run {
    std::vector<uint8_t> fields;
    std::string data;
  };
  const Run runs[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, std::string(10, '\0') + bytes({0x07, 0, 0, 0, 0x02, 'h', 'i'})},
      {{0, 0, 1, 0, 0}, std::string(7, '\0') + bytes({0x01, 'x'})},
      {{0, 0, 0}, std::string(3, '\0') + std::string(9, '\0')},
  };
  for (const auto& r : runs) {
    ArchiveReader read(r.data);
    std::string scratch;
    for (const uint8_t integer : r.fields) {
      if (integer)
        read.readInt();
      else
        read.readText(scratch);
    }
    ArchiveReader skipped(r.data);
    skipped.skipFields(r.fields);
    EXPECT_EQ(skipped.position(), read.position()) << r.fields.size();
  }
}

TEST(Archive, Integers) {
  ArchiveWriter w;
  w.writeInt(1);
  w.writeInt(-1);
  EXPECT_EQ(w.bytes(), bytes({0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  ArchiveReader r(w.bytes());
  EXPECT_EQ(r.readInt(), 1);
  EXPECT_EQ(r.readInt(), -1);
}

TEST(Archive, TruncatedAndHugeLengthsFailWithoutAllocating) {
  struct Case {
    std::string data;
    ArchiveError::Kind kind;
    bool integer = false;
  };
  const Case cases[] = {
      {bytes({0x01, 0x02, 0x03}), ArchiveError::Kind::EndOfFile, true},         // short int
      {bytes({0x05, 'a', 'b'}), ArchiveError::Kind::EndOfFile},                 // short text
      {bytes({0xFF, 0x10}), ArchiveError::Kind::EndOfFile},                     // short prefix
      {bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F, 'x'}), ArchiveError::Kind::EndOfFile},  // 2 GB claim
      {bytes({0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), ArchiveError::Kind::EndOfFile},  // wide
      {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0, 0, 0, 0}), ArchiveError::Kind::Generic},
  };
  for (const auto& c : cases) {
    ArchiveReader r(c.data);
    try {
      if (c.integer) r.readInt();
      else r.readString();
      ADD_FAILURE() << "no error";
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.kind(), c.kind);
    }
  }
  EXPECT_EQ(ArchiveError(ArchiveError::Kind::EndOfFile).message("a.dan"), "Attempted to access a.dan past its end.");
  EXPECT_EQ(ArchiveError(ArchiveError::Kind::Generic).message("a.dan"),
            "An unknown error occurred while accessing a.dan.");
}

TEST(Codec, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const auto back = utf8ToCp1251(cp1251ToUtf8(all));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
  EXPECT_EQ(cp1251ToUtf8("\x98"), "\xC2\x98");
  EXPECT_EQ(cp1251ToUtf8("\xC0\xFF\xA8\xB9"), "АяЁ№");
  EXPECT_FALSE(utf8ToCp1251("中"));
  EXPECT_FALSE(utf8ToCp1251("\xC0"));  // broken UTF-8
  EXPECT_EQ(utf8ToCp1251Lossy("a中b"), "a?b");
}

TEST(Codec, UpperCaseFoldsLatinAndCyrillic) {
  EXPECT_EQ(cp1251Upper("kt3"), "KT3");
  EXPECT_EQ(cp1251ToUtf8(cp1251Upper(*utf8ToCp1251("кт315ёяіў"))), "КТ315ЁЯІЎ");
  EXPECT_EQ(cp1251Upper("\x98\xB9"), "\x98\xB9");  // not letters
}

using AtomicWrite = test::TempDirTest;

TEST_F(AtomicWrite, ReplacesAndLeavesNoTempFile) {
  const auto target = (dir / "a.dan").string();
  std::string err, got;
  ASSERT_TRUE(writeFileAtomic(target, "old", err));
  ASSERT_TRUE(writeFileAtomic(target, "new bytes", err));
  ASSERT_TRUE(readWholeFile(target, got, err));
  EXPECT_EQ(got, "new bytes");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(AtomicWrite, FailureKeepsTheOldFile) {
  const auto target = (dir / "a.dan").string();
  std::string err, got;
  ASSERT_TRUE(writeFileAtomic(target, "old", err));
  // A directory standing where the file should go, and a folder that does not exist.
  EXPECT_FALSE(writeFileAtomic(dir.string(), "x", err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(writeFileAtomic((dir / "missing" / "b.dan").string(), "x", err));
  if (::geteuid() != 0) {  // root writes into read-only folders anyway
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(writeFileAtomic(target, "new", err));
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  }
  ASSERT_TRUE(readWholeFile(target, got, err));
  EXPECT_EQ(got, "old");
  EXPECT_FALSE(readWholeFile((dir / "none").string(), got, err));
  EXPECT_FALSE(readWholeFile(dir.string(), got, err));
}

namespace {

size_t entriesIn(const std::filesystem::path& d) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(d), {}));
}

}  // namespace

TEST_F(AtomicWrite, PiecesStreamInAndAFailingProducerLeavesNothing) {
  const auto target = (dir / "a.dan").string();
  FileError e;
  ASSERT_TRUE(writeFileAtomic(target, [](const PieceSink& put) { put("ab"); put(""); put("c"); }, e));
  std::string got, err;
  ASSERT_TRUE(readWholeFile(target, got, err));
  EXPECT_EQ(got, "abc");
  // A bad record found half-way: the exception passes, the old file stays, no temp file is left.
  EXPECT_THROW(writeFileAtomic(
                   target, [](const PieceSink& put) { put("new"); throw std::runtime_error("bad record"); }, e),
               std::runtime_error);
  ASSERT_TRUE(readWholeFile(target, got, err));
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(entriesIn(dir), 1u);
}

TEST_F(AtomicWrite, WritesThroughLinksAndRefusesWhatIsNotAFile) {
  namespace fs = std::filesystem;
  fs::create_directory(dir / "real");
  const auto target = put("real/t.dan", "old");
  fs::create_symlink("real/t.dan", dir / "rel.dan");       // relative, resolved from the link's folder
  fs::create_symlink(dir / "rel.dan", dir / "chain.dan");  // a link to a link
  fs::create_symlink("real/new.dan", dir / "dangling.dan");
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path, written;      // `written`: the file that must then hold the bytes
    FileError::Kind kind = FileError::Kind::System;
    int code = 0;                   // 0: the write succeeds
  };
  const Case cases[] = {
      {pathOf("rel.dan"), target},
      {pathOf("chain.dan"), target},
      {pathOf("dangling.dan"), pathOf("real/new.dan")},
      {pathOf(std::string(255, 'n')), pathOf(std::string(255, 'n'))},  // the longest name the folder takes
      {pathOf(std::string(256, 'n')), "", FileError::Kind::System, ENAMETOOLONG},
      {pathOf("fifo"), "", FileError::Kind::NotRegular},
      {pathOf("real"), "", FileError::Kind::System, EISDIR},
      {pathOf("real/"), "", FileError::Kind::System, EISDIR},
      {pathOf("loop1"), "", FileError::Kind::System, ELOOP},
  };
  for (const auto& c : cases) {
    FileError err;
    const std::string bytes = "new " + c.path;
    const bool ok = writeFileAtomic(c.path, bytes, err);
    if (c.written.empty()) {
      EXPECT_FALSE(ok) << c.path;
      EXPECT_EQ(err.kind, c.kind) << c.path;
      if (c.code) {
        EXPECT_EQ(err.code, c.code) << c.path;
      }
      continue;
    }
    ASSERT_TRUE(ok) << c.path << ": " << englishReason(err);
    EXPECT_EQ(contents(c.written), bytes);
  }
  for (const char* link : {"rel.dan", "chain.dan", "dangling.dan"}) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  // No temp file anywhere: 2 links + loop pair + fifo + real + long name; 2 files in real.
  EXPECT_EQ(entriesIn(dir), 8u);
  EXPECT_EQ(entriesIn(dir / "real"), 2u);
}

TEST_F(AtomicWrite, KeepsOwnerWherePermittedAndDropsSpecialBits) {
  const auto target = put("a.dan", "old");
  // root may give the file away; anyone else keeps their own owner, and the bits still go.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
  }
  ASSERT_EQ(::chmod(target.c_str(), 06751 | S_ISVTX), 0);
  FileError err;
  ASSERT_TRUE(writeFileAtomic(target, "new", err));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(st.st_uid, root ? 4321u : ::geteuid());
  if (root) {
    EXPECT_EQ(st.st_gid, 4322u);
  }
}

TEST_F(AtomicWrite, AFailedWriteSaysWhetherAnOldFileWasKept) {
  const auto target = put("a.dan", "old");
  // A file size limit makes the write itself fail, for root as well.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  FileError replaced, created;
  const bool replacedOk = writeFileAtomic(target, std::string(100, 'x'), replaced);
  const bool createdOk = writeFileAtomic(pathOf("b.dan"), std::string(100, 'x'), created);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(replacedOk);
  EXPECT_EQ(replaced.code, EFBIG);
  EXPECT_TRUE(replaced.oldFileKept);
  EXPECT_FALSE(createdOk);
  EXPECT_FALSE(created.oldFileKept);
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(entriesIn(dir), 1u);
}

namespace {

std::vector<std::string> tempFilesIn(const std::filesystem::path& d) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(d))
    if (e.path().filename().string().rfind(".quillon-", 0) == 0) out.push_back(e.path().string());
  return out;
}

}  // namespace

// A writer killed mid-write (kill -9) leaves its temp file; the next write into the folder removes it and
// names it. What a live writer is writing, and what only looks like a temp file, stays.
TEST_F(AtomicWrite, RemovesTheTempFilesOfKilledWritersOnly) {
  namespace fs = std::filesystem;
  // A writer that stops half-way until told to go on; it ends when the test does.
  struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
      for (int f : fd) ::close(f);
    }
  } started, resume;
  ASSERT_EQ(::pipe(started.fd), 0);
  ASSERT_EQ(::pipe(resume.fd), 0);
  const pid_t live = ::fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    ::close(started.fd[0]);
    ::close(resume.fd[1]);
    FileError e;
    const bool ok = writeFileAtomic(pathOf("b.dan"), [&](const PieceSink& put) {
      put("live");
      char c = 0;
      if (::write(started.fd[1], &c, 1) != 1 || ::read(resume.fd[0], &c, 1) != 1) ::_exit(2);
      put(" writer");
    }, e);
    ::_exit(ok ? 0 : 1);
  }
  ::close(std::exchange(started.fd[1], -1));
  ::close(std::exchange(resume.fd[0], -1));
  char c = 0;
  ASSERT_EQ(::read(started.fd[0], &c, 1), 1);
  const auto liveTemp = tempFilesIn(dir);
  ASSERT_EQ(liveTemp.size(), 1u);

  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    FileError e;
    writeFileAtomic(pathOf("a.dan"), [](const PieceSink& put) { put("half"); ::raise(SIGKILL); }, e);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  auto leftovers = tempFilesIn(dir);
  ASSERT_EQ(leftovers.size(), 2u);
  std::erase(leftovers, liveTemp[0]);

  const char* lookalikes[] = {".quillon-Ab12.tmp", ".quillon-Ab1234567.tmp", ".quillon-Ab12-4.tmp",
                              ".quillonAb1234.tmp", ".quillon-Ab1234.tm", ".quillon-Ab1234"};
  for (const char* name : lookalikes) put(name, "not a temp file");
  fs::create_directory(dir / ".quillon-Dir001.tmp");
  put("other.dan", "other");
  fs::create_symlink("other.dan", dir / ".quillon-Link01.tmp");

  std::vector<std::string> removed;
  FileError e;
  ASSERT_TRUE(writeFileAtomic(pathOf("c.dan"), "new", e, &removed));
  EXPECT_EQ(removed, leftovers);
  EXPECT_FALSE(fs::exists(leftovers[0]));
  EXPECT_TRUE(fs::exists(liveTemp[0]));

  ASSERT_EQ(::write(resume.fd[1], &c, 1), 1);
  ASSERT_EQ(::waitpid(live, &status, 0), live);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(contents(pathOf("b.dan")), "live writer");
  for (const char* name : lookalikes) EXPECT_EQ(contents(pathOf(name)), "not a temp file") << name;
  EXPECT_TRUE(fs::is_directory(dir / ".quillon-Dir001.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / ".quillon-Link01.tmp"));
  EXPECT_EQ(contents(pathOf("other.dan")), "other");

  removed.clear();
  ASSERT_TRUE(writeFileAtomic(pathOf("c.dan"), "again", e, &removed));
  EXPECT_TRUE(removed.empty());
}

namespace {

// Another process holding a file as `hold` does with a descriptor open for writing, until it is destroyed.
class Holder {
 public:
  Holder(const std::string& path, void (*hold)(int fd)) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR);
      if (fd < 0) ::_exit(1);
      hold(fd);
      char c = 0;
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c;
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~Holder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace

// Only what can be nothing but a leftover of this writer is removed: a regular file named exactly as it
// names its temp files, the running user's, with one link, that no process has open or locked.
TEST_F(AtomicWrite, KeepsWhatMayBeSomeoneElsesUnderATempFileName) {
  namespace fs = std::filesystem;
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    void (*hold)(int fd);  // what another process does with it; none: nothing
    bool removed;
  };
  const Case cases[] = {
      {".quillon-Dead01.tmp", nullptr, true},
      {".quillon-abc123", nullptr, false},  // the user's own, named like the temp files of old
      {".quillon-ABCDEF", nullptr, false},
      {".quillon-Write1.tmp", [](int fd) { (void)!::write(fd, "more", 4); }, false},  // written, unlocked
      {".quillon-Lockf1.tmp", [](int fd) { (void)!::lockf(fd, F_LOCK, 0); }, false},
      {".quillon-Fcntl1.tmp", [](int fd) {
         struct flock l {};
         l.l_type = F_RDLCK;
         l.l_whence = SEEK_SET;
         l.l_start = 2;
         l.l_len = 1;
         (void)!::fcntl(fd, F_SETLK, &l);
       }, false},
      {".quillon-Flock1.tmp", [](int fd) { (void)!::flock(fd, LOCK_SH); }, false},
      {".quillon-Links1.tmp", nullptr, false},  // linked as mine.dan below
      {".quillon-Other1.tmp", nullptr, !root},  // given to another user below, where root may
  };
  std::vector<std::unique_ptr<Holder>> holders;
  for (const Case& c : cases) {
    put(c.name, std::string("data of ") + c.name);
    if (c.hold) {
      holders.push_back(std::make_unique<Holder>(pathOf(c.name), c.hold));
      ASSERT_TRUE(holders.back()->held()) << c.name;
    }
  }
  fs::create_hard_link(dir / ".quillon-Links1.tmp", dir / "mine.dan");
  if (root) {
    ASSERT_EQ(::chown(pathOf(".quillon-Other1.tmp").c_str(), 4321, 4321), 0);
  }

  std::vector<std::string> removed;
  FileError e;
  ASSERT_TRUE(writeFileAtomic(pathOf("c.dan"), "new", e, &removed));
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    if (c.removed) expected.push_back(pathOf(c.name));
  }
  std::sort(removed.begin(), removed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  EXPECT_EQ(contents(pathOf("mine.dan")), "data of .quillon-Links1.tmp");
}

// A file whose mode marks it read-only is replaced only when the caller says so, and keeps its mode.
TEST_F(AtomicWrite, AReadOnlyFileIsReplacedOnlyWhenAskedTo) {
  struct Case {
    mode_t mode;
    ReadOnly readOnly;
    bool written;
  };
  const Case cases[] = {
      {0444, ReadOnly::Refuse, false}, {0555, ReadOnly::Refuse, false}, {0400, ReadOnly::Refuse, false},
      {0644, ReadOnly::Refuse, true},  {0444, ReadOnly::Replace, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << (c.readOnly == ReadOnly::Replace ? " replace" : ""));
    const auto target = put("a.dan", "old");
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    FileError e;
    EXPECT_EQ(writeFileAtomic(target, "new", e, nullptr, c.readOnly), c.written);
    EXPECT_EQ(contents(target), c.written ? "new" : "old");
    if (!c.written) {
      EXPECT_EQ(e.kind, FileError::Kind::ReadOnly);
      EXPECT_TRUE(e.oldFileKept);
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    EXPECT_EQ(entriesIn(dir), 1u);
    ::chmod(target.c_str(), 0644);
  }
}

TEST_F(AtomicWrite, ReadingRefusesAtOnceWhatIsNotAFile) {
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);  // opening it for reading would block
  const auto big = pathOf("big.dan");
  std::filesystem::resize_file(put("big.dan", ""), kMaxFileSize + 1);  // sparse: no disk used
  struct Case {
    std::string path;
    FileError::Kind kind;
    int code;
  };
  const Case cases[] = {
      {pathOf("fifo"), FileError::Kind::NotRegular, 0},
      {"/dev/null", FileError::Kind::NotRegular, 0},
      {dir.string(), FileError::Kind::System, EISDIR},
      {pathOf("none"), FileError::Kind::System, ENOENT},
      {big, FileError::Kind::TooLarge, 0},
  };
  for (const auto& c : cases) {
    std::string bytes = "kept";
    FileError err;
    EXPECT_FALSE(readWholeFile(c.path, bytes, err)) << c.path;
    EXPECT_EQ(err.kind, c.kind) << c.path;
    if (c.code) {
      EXPECT_EQ(err.code, c.code) << c.path;
    }
    EXPECT_EQ(bytes, "kept");
  }
}
