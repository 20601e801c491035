// The commands of quillon-cli and their table.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "core/archive/file_lock.h"
#include "command.h"
#include "core/engine/kind.h"
#include "core/exchange/element_csv.h"
#include "core/sheets/spreadsheet.h"
#include "core/formats/database_file.h"
#include "core/formats/formats.h"
#include "core/kinds/kinds.h"
#include "core/json/file_source.h"
#include "core/review/check.h"
#include "core/review/diff.h"
#include "core/review/merge.h"
#include "review_lines.h"
#include "git_setup.h"

namespace quillon::cli {
namespace {

// "-" as a file's name: the standard input where a command reads, the standard output where it writes.
bool isStandard(const std::string& path) { return path == "-"; }

// The standard input, read to its end under the bound a file is read under, once, when a command first
// needs it: its type may be told by its contents before it is read as a file is.
struct StandardInput {
  bool ok = false;
  std::string bytes;
  FileError error;
};
StandardInput readStandardInput() {
  StandardInput in;
  try {
    std::string piece(1 << 16, '\0');
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        in.error.code = errno;
        break;
      }
      if (n == 0) {
        in.ok = true;
        break;
      }
      if (in.bytes.size() + static_cast<size_t>(n) > kMaxFileSize) {
        in.error.kind = FileError::Kind::TooLarge;
        break;
      }
      in.bytes.append(piece, 0, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    in.error.kind = FileError::Kind::OutOfMemory;
  } catch (const std::length_error&) {
    in.error.kind = FileError::Kind::OutOfMemory;
  }
  if (!in.ok) in.bytes = std::string();
  return in;
}
StandardInput& standardInput() {
  static StandardInput in = readStandardInput();
  return in;
}

// A file read whole, or the standard input for "-" (handed over: a command reads it once).
bool readWholeInput(const std::string& path, std::string& bytes, FileError& error) {
  if (!isStandard(path)) return readWholeFile(path, bytes, error);
  StandardInput& in = standardInput();
  if (!in.ok) {
    error = in.error;
    return false;
  }
  bytes = std::move(in.bytes);
  in.bytes = std::string();
  return true;
}

// The type of a file read: --format, else its name's; the standard input's from its contents.
std::optional<FileFormat> guessedFormat(const Invocation& call, const std::string& path) {
  if (call.forcedFormat) return call.forcedFormat;
  if (!isStandard(path)) return formatFromPath(path);
  const StandardInput& in = standardInput();
  if (!in.ok) return std::nullopt;
  const auto identity = identifyBytes(in.bytes, true, path);
  return identity ? std::optional(identity->format) : std::nullopt;
}

// The same, or nothing with the message given and `code` set.
std::optional<FileFormat> inputFormat(const Invocation& call, const std::string& path, int& code, int failure = 1) {
  if (const auto format = guessedFormat(call, path)) return format;
  if (isStandard(path) && !standardInput().ok)
    code = fail("cannot read the standard input: " + englishReason(standardInput().error), failure);
  else
    code = usageError("cannot tell the file type of " + path + "; use --format");
  return std::nullopt;
}

// A read-only OUT gets a message of its own instead of the system's reason. The old file is called
// unchanged only when the error itself says so.
std::string writeFailure(const std::string& path, const FileError& e) {
  if (e.kind == FileError::Kind::ReadOnly) return path + " is read-only";
  return "cannot write " + path + ": " + englishReason(e) + (e.oldFileKept ? "; the old file is unchanged" : "");
}

// Writes OUT atomically, and says which leftovers of interrupted writes were removed from its folder on the
// way, even when the write then fails. A read-only OUT is replaced only with --force.
int writeOut(const Invocation& call, const std::string& out, const PieceProducer& produce) {
  // The standard output is written as it comes: a failure midway leaves what went out, and the exit code
  // says so.
  if (isStandard(out)) {
    produce([](std::string_view piece) { put(piece); });
    return 0;
  }
  std::vector<std::string> removed;
  auto tell = [&] {
    for (const auto& path : removed)
      std::cerr << printable("note: removed " + path + ", the temp file of a write that was interrupted") << "\n";
  };
  FileError writeError;
  bool written;
  try {
    written = writeFileAtomic(out, produce, writeError, &removed, call.force ? ReadOnly::Replace : ReadOnly::Refuse);
  } catch (...) {
    tell();
    throw;
  }
  tell();
  return written ? 0 : fail(writeFailure(out, writeError));
}

// OUT held by this run from before it is read until the rename. An editor holding it refuses the command
// unless --force, and so does a lock that cannot be had; another quillon-cli holding it is waited for, as
// its run ends in seconds. Nothing: go on; else the exit code.
std::optional<int> holdOut(const Invocation& call, const std::string& out, FileLock& lock) {
  if (isStandard(out)) return std::nullopt;
  using namespace std::chrono;
  const auto giveUp = steady_clock::now() + seconds(30);
  bool told = false;
  for (;;) {
    LockHolder holder;
    FileError failure;
    const auto outcome = lock.acquire(out, "quillon-cli", &holder, &failure);
    if (outcome == FileLock::Outcome::Failed) {
      const std::string why = " (lock file " + std::filesystem::path(lockPathFor(out)).filename().string() + ": " +
                              englishReason(failure) + ")";
      if (!call.force) return fail("cannot lock " + out + why + "; nothing written; use --force to write it unlocked");
      std::cerr << printable("note: " + out + " is not locked" + why + "; written anyway (--force)") << "\n";
      return std::nullopt;
    }
    if (outcome != FileLock::Outcome::Held) return std::nullopt;
    const std::string who = holder.pid > 0 ? " (process " + std::to_string(holder.pid) + ")" : "";
    if (holder.program == "quillon") {
      if (!call.force) return fail(out + " is open in Quillon" + who + "; close it there, or use --force");
      std::cerr << printable("note: " + out + " is open in Quillon" + who + "; written anyway (--force)") << "\n";
      return std::nullopt;
    }
    if (steady_clock::now() >= giveUp) {
      if (call.force) return std::nullopt;
      return fail(out + " is being written by another quillon-cli" + who + "; try again later, or use --force");
    }
    if (!told) std::cerr << printable("note: waiting for quillon-cli" + who + ", which is writing " + out) << "\n";
    told = true;
    std::this_thread::sleep_for(milliseconds(50));
  }
}

// dump, convert and info read IN whole, its type forced or guessed from its name before anything is read.
int withLoadedInput(const Invocation& call, bool checkRecords, const std::function<int(const LoadedFile&)>& use) {
  const std::string& in = call.files[0];
  int code = 0;
  const auto format = inputFormat(call, in, code);
  if (!format) return code;
  std::string bytes;
  FileError readError;
  if (!readWholeInput(in, bytes, readError)) return fail("cannot open " + in + ": " + englishReason(readError));
  const auto loaded = loadFile(std::move(bytes), *format, in, checkRecords);
  if (const auto note = loaded->note(); !note.empty()) std::cerr << printable(note) << "\n";
  return use(*loaded);
}

int dump(const Invocation& call) {
  // The records are checked while loading (true), since printed JSON cannot be taken back, unlike
  // the temp file of convert.
  return withLoadedInput(call, true, [](const LoadedFile& file) {
    file.writeDump(put);
    return 0;
  });
}

int convert(const Invocation& call) {
  const std::string& out = call.files[1];
  // Declared in the function's own scope and taken before IN is read, so OUT stays held through
  // the load and the rename until the return.
  FileLock lock;
  if (const auto refused = holdOut(call, out, lock)) return *refused;
  // Faults in the records are found as they are written, and then the temp file is dropped: no pass to check
  // them first.
  return withLoadedInput(call, false, [&](const LoadedFile& file) {
    return writeOut(call, out, [&](const PieceSink& sink) { file.save(sink); });
  });
}

int import(const Invocation& call) {
  const std::string& out = call.files[1];
  FileLock lock;
  if (const auto refused = holdOut(call, out, lock)) return *refused;
  // OUT's type may come from the document, so it is settled only after reading the document's "format".
  auto format = call.forcedFormat ? call.forcedFormat : formatFromPath(out);
  // A document refused midway leaves OUT as it was, and the message says so.
  try {
    // The document is read in two passes, item by item, and the file written as the records come; the
    // standard input is held whole for its second pass.
    std::string document;
    std::optional<json::StringSource> held;
    std::optional<FileTextSource> file;
    if (isStandard(call.files[0])) {
      FileError readError;
      if (!readWholeInput(call.files[0], document, readError))
        return fail("cannot read the standard input: " + englishReason(readError) + "; nothing written");
      held.emplace(document);
    } else {
      file.emplace(call.files[0]);
    }
    json::TextSource& source = held ? static_cast<json::TextSource&>(*held) : *file;
    const json::Outline outline = readOutline(source);
    const auto named = declaredFormat(outline);
    if (!call.forcedFormat && format && named && *format != *named)
      return fail("the name " + out + " says " + formatName(*format) + " but the document's \"format\" is \"" +
                  formatName(*named) + "\"; nothing written");
    if (!format) format = named;
    // The command line was right; the document is what lacks the type.
    if (!format)
      return fail("cannot tell the file type of " + out + ": " + call.files[0] +
                  " has no valid \"format\" and the name tells none; use --format");
    return writeOut(call, out, [&](const PieceSink& sink) { importFile(source, outline, *format, sink); });
  } catch (const FormatError& e) {
    return fail(std::string(e.what()) + "; nothing written");
  } catch (const json::Error& e) {
    return fail(call.files[0] + ": " + e.what() + "; nothing written");
  }
}

int info(const Invocation& call) {
  return withLoadedInput(call, true, [](const LoadedFile& file) {
    put(file.summary());
    return 0;
  });
}

// diff and check: exit 0 for no difference or problem, 1 for some, 2 when a file cannot be read.
constexpr int kTrouble = 2;

// The files' common type; nothing when they differ or cannot be told (the message is then given).
std::optional<FileFormat> commonFormat(const Invocation& call, int& code) {
  std::optional<FileFormat> format = call.forcedFormat;
  for (const std::string& file : call.files) {
    const auto own = inputFormat(call, file, code, kTrouble);
    if (!own) return std::nullopt;
    if (format && *format != *own) {
      code = fail(call.files[0] + " and " + file + " are files of different types", kTrouble);
      return std::nullopt;
    }
    format = own;
  }
  return format;
}

bool readInput(const std::string& path, std::string& bytes, int& code) {
  FileError readError;
  if (readWholeInput(path, bytes, readError)) return true;
  code = fail("cannot open " + path + ": " + englishReason(readError), kTrouble);
  return false;
}

// Gives the text as a JSON string literal, for the members put together by hand around the
// JsonLists.
std::string jsonText(const std::string& utf8) {
  std::string out;
  json::appendString(out, utf8);
  return out;
}

json::Value changeJson(const FieldChange& c) {
  return json::Object{{"field", c.field},
                      {"caption", c.caption},
                      {"old", c.before.value_or(json::Value())},
                      {"new", c.after.value_or(json::Value())}};
}

json::Value recordChangeJson(const RecordChange& r) {
  // Names are held in code page 1251 and JSON is UTF-8, so they are converted before they go into
  // an object.
  const std::string name = cp1251ToUtf8(r.name);
  switch (r.change) {
    // An added record has a place only in the new file and a removed one only in the old, so one
    // "index" is enough; a changed record gives both places, which may differ.
    case RecordChange::Change::Added:
      return json::Object{{"change", "added"}, {"index", r.newIndex}, {"typeName", name}};
    case RecordChange::Change::Removed:
      return json::Object{{"change", "removed"}, {"index", r.oldIndex}, {"typeName", name}};
    case RecordChange::Change::Changed: break;
  }
  json::Array fields;
  for (const FieldChange& c : r.fields) fields.push_back(changeJson(c));
  return json::Object{{"change", "changed"}, {"oldIndex", r.oldIndex}, {"newIndex", r.newIndex},
                      {"typeName", name},    {"fields", std::move(fields)}};
}

// The items of a JSON array member, written as they come.
class JsonList {
 public:
  // The key is printed on construction, so the lists have to be created in the order of the
  // document, each closed before the next is opened.
  explicit JsonList(const char* key) { put("  " + jsonText(key) + ": ["); }
  void item(const json::Value& v) {
    // The comma goes in front of an item, not behind it: when an item is written it is not known
    // whether another follows.
    std::string out = first_ ? "\n    " : ",\n    ";
    first_ = false;
    json::append(out, v, 2);
    put(out);
  }
  // An empty list closes on the same line as "[]". The comma after the bracket means that another
  // member has to follow, as the counts do in diff and check.
  void close() { put(first_ ? "],\n" : "\n  ],\n"); }

 private:
  bool first_ = true;
};

int diff(const Invocation& call) {
  if (isStandard(call.files[0]) && isStandard(call.files[1]))
    return usageError("diff reads the standard input for one file only");
  int code = 0;
  const auto format = commonFormat(call, code);
  if (!format) return code;
  std::string older, newer;
  if (!readInput(call.files[0], older, code) || !readInput(call.files[1], newer, code)) return code;
  std::optional<JsonList> records;
  const DiffCount n = diffFiles(
      std::move(older), call.files[0], std::move(newer), call.files[1], *format,
      [&](const FileDiff& head) {
        if (!call.json) {
          for (const FieldChange& c : head.header) put(headerChangeText(c));
          return;
        }
        put(std::string("{\n  \"format\": ") + jsonText(formatName(*format)) + ",\n");
        if (!head.kind.empty()) put("  \"kind\": " + jsonText(head.kind) + ",\n");
        JsonList header("header");
        for (const FieldChange& c : head.header) header.item(changeJson(c));
        header.close();
        records.emplace("records");
      },
      [&](RecordChange&& r) {
        if (call.json)
          records->item(recordChangeJson(r));
        else
          put(recordChangeText(r));
      });
  if (call.json) {
    records->close();
    put("  \"added\": " + std::to_string(n.added) + ",\n  \"removed\": " + std::to_string(n.removed) +
        ",\n  \"changed\": " + std::to_string(n.changed) + ",\n  \"same\": " + (n.same() ? "true" : "false") +
        "\n}\n");
  } else if (!n.same()) {
    put(diffCountText(n));
  }
  return n.same() ? 0 : 1;
}

int check(const Invocation& call) {
  int code = 0;
  const auto format = commonFormat(call, code);
  if (!format) return code;
  std::optional<PictureFolder> pictures;
  if (call.pictures) {
    try {
      pictures.emplace(*call.pictures);
    } catch (const FormatError& e) {
      return fail(e.what(), kTrouble);
    }
    for (const std::string& folder : pictures->unreadable()) fail("cannot read the folder " + folder, kTrouble);
  }
  std::string bytes;
  if (!readInput(call.files[0], bytes, code)) return code;
  const std::vector<Problem> problems =
      checkFile(std::move(bytes), call.files[0], *format, pictures ? &*pictures : nullptr);
  if (call.json) {
    put(std::string("{\n  \"format\": ") + jsonText(formatName(*format)) + ",\n");
    JsonList list("problems");
    for (const Problem& p : problems) {
      json::Object o{{"index", p.index},
                     {"typeName", cp1251ToUtf8(p.name)},
                     {"rule", ruleText(p.rule).id},
                     {"field", p.field},
                     {"caption", p.caption},
                     {"value", cp1251ToUtf8(p.value)},
                     {"message", describe(p, false)}};
      if (p.other >= 0) o.emplace_back("firstIndex", p.other);
      list.item(json::Value(std::move(o)));
    }
    list.close();
    put("  \"count\": " + std::to_string(problems.size()) + "\n}\n");
  } else {
    for (const Problem& p : problems) put(problemText(p));
  }
  // The problems found are printed all the same, but whether a picture is missing was not settled.
  if (pictures && !pictures->unreadable().empty()) return kTrouble;
  return problems.empty() ? 0 : 1;
}

// The type of the files merged: --format, else their names; git's temp files tell none, and then OURS's
// contents do.
std::optional<FileFormat> mergeFormat(const Invocation& call, const std::string& ours, int& code) {
  std::optional<FileFormat> format = call.forcedFormat;
  if (format) return format;
  // Dereferences call.output, so merge has to refuse a call without -o before it gets here.
  for (const std::string* file : {&call.files[0], &call.files[1], &call.files[2], &*call.output}) {
    const auto own = formatFromPath(*file);
    // A name that tells no type is passed over, not refused: one telling name among the four is
    // enough.
    if (!own) continue;
    if (format && *format != *own) {
      code = fail(call.files[0] + " and " + *file + " are files of different types", kTrouble);
      return std::nullopt;
    }
    format = own;
  }
  if (!format)
    if (const auto identity = identifyBytes(ours, true, call.files[1])) format = identity->format;
  if (!format) code = fail("cannot tell the file type of " + call.files[1] + "; use --format", kTrouble);
  return format;
}

json::Value shownJson(const std::optional<json::Value>& v) { return v.value_or(json::Value()); }

// merge: exit 0 with OUT written, 1 for conflicts left (OUT untouched), 2 for trouble.
int merge(const Invocation& call) {
  if (!call.output) return usageError("merge needs -o OUT, the file it writes");
  for (const std::string& file : call.files)
    if (isStandard(file)) return usageError("merge reads BASE, OURS and THEIRS by name, not the standard input");
  if (call.json && isStandard(*call.output)) return usageError("--json and -o - would both print to standard output");
  const std::string& out = *call.output;
  FileLock lock;
  if (holdOut(call, out, lock)) return kTrouble;
  int code = 0;
  // BASE is read as it is merged, not held whole.
  FileReader base;
  FileError baseError;
  if (!base.open(call.files[0], baseError))
    return fail("cannot open " + call.files[0] + ": " + englishReason(baseError), kTrouble);
  std::string ours, theirs;
  if (!readInput(call.files[1], ours, code) || !readInput(call.files[2], theirs, code)) return code;
  const auto format = mergeFormat(call, ours, code);
  if (!format) return code;
  const ByteSource baseBytes = [&](char* to, size_t n) {
    size_t got = 0;
    if (!base.read(to, n, got, baseError))
      throw FormatError("cannot read " + call.files[0] + ": " + englishReason(baseError));
    return got;
  };
  const auto merged =
      mergeFiles(baseBytes, call.files[0], std::move(ours), call.files[1], std::move(theirs), call.files[2], *format);
  MergeResult& r = merged->result;
  if (call.preferTheirs)
    for (size_t i = 0; i < r.conflicts.size(); ++i)
      settle(r, i, *call.preferTheirs ? MergeSide::Theirs : MergeSide::Ours);
  const bool written = r.settled();
  if (call.json) {
    put(std::string("{\n  \"format\": ") + jsonText(formatName(*format)) + ",\n");
    if (!merged->kind.empty()) put("  \"kind\": " + jsonText(merged->kind) + ",\n");
    JsonList records("merged");
    for (size_t i = 0, at = 0; i < r.records.size(); ++i) {
      const MergedRecord& m = r.records[i];
      if (m.from == MergedRecord::From::Nothing) continue;
      if (m.theirsChange)
        records.item(json::Object{{"index", static_cast<int64_t>(at)},
                                  {"typeName", cp1251ToUtf8(merged->name(m))},
                                  {"change", m.ours < 0 ? "added" : "changed"}});
      ++at;
    }
    records.close();
    JsonList conflicts("conflicts");
    for (const MergeConflict& c : r.conflicts) {
      json::Object o;
      if (c.record != MergeConflict::kHeader) o.emplace_back("typeName", cp1251ToUtf8(c.name));
      o.emplace_back("field", c.field);
      if (c.namesakes) o.emplace_back("namesakes", true);
      o.emplace_back("caption", c.caption);
      o.emplace_back("base", shownJson(c.base));
      o.emplace_back("ours", shownJson(c.ours));
      o.emplace_back("theirs", shownJson(c.theirs));
      if (c.chosen) o.emplace_back("chosen", *c.chosen == MergeSide::Ours ? "ours" : "theirs");
      conflicts.item(json::Value(std::move(o)));
    }
    conflicts.close();
    put("  \"fromTheirs\": {\"added\": " + std::to_string(r.added) + ", \"removed\": " + std::to_string(r.removed) +
        ", \"changed\": " + std::to_string(r.changed) + "},\n  \"written\": " + (written ? "true" : "false") +
        "\n}\n");
  }
  for (const MergeConflict& c : r.conflicts) {
    const char* what = !c.chosen ? "конфликт: " : *c.chosen == MergeSide::Ours ? "выбрано наше: " : "выбрано их: ";
    std::cerr << what << conflictText(c) << "\n";
  }
  // Under git OUT is a temp file: the line names the file in the repository.
  if (!written)
    return fail("«" + call.name.value_or(out) + "» не объединён: конфликтов " + std::to_string(r.conflicts.size()) +
                    ", файл оставлен как был. Разрешите их в редакторе (Файл → Объединить…) или командой "
                    "quillon-cli merge --prefer ours|theirs",
                1);
  return writeOut(call, out, [&](const PieceSink& sink) { merged->save(sink); }) == 0 ? 0 : kTrouble;
}

// export and import-csv work on element databases only.
bool isDatabase(const Invocation& call, const std::string& path) {
  const auto format = guessedFormat(call, path);
  return format && fileType(*format).recordsBySignature;
}

DatabaseFile loadedDatabase(LoadResult&& r, const std::string& path) {
  // The error becomes an exception here, so the callers need no test of their own after loading.
  if (r.error) throw FormatError(r.error->message(path));
  if (!r.db.convertedFrom.empty())
    std::cerr << printable("note: " + path + " converted from " + r.db.convertedFrom + " to " + r.db.versionTag) << "\n";
  // `db` is a member of `r` and not a local variable, so without std::move it would be copied.
  return std::move(r.db);
}
DatabaseFile loadedDatabase(const std::string& bytes, const std::string& path, const KindHandler& kind) {
  return loadedDatabase(loadDatabase(bytes, kind), path);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

// --family naming a family the kind lacks: a usage error.
std::optional<int> familyRefused(const Invocation& call, const KindHandler& kind) {
  if (!call.family) return std::nullopt;
  const auto families = csvFamilies(kind);
  if (std::find(families.begin(), families.end(), *call.family) != families.end()) return std::nullopt;
  return usageError(families.empty()
                        ? std::string("the elements of ") + kind.kind().signature + " have no families"
                        : "unknown family \"" + *call.family + "\"; those of " + kind.kind().signature + ": " + joined(families));
}

int exportFile(const Invocation& call) {
  if (call.csv == call.xlsx.has_value()) return usageError("export needs one of --csv and --xlsx OUT, the format it writes");
  if (call.excel && call.xlsx) return usageError("--excel is a style of --csv");
  if (call.raw && !call.xlsx) return usageError("--raw goes with --xlsx; --csv writes field names and codes as it is");
  const std::string& in = call.files[0];
  if (isStandard(in) && !standardInput().ok)
    return fail("cannot read the standard input: " + englishReason(standardInput().error));
  if (!isDatabase(call, in)) return usageError(in + " is not an element database (.dan)");
  // A book never takes the place of a database, this one or another.
  if (call.xlsx && !isStandard(*call.xlsx) && (sameFile(in, *call.xlsx) || identifyFile(*call.xlsx)))
    return fail(*call.xlsx + " is a file of this program, not replaced by a book; nothing written");
  std::string bytes;
  FileError readError;
  if (!readWholeInput(in, bytes, readError)) return fail("cannot open " + in + ": " + englishReason(readError));
  const KindHandler& kind = databaseKind(bytes, in);
  if (const auto refused = familyRefused(call, kind)) return *refused;
  const std::string* family = call.family ? &*call.family : nullptr;
  if (!call.xlsx) {
    // The elements are read one at a time as their rows go out, once every record was checked.
    const CheckedDatabase checked = checkDatabase(bytes, kind);
    loadedDatabase(LoadResult(checked.loaded), in);
    const RecordFeed each = [&](const std::function<void(Source&)>& take) {
      forEachRecord(bytes, kind, checked, take);
    };
    exportCsv(kind, each, family, call.excel ? CsvStyle::Excel : CsvStyle::Plain, put);
    return 0;
  }
  const DatabaseFile db = loadedDatabase(bytes, in, kind);
  std::vector<const Element*> elements;
  elements.reserve(db.elements.size());
  for (const Element& e : db.elements) elements.push_back(&e);
  FileLock lock;
  if (const auto refused = holdOut(call, *call.xlsx, lock)) return *refused;
  try {
    return writeOut(call, *call.xlsx, [&](const PieceSink& sink) { exportXlsx(kind, elements, family, sink, call.raw); });
  } catch (const std::runtime_error& e) {  // a value the book cannot hold, or its temp file
    return fail(*call.xlsx + ": " + e.what() + "; nothing written");
  }
}

// The namesakes a table brought, each once: they went in, as Add lets them.
void tellNamesakes(const std::string& in, const std::vector<std::string>& names) {
  // No namesakes, no note, so the callers need not ask first.
  if (names.empty()) return;
  constexpr size_t kNamed = 20;
  std::string list;
  for (size_t k = 0; k < names.size() && k < kNamed; ++k) list += (k ? ", " : "") + quotedPrintable(names[k]);
  // With 23 names the first 20 are listed, followed by " and 3 more".
  if (names.size() > kNamed) list += " and " + std::to_string(names.size() - kNamed) + " more";
  std::cerr << "note: " << printable(in) << ": " << names.size()
            << " type name(s) held already or repeated, added as namesakes: " << list << "\n";
}

void writeElements(ArchiveWriter& w, const PieceSink& sink, const KindHandler& kind, const Element& e) {
  kind.write(w, e);
  // Passes the bytes on once 65536 or more have gathered, always between two elements. What is
  // left at the end stays in the writer, so every caller has to finish with sink(w.bytes()).
  if (w.bytes().size() >= (1 << 16)) {
    sink(w.bytes());
    w.clear();
  }
}

// A CSV table read from its start at each call, in pieces, never held whole. Should it change between two
// readings, the import stops: the rows counted would not be the rows read.
struct TableReadFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Hand it over with std::ref: the size and time noted at the first reading are state, and a copy
// made before it would take its own first reading for the reference and miss a change.
class TablePieces {
 public:
  explicit TablePieces(const std::string& path) : path_(path) {}
  void operator()(const PutPiece& put) {
    FileReader file;
    FileError error;
    if (!file.open(path_, error)) throw TableReadFailed("cannot open " + path_ + ": " + englishReason(error));
    // The first reading notes size and time; each later one must find them the same before it
    // gives out a byte.
    if (!read_) {
      size_ = file.size();
      modified_ = file.modified();
    } else if (file.size() != size_ || file.modified() != modified_) {
      throw TableReadFailed(path_ + " changed while it was read");
    }
    ++read_;
    std::vector<char> buf(1 << 16);
    uint64_t total = 0;
    for (size_t n = 0;;) {
      if (!file.read(buf.data(), buf.size(), n, error)) throw TableReadFailed("cannot read " + path_ + ": " + englishReason(error));
      // A read of 0 bytes is the end of the file.
      if (n == 0) break;
      total += n;
      put(std::string_view(buf.data(), n));
    }
    // Catches a file that grew or was cut during this reading, which the test at the opening could
    // not see.
    if (total != size_) throw TableReadFailed(path_ + " changed while it was read");
  }

 private:
  // A reference, so the path given to the constructor has to outlive this object; importCsvFile
  // gives it one from `call`.
  const std::string& path_;
  int read_ = 0;
  uint64_t size_ = 0;
  int64_t modified_ = 0;
};

int importTableFile(const Invocation& call) {
  const std::string &in = call.files[0], &out = call.files[1];
  if (isStandard(out)) return usageError("import-csv reads the database OUT before it writes it: OUT cannot be -");
  if (!isDatabase(call, out)) return usageError(out + " is not an element database (.dan)");
  if ((call.deleteMissing || call.dryRun) && !call.update) return usageError("--delete-missing and --dry-run go with --update");
  // Held from the read of OUT to the rename, so that runs at once each add to what the other wrote.
  FileLock lock;
  if (const auto refused = holdOut(call, out, lock)) return *refused;
  std::string csv, old;
  FileError readError;
  // A CSV is read in pieces, twice where its rows are counted first; a book or an ods (or what begins as
  // one) is read whole.
  bool whole = isStandard(in);
  if (whole && !readWholeInput(in, csv, readError))
    return fail("cannot read the standard input: " + englishReason(readError));
  if (!whole) {
    FileReader file;
    if (!file.open(in, readError)) return fail("cannot open " + in + ": " + englishReason(readError));
    std::string start(kTableStart, '\0');
    size_t got = 0;
    for (size_t n = 1; got < start.size() && n;) {
      if (!file.read(start.data() + got, start.size() - got, n, readError))
        return fail("cannot open " + in + ": " + englishReason(readError));
      got += n;
    }
    start.resize(got);
    whole = !readAsCsv(start);
  }
  if (whole && !isStandard(in) && !readWholeFile(in, csv, readError)) return fail("cannot open " + in + ": " + englishReason(readError));
  TablePieces pieces(in);
  const TableReader table = [&](CsvRows& rows) {
    if (whole) return readTable(csv, rows);
    return readCsv(std::ref(pieces), scanCsv(std::ref(pieces)), rows);
  };
  const bool exists = readWholeFile(out, old, readError);
  if (!exists && !(readError.kind == FileError::Kind::System && readError.code == ENOENT))
    return fail("cannot open " + out + ": " + englishReason(readError));
  if (exists && call.like) return usageError("--like is for a new OUT; " + out + " exists");
  if (!exists && call.update) return usageError("--update needs an existing OUT; " + out + " does not exist");
  const KindHandler* kind = nullptr;
  DatabaseFile db;
  if (exists) {
    kind = &databaseKind(old, out);
    if (call.kind && *call.kind != kind->kind().signature)
      return fail(out + " is a database of " + kind->kind().signature + ", not " + *call.kind + "; nothing written");
    db = loadedDatabase(old, out, *kind);
    old = std::string();
  } else if (call.like) {
    const std::string& model = *call.like;
    if (!isDatabase(call, model)) return usageError(model + " is not an element database (.dan)");
    std::string bytes;
    if (!readWholeFile(model, bytes, readError)) return fail("cannot open " + model + ": " + englishReason(readError));
    kind = &databaseKind(bytes, model);
    if (call.kind && *call.kind != kind->kind().signature)
      return fail(model + " is a database of " + kind->kind().signature + ", not " + *call.kind + "; nothing written");
    DatabaseFile like = loadedDatabase(bytes, model, *kind);
    db.versionTag = like.versionTag;
    db.signature = like.signature;
    db.databaseCode = like.databaseCode;
  } else {
    if (!call.kind)
      return usageError(out + " does not exist; name the kind of the new database with --kind SIGNATURE or --like FILE");
    kind = kindBySignature(*call.kind);
    if (!kind) {
      std::vector<std::string> all;
      for (const KindHandler& k : elementKinds()) all.emplace_back(k.kind().signature);
      return usageError("unknown kind \"" + *call.kind + "\"; the kinds: " + joined(all));
    }
    db.versionTag = kind->kind().currentTag;
    db.signature = kind->kind().signature;
  }
  if (const auto refused = familyRefused(call, *kind)) return *refused;
  const std::string* family = call.family ? &*call.family : nullptr;
  const auto header = [&](ArchiveWriter& w, size_t count) {
    writeDatabaseHeader(w, db.versionTag, db.signature, static_cast<int32_t>(count), db.databaseCode.value_or(0));
  };

  if (call.update) {
    CsvImport updated;
    try {
      updated = updateFromTable(*kind, table, db.elements, family, call.deleteMissing);
    } catch (const ExchangeError& e) {  // its reason is in Russian, and so the rest of its line
      return fail(in + ": " + e.what() + "; ничего не записано");
    } catch (const TableReadFailed& e) {
      return fail(e.what() + std::string("; nothing written"));
    }
    csv = std::string();
    if (!updated.note.empty()) std::cerr << printable("note: " + in + ": " + updated.note) << "\n";
    tellNamesakes(in, updated.namesakes);
    // The lines diff prints, the file as it is being the older, each led by the family of its element.
    const char* familyField = kind->declaration().familyField;
    diffElements(*kind, db.elements, updated.elements, [&](RecordChange&& c) {
      if (!familyField) return put(recordChangeText(c));
      const Element& e = c.newIndex >= 0 ? updated.elements[static_cast<size_t>(c.newIndex)]
                                         : db.elements[static_cast<size_t>(c.oldIndex)];
      const std::string lead = "семейство «" + printable(cp1251ToUtf8(kind->field(e, familyField))) + "»: ";
      const std::string lines = recordChangeText(c);
      std::string out;
      for (size_t at = 0; at < lines.size();) {
        const size_t end = std::min(lines.find('\n', at), lines.size() - 1) + 1;
        out += lead;
        out.append(lines, at, end - at);
        at = end;
      }
      put(out);
    });
    if (call.dryRun) return 0;
    if (updated.elements.size() > static_cast<size_t>(INT32_MAX))
      return fail("too many elements for one database; nothing written");
    db.elements = std::vector<Element>();
    return writeOut(call, out, [&](const PieceSink& sink) {
      ArchiveWriter w;
      header(w, updated.elements.size());
      for (const Element& e : updated.elements) writeElements(w, sink, *kind, e);
      sink(w.bytes());
    });
  }

  // A book or an ods is read whole first: its rows cannot be counted without reading it.
  if (whole) {
    CsvImport imported;
    try {
      imported = importCsv(*kind, csv, db.elements, family);
    } catch (const ExchangeError& e) {  // its reason is in Russian, and so the rest of its line
      return fail(in + ": " + e.what() + "; ничего не записано");
    }
    csv = std::string();
    if (db.elements.size() + imported.elements.size() > static_cast<size_t>(INT32_MAX))
      return fail("too many elements for one database; nothing written");
    const int written = writeOut(call, out, [&](const PieceSink& sink) {
      ArchiveWriter w;
      header(w, db.elements.size() + imported.elements.size());
      for (const auto* part : {&db.elements, &imported.elements})
        for (const Element& e : *part) writeElements(w, sink, *kind, e);
      sink(w.bytes());
    });
    if (!imported.note.empty()) std::cerr << printable("note: " + in + ": " + imported.note) << "\n";
    tellNamesakes(in, imported.namesakes);
    return written;
  }
  // Written record by record as the rows pass, the header's count taken from the rows beforehand: no
  // element of the table is held. A row refused drops the temp file, and OUT stays as it was.
  CsvScan scan;
  try {
    scan = scanCsv(std::ref(pieces));
  } catch (const TableReadFailed& e) {
    return fail(e.what() + std::string("; nothing written"));
  }
  const size_t rows = scan.elementRows;
  const size_t count = db.elements.size() + rows;
  if (count > static_cast<size_t>(INT32_MAX)) return fail("too many elements for one database; nothing written");
  CsvImport imported;
  int written = 0;
  try {
    written = writeOut(call, out, [&](const PieceSink& sink) {
      ArchiveWriter w;
      header(w, count);
      for (const Element& e : db.elements) writeElements(w, sink, *kind, e);
      size_t taken = 0;
      imported = importTable(
          *kind, [&](CsvRows& r) { return readCsv(std::ref(pieces), scan, r); }, db.elements, family,
          [&](Element&& e) {
            ++taken;
            writeElements(w, sink, *kind, e);
          });
      if (taken != rows) throw TableReadFailed(in + " changed while it was read");
      sink(w.bytes());
    });
  } catch (const ExchangeError& e) {  // its reason is in Russian, and so the rest of its line
    return fail(in + ": " + e.what() + "; ничего не записано");
  } catch (const TableReadFailed& e) {
    return fail(e.what() + std::string("; nothing written"));
  }
  if (!imported.note.empty()) std::cerr << printable("note: " + in + ": " + imported.note) << "\n";
  tellNamesakes(in, imported.namesakes);
  return written;
}

// A table that needs more memory than there is is refused like a bad one: a write under way drops its temp
// file, and OUT stays as it was.
int importCsvFile(const Invocation& call) {
  try {
    return importTableFile(call);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return fail(call.files[0] + ": not enough memory to read it; nothing written");
}

const Command kCommands[] = {
    {"dump", {"FILE"}, {"print FILE as JSON"}, dump},
    {"convert", {"IN", "OUT"}, {"write IN in the current layout to OUT"}, convert, {"--force"}},
    {"import", {"JSON", "OUT"}, {"write OUT from a JSON dump"}, import, {"--force"}},
    {"export", {"FILE"}, {"print the elements of the database FILE as CSV (--csv),", "or write them as an Excel book (--xlsx OUT) headed", "by the columns' captions, codes as their texts"}, exportFile, {"--csv", "--xlsx", "--family", "--excel", "--raw", "--force"}},
    {"import-csv", {"TABLE", "OUT"}, {"add the rows of TABLE (CSV, .xlsx or .ods, told by", "its contents) to the database OUT, or make", "OUT (of the kind --kind names, or like --like's)", "when it does not exist; --update: update OUT's", "elements by type name within each row's family,", "printing the changes"}, importCsvFile, {"--kind", "--like", "--family", "--update", "--delete-missing", "--dry-run", "--force"}},
    {"info", {"FILE"}, {"a short summary of FILE"}, info},
    {"diff", {"OLD", "NEW"}, {"the records added, removed and changed from OLD to NEW;", "exit 0: the same, 1: they differ, 2: trouble"}, diff, {"--json"}, kTrouble},
    {"check", {"FILE"}, {"the problems found in FILE, one a line;", "exit 0: none, 1: some, 2: trouble"}, check, {"--json", "--pictures"}, kTrouble},
    {"merge", {"BASE", "OURS", "THEIRS"}, {"merge OURS and THEIRS, both changed from BASE,", "record by record and field by field into OUT (-o);", "exit 0: written, 1: conflicts (OUT untouched), 2: trouble"}, merge, {"--output", "--prefer", "--name", "--json", "--force"}, kTrouble},
    {"git-setup", {}, {"set git up to show these files' changes with dump", "and merge them with merge"}, gitSetup, {"--print", "--global"}},
};

}  // namespace

std::span<const Command> commands() { return kCommands; }

}  // namespace quillon::cli
