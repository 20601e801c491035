// quillon-cli: the file formats from the command line.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "archive/codec.h"
#include "archive/file_io.h"
#include "json/file_source.h"
#include "json/json.h"

using namespace quillon;

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  quillon-cli dump FILE              print FILE as JSON\n"
    "  quillon-cli convert IN OUT         write IN in the current layout to OUT\n"
    "  quillon-cli import JSON OUT        write OUT from a JSON dump\n"
    "  quillon-cli info FILE              a short summary of FILE\n"
    "options:\n"
    "  --format dan|cod|pl|infover        the file type, instead of guessing it from the name\n"
    "                                     (import: from OUT's name, else the document's \"format\")\n";

// Names and texts from the command line or a file may hold control characters: every line is escaped.
int usage(const std::string& why) {
  std::cerr << "quillon-cli: " << printable(why) << "\n" << kUsage;
  return 2;
}

int fail(const std::string& why) {
  std::cerr << "quillon-cli: " << printable(why) << "\n";
  return 1;
}

// Standard output could not take what was written (a full disk, a closed pipe).
struct OutputFailed {};

void put(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!std::cout) throw OutputFailed{};
}

void flushOutput() {
  std::cout.flush();
  if (!std::cout) throw OutputFailed{};
}

std::string writeFailure(const std::string& path, const FileError& e) {
  return "cannot write " + path + ": " + englishReason(e) + (e.oldFileKept ? "; the old file is unchanged" : "");
}

// An interrupted write leaves no temp file behind; the old file is untouched as the rename never happened.
extern "C" void onTerminatingSignal(int sig) {
  removePendingTempFile();
  std::raise(sig);  // the handler was reset to the default: it ends the process once this returns
}

void removeTempFileOnSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction sa {}, old {};
    sa.sa_handler = onTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, &old);
    if (old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);  // as under nohup: stay ignored
  }
}

int run(int argc, char** argv) {
  std::vector<std::string> args;
  std::optional<FileFormat> forced;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--format") {
      if (i + 1 >= argc) return usage("--format needs a value");
      forced = formatFromName(argv[++i]);
      if (!forced) return usage(std::string("unknown format \"") + argv[i] + "\"");
    } else if (a.rfind("--format=", 0) == 0) {
      forced = formatFromName(a.substr(9));
      if (!forced) return usage("unknown format \"" + a.substr(9) + "\"");
    } else if (a == "-h" || a == "--help") {
      put(kUsage);
      flushOutput();
      return 0;
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return usage("no command");
  const std::string cmd = args[0];
  const size_t want = (cmd == "dump" || cmd == "info") ? 2 : (cmd == "convert" || cmd == "import") ? 3 : 0;
  if (want == 0) return usage("unknown command \"" + cmd + "\"");
  if (args.size() != want) return usage(cmd + " takes " + std::to_string(want - 1) + " file name(s)");

  // The input's type; an import's output type may come from the document, so it is decided after reading.
  auto format = forced ? forced : formatFromPath(cmd == "import" ? args[2] : args[1]);
  if (!format && cmd != "import") return usage("cannot tell the file type of " + args[1] + "; use --format");

  FileError writeError;
  try {
    if (cmd == "import") {
      // The document is read in two passes, item by item, and the file written as the records come.
      FileTextSource source(args[1]);
      const auto named = declaredFormat(source);
      if (!forced && format && named && *format != *named)
        return fail("the name " + args[2] + " says " + formatName(*format) + " but the document's \"format\" is \"" +
                    formatName(*named) + "\"; nothing written");
      if (!format) format = named;
      if (!format)
        return usage("cannot tell the file type of " + args[2] +
                     " from its name or the document's \"format\"; use --format");
      const auto produce = [&](const PieceSink& put) { importFile(source, *format, put); };
      if (!writeFileAtomic(args[2], produce, writeError)) return fail(writeFailure(args[2], writeError));
      return 0;
    }
    std::string bytes;
    FileError readError;
    if (!readWholeFile(args[1], bytes, readError))
      return fail("cannot open " + args[1] + ": " + englishReason(readError));
    // A convert finds faults in the records as it writes them, and then drops its temp file.
    const auto loaded = loadFile(std::move(bytes), *format, args[1], cmd != "convert");
    if (const auto note = loaded->note(); !note.empty()) std::cerr << printable(note) << "\n";
    if (cmd == "dump") {
      loaded->writeDump(put);
    } else if (cmd == "info") {
      put(loaded->summary());
    } else if (!writeFileAtomic(args[2], [&](const PieceSink& put) { loaded->save(put); }, writeError)) {
      return fail(writeFailure(args[2], writeError));
    }
    flushOutput();
    return 0;
  } catch (const FormatError& e) {
    return fail(e.what());
  } catch (const json::Error& e) {
    return fail(args[1] + ": " + e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  removeTempFileOnSignals();
  try {
    return run(argc, argv);
  } catch (const OutputFailed&) {
    std::cout.clear();
    return fail("cannot write to standard output");
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}
