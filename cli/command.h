#pragma once
// A command of quillon-cli. The table of them is the one place a command is added: the usage text, --help,
// the dispatch and the bash completion are all made from it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {
enum class FileFormat;
}

namespace quillon::cli {

struct Invocation {
  std::vector<std::string> files;  // exactly as many as the command has arguments
  std::optional<FileFormat> forcedFormat;
  bool json = false;                    // --json
  std::optional<std::string> pictures;  // --pictures DIR
  bool csv = false;                     // --csv
  bool excel = false;                   // --excel
  bool raw = false;                     // --raw
  std::optional<std::string> xlsx;      // --xlsx OUT
  std::optional<std::string> family;    // --family F
  std::optional<std::string> kind;      // --kind SIGNATURE
  std::optional<std::string> like;      // --like FILE: a new OUT's header taken from FILE
  bool update = false;                  // --update: rows update the elements of their type name
  bool deleteMissing = false;           // --delete-missing
  bool dryRun = false;                  // --dry-run
  bool force = false;                   // --force: OUT replaced even when read-only
  std::optional<std::string> output;    // -o, --output OUT
  std::optional<bool> preferTheirs;     // --prefer ours|theirs
  std::optional<std::string> name;      // --name NAME: the merged file as its messages call it
  bool global = false;                  // --global
  bool print = false;                   // --print
};

struct Command {
  std::string_view name;
  std::vector<std::string_view> arguments;  // named as in the usage text; their number is checked before the action
  std::vector<std::string_view> about;      // the description in the usage text, an entry a line
  // Returns the exit code. The dispatcher reports a FormatError it throws, and a json::Error as one in the
  // first file.
  int (*action)(const Invocation&);
  std::vector<std::string_view> options = {};  // those it takes of the options some commands refuse
  int failure = 1;  // the exit code of a file that cannot be read; diff and check keep 1 for "differs"
};

// In the order the usage text lists them.
std::span<const Command> commands();

// How an action reports. Names and texts from the command line or a file may hold control characters:
// every message is escaped.
int fail(const std::string& why, int code = 1);  // a file cannot be read, parsed or written
int usageError(const std::string& why);  // exit code 2, followed by the hint to --help
void put(std::string_view text);         // to standard output; a failure ends the program with exit code 2

}  // namespace quillon::cli
