#pragma once
// The options of quillon-cli. Their table is the one place an option is added: the command line is read
// with it, the usage is written from it, and so are the bash completion and the manual's option headings
// (cli/cli_doc.cpp, when the program is built).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"

namespace quillon::cli {

struct Option {
  enum class Scope {
    Commands,  // taken by the commands whose `options` name it; the others refuse it
    Every,     // taken by every command
    Answer,    // answered at once, whatever else is on the line
  };
  enum class Completion {
    Nothing,       // the shell offers nothing for its value
    Folders,
    Files,
    Alternatives,  // the words of `value`, as "dan|cod|pl|infover" lists them
    Words,         // those `words` gives
  };

  // "--pictures"; one with a value takes it as the next word or joined to the name ("--pictures=DIR").
  std::string_view name = {};
  std::string_view value = {};  // the value as the usage names it ("DIR"); empty: a switch
  // The usage's lines, after the commands that take it; none: the usage leaves it out (--help, whose
  // answer the usage is).
  std::vector<std::string_view> about = {};
  Scope scope = Scope::Commands;
  // Takes the value (empty for a switch) into the call; a text back is a usage error. Not for an answer.
  std::string (*take)(Invocation&, const std::string&) = nullptr;
  std::string (*answer)() = nullptr;  // the text an answer prints
  std::string_view missing = {};      // after the name, when the value is missing: "needs a folder"
  std::string_view alias = {};        // "-h"
  Completion completion = Completion::Nothing;
  std::vector<std::string> (*words)() = nullptr;
};

// In the order the usage lists them.
std::span<const Option> options();

// The command named first on the command line, with its call; or, when `command` is null, the exit code of
// an answer printed or of a usage error reported.
struct CommandLine {
  const Command* command = nullptr;
  Invocation call;
  int exitCode = 0;
};
CommandLine readCommandLine(int argc, char** argv);

const std::string& usageText();
std::string commandUsage(const Command& c);  // what "quillon-cli COMMAND --help" prints

// Standard output could not take what was written (a full disk, a closed pipe).
struct OutputFailed {};
void flushOutput();  // throws OutputFailed

}  // namespace quillon::cli
