// quillon-cli: the file formats from the command line.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "archive/codec.h"
#include "archive/file_io.h"
#include "command.h"
#include "formats/formats.h"
#include "kinds/kinds.h"
#include "json/json.h"

namespace quillon::cli {
namespace {

struct Option {
  std::string_view synopsis;
  std::vector<std::string_view> about;
};

const Option kOptions[] = {
    {"--format dan|cod|pl|infover",
     {"the file type, instead of guessing it from the name",
      "(import: from OUT's name, else the document's \"format\")"}},
    {"--json", {"diff, check: print one JSON document"}},
    {"--pictures DIR", {"check: also find the file of every picture named,", "as DIR/NAME.gif in any case, in DIR or below"}},
    {"--csv", {"export: write CSV (RFC 4180, UTF-8, CRLF)"}},
    {"--family F", {"export: only the elements of family F (a subgroup's", "family code, as BT), with that family's columns"}},
    {"--excel", {"export: UTF-8 for Excel: a byte-order mark and ';'"}},
    {"--kind SIGNATURE", {"import-csv: the kind of a new OUT (as the dump's", "\"signature\", e.g. SPECIFIC_DAN_TRANZ)"}},
    {"--force", {"convert, import, import-csv: replace OUT even when", "it is read-only"}},
    {"--version", {"print the version"}},
};

void addEntry(std::string& text, std::string_view synopsis, const std::vector<std::string_view>& about) {
  constexpr size_t kAboutColumn = 37;
  std::string line = "  " + std::string(synopsis);
  for (const std::string_view part : about) {
    line.resize(std::max(kAboutColumn, line.size() + 1), ' ');
    text += line.append(part) += '\n';
    line.clear();
  }
}

const std::string& usageText() {
  static const std::string text = [] {
    std::string t = "usage:\n";
    for (const Command& c : commands()) {
      std::string synopsis = "quillon-cli " + std::string(c.name);
      for (const std::string_view argument : c.arguments) synopsis.append(" ").append(argument);
      addEntry(t, synopsis, c.about);
    }
    t += "options:\n";
    for (const Option& o : kOptions) addEntry(t, o.synopsis, o.about);
    return t;
  }();
  return text;
}

// Standard output could not take what was written (a full disk, a closed pipe).
struct OutputFailed {};

void flushOutput() {
  std::cout.flush();
  if (!std::cout) throw OutputFailed{};
}

// Exit code 2, trouble, for every command: to diff and check 1 means "they differ" or "problems found".
int outputFailed() {
  std::cout.clear();
  return fail("cannot write to standard output", 2);
}

// --help and --version answer at once, whatever else is on the line.
int answer(std::string_view text) {
  put(text);
  flushOutput();
  return 0;
}

const Command* findCommand(std::string_view name) {
  for (const Command& c : commands())
    if (c.name == name) return &c;
  return nullptr;
}

int run(int argc, char** argv) {
  std::vector<std::string> words, given;
  Invocation call;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--format") {
      if (i + 1 >= argc) return usageError("--format needs a value");
      call.forcedFormat = formatFromName(argv[++i]);
      if (!call.forcedFormat) return usageError(std::string("unknown format \"") + argv[i] + "\"");
    } else if (a.rfind("--format=", 0) == 0) {
      call.forcedFormat = formatFromName(a.substr(9));
      if (!call.forcedFormat) return usageError("unknown format \"" + a.substr(9) + "\"");
    } else if (a == "--json") {
      call.json = true;
      given.push_back(a);
    } else if (a == "--pictures" || a.rfind("--pictures=", 0) == 0) {
      if (a == "--pictures" && i + 1 >= argc) return usageError("--pictures needs a folder");
      call.pictures = a == "--pictures" ? std::string(argv[++i]) : a.substr(11);
      given.push_back("--pictures");
    } else if (a == "--csv" || a == "--excel" || a == "--force") {
      (a == "--csv" ? call.csv : a == "--excel" ? call.excel : call.force) = true;
      given.push_back(a);
    } else if (a == "--family" || a.rfind("--family=", 0) == 0 || a == "--kind" || a.rfind("--kind=", 0) == 0) {
      const bool family = a.rfind("--family", 0) == 0;
      const std::string name = family ? "--family" : "--kind";
      const bool separate = a == name;
      if (separate && i + 1 >= argc) return usageError(name + (family ? " needs a family code" : " needs a kind's signature"));
      (family ? call.family : call.kind) = separate ? std::string(argv[++i]) : a.substr(name.size() + 1);
      given.push_back(name);
    } else if (a == "-h" || a == "--help") {
      return answer(usageText());
    } else if (a == "--version") {
      return answer("quillon-cli " QUILLON_VERSION "\n");
    } else {
      words.push_back(a);
    }
  }
  if (words.empty()) return usageError("no command");
  const Command* command = findCommand(words[0]);
  if (!command) return usageError("unknown command \"" + words[0] + "\"");
  for (const std::string& option : given)
    if (std::find(command->options.begin(), command->options.end(), option) == command->options.end())
      return usageError(words[0] + " takes no " + option);
  call.files.assign(words.begin() + 1, words.end());
  if (call.files.size() != command->arguments.size())
    return usageError(words[0] + " takes " + std::to_string(command->arguments.size()) + " file name(s)");

  try {
    const int code = command->action(call);
    // Whatever the result, it is one only once standard output has taken all of it: a report lost on the
    // way must not pass for "they differ" or "problems found".
    flushOutput();
    return code;
  } catch (const FormatError& e) {
    return fail(e.what(), command->failure);
  } catch (const json::Error& e) {
    return fail(call.files[0] + ": " + e.what(), command->failure);
  } catch (const OutputFailed&) {
    return outputFailed();
  } catch (const std::bad_alloc&) {
    return fail("out of memory", command->failure);
  }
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

}  // namespace

int usageError(const std::string& why) {
  std::cerr << "quillon-cli: " << printable(why) << "\n" << usageText();
  return 2;
}

int fail(const std::string& why, int code) {
  std::cerr << "quillon-cli: " << printable(why) << "\n";
  return code;
}

void put(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!std::cout) throw OutputFailed{};
}

}  // namespace quillon::cli

int main(int argc, char** argv) {
  using namespace quillon::cli;
  removeTempFileOnSignals();
  try {
    // A kind whose declaration contradicts itself stops here, before any file is touched.
    quillon::elementKinds();
    return run(argc, argv);
  } catch (const quillon::DeclarationError& e) {
    std::cerr << "quillon-cli: " << e.what() << "\n";
    return 70;
  } catch (const OutputFailed&) {
    return outputFailed();
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}
