// The command line of quillon-cli: its options, the usage, and how an action reports.
#include "command_line.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "core/session/licence.h"
#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/formats/formats.h"
#include "core/kinds/kinds.h"

namespace quillon::cli {
namespace {

// Turns argv into a CommandLine by way of kOptions, whose rows hold each option's spelling, help
// text, scope and the function that stores its value. readCommandLine answers --help first, then
// walks the words: options write into the Invocation, the rest become the command and its files.
// Whether the command takes those options is checked after the walk, since options may come before
// the command. A storing function returns an empty string, or the refusal that usageError prints.
// The usage texts come from the same table and commands(), and output that cannot be written
// surfaces as OutputFailed.
template <bool Invocation::*Flag>
std::string setFlag(Invocation& call, const std::string&) {
  call.*Flag = true;
  return {};
}

// Stores the value unchecked, even an empty one: "--name=" leaves the field set to an empty
// string, which differs from unset. When an option is repeated, the last value wins.
template <std::optional<std::string> Invocation::*Text>
std::string keepText(Invocation& call, const std::string& value) {
  call.*Text = value;
  return {};
}

// The side is checked before anything is stored, so preferTheirs stays unset unless the option was
// given properly: false means ours, true means theirs.
std::string takePrefer(Invocation& call, const std::string& side) {
  if (side != "ours" && side != "theirs") return "--prefer takes ours or theirs, not \"" + side + "\"";
  call.preferTheirs = side == "theirs";
  return {};
}

std::string takeFormat(Invocation& call, const std::string& name) {
  // The optional serves as the check too: an unknown name leaves it empty, and that is what
  // produces the refusal.
  call.forcedFormat = formatFromName(name);
  return call.forcedFormat ? std::string() : "unknown format \"" + name + "\"";
}

// "dan|cod|pl|infover": the names of the file types, in their table's order.
std::string_view formatWords() {
  // Static because the function returns a view, which the --format row of kOptions keeps; the
  // string must outlive the table's use.
  static const std::string words = [] {
    std::string w;
    for (const FileType& t : fileTypes()) w += (w.empty() ? "" : "|") + std::string(t.name);
    return w;
  }();
  return words;
}

// The --kind row holds this function rather than its result, so the list is made only when the
// completion asks for it.
std::vector<std::string> kindSignatures() {
  std::vector<std::string> signatures;
  for (const KindHandler& k : elementKinds()) signatures.emplace_back(k.kind().signature);
  return signatures;
}

using Scope = Option::Scope;
using Completion = Option::Completion;

// Rows appear in the usage text in this order. An empty value marks a flag, which never consumes
// the next word. Rows with an answer have no take, so readCommandLine must test answer first. An
// option of scope Commands must also be listed by some command, or checkTables in quillon-cli-doc
// refuses the tables. Fields must be named in the order Option declares them.
const Option kOptions[] = {
    {.name = "--format",
     .value = formatWords(),
     .about = {"the file type, instead of guessing it from the name",
               "(import: from OUT's name, else the document's \"format\")"},
     .scope = Scope::Every,
     .take = takeFormat,
     .missing = "needs a value",
     .completion = Completion::Alternatives},
    {.name = "--json", .about = {"print one JSON document"}, .take = setFlag<&Invocation::json>},
    {.name = "--pictures",
     .value = "DIR",
     .about = {"also find the file of every picture named,", "as DIR/NAME.gif in any case, in DIR or below"},
     .take = keepText<&Invocation::pictures>,
     .missing = "needs a folder",
     .completion = Completion::Folders},
    {.name = "--csv", .about = {"write CSV (RFC 4180, UTF-8, CRLF)"}, .take = setFlag<&Invocation::csv>},
    {.name = "--xlsx",
     .value = "OUT",
     .about = {"write the Excel book OUT (.xlsx): every cell", "text, the header frozen and filtered"},
     .take = keepText<&Invocation::xlsx>,
     .missing = "needs a file name",
     .completion = Completion::Files},
    {.name = "--family",
     .value = "F",
     .about = {"only the elements of family F (a subgroup's", "family code, as BT), with that family's columns"},
     .take = keepText<&Invocation::family>,
     .missing = "needs a family code"},
    {.name = "--excel", .about = {"UTF-8 for Excel: a byte-order mark and ';'"}, .take = setFlag<&Invocation::excel>},
    {.name = "--raw",
     .about = {"a book of field names and stored values,", "as --csv writes them, for programs"},
     .take = setFlag<&Invocation::raw>},
    {.name = "--kind",
     .value = "SIGNATURE",
     .about = {"the kind of a new OUT (as the dump's", "\"signature\", e.g. SPECIFIC_DAN_TRANZ)"},
     .take = keepText<&Invocation::kind>,
     .missing = "needs a kind's signature",
     .completion = Completion::Words,
     .words = kindSignatures},
    {.name = "--like",
     .value = "FILE",
     .about = {"a new OUT takes the kind, version tag", "and database code of the database FILE"},
     .take = keepText<&Invocation::like>,
     .missing = "needs a database file",
     .completion = Completion::Files},
    {.name = "--update",
     .about = {"rows update the elements of their type name", "(namesakes in order); the rest are added"},
     .take = setFlag<&Invocation::update>},
    {.name = "--delete-missing",
     .about = {"with --update: elements no row", "matches are removed"},
     .take = setFlag<&Invocation::deleteMissing>},
    {.name = "--dry-run",
     .about = {"with --update: print the changes,", "write nothing"},
     .take = setFlag<&Invocation::dryRun>},
    {.name = "--force", .about = {"replace OUT even when", "it is read-only, held open by an editor", "of Quillon, or cannot be locked"}, .take = setFlag<&Invocation::force>},
    {.name = "--output",
     .value = "OUT",
     .about = {"(-o) the merged file; it may be OURS"},
     .take = keepText<&Invocation::output>,
     .missing = "needs a file name",
     .alias = "-o",
     .completion = Completion::Files},
    {.name = "--prefer",
     .value = "ours|theirs",
     .about = {"settle every conflict that way,", "and write OUT"},
     .take = takePrefer,
     .missing = "needs ours or theirs",
     .completion = Completion::Alternatives},
    {.name = "--name",
     .value = "NAME",
     .about = {"the merged file as the messages name it", "(git's temp files tell nothing)"},
     .take = keepText<&Invocation::name>,
     .missing = "needs a file name",
     .completion = Completion::Files},
    {.name = "--print",
     .about = {"print the attributes and the", "settings instead of writing them"},
     .take = setFlag<&Invocation::print>},
    {.name = "--global",
     .about = {"for every repository of the user,", "not the current one"},
     .take = setFlag<&Invocation::global>},
    {.name = "--version",
     .about = {"print the version and the licence"},
     .scope = Scope::Answer,
     .answer = [] { return std::string("quillon-cli " QUILLON_VERSION "\n") + kLicenceNotice; }},
    {.name = "--help", .scope = Scope::Answer, .answer = [] { return usageText(); }, .alias = "-h"},
};

// Writes one line for each entry of about, so an option without a description, such as --help,
// adds nothing to the usage. The prefix goes before the first entry only.
void addEntry(std::string& text, std::string_view synopsis, const std::vector<std::string_view>& about,
              std::string_view prefix = {}) {
  constexpr size_t kAboutColumn = 37;
  std::string line = "  " + std::string(synopsis);
  for (size_t i = 0; i < about.size(); ++i) {
    // Pads to column 37 but leaves at least one space after a long synopsis: "  --json" grows from
    // 8 to 37 characters, while a line of 42 grows to 43.
    line.resize(std::max(kAboutColumn, line.size() + 1), ' ');
    text += line.append(i == 0 ? prefix : "").append(about[i]) += '\n';
    // The following lines start empty, so the padding alone brings them to the column of the
    // descriptions.
    line.clear();
  }
}

// Compares with the full name, so callers pass Option::name and not the alias typed on the line.
bool takes(const Command& c, std::string_view option) {
  return std::find(c.options.begin(), c.options.end(), option) != c.options.end();
}

// "diff, check: ", the commands that take an option.
std::string takenBy(const Option& o) {
  std::string names;
  for (const Command& c : commands())
    if (takes(c, o.name)) names.append(names.empty() ? "" : ", ").append(c.name);
  return names.empty() ? names : names + ": ";
}

// --help and --version answer at once, whatever else is on the line.
int answer(std::string_view text) {
  put(text);
  // Flushed before 0 is returned, so that a failed write becomes OutputFailed and not a successful
  // exit.
  flushOutput();
  return 0;
}

const Command* findCommand(std::string_view name) {
  for (const Command& c : commands())
    if (c.name == name) return &c;
  return nullptr;
}

// The option `word` names, and its value when joined to it.
const Option* findOption(const std::string& word, std::optional<std::string>& joined) {
  for (const Option& o : kOptions) {
    // An exact match leaves joined empty, which tells the caller that a value, if the option takes
    // one, is in the next word.
    if (word == o.name || (!o.alias.empty() && word == o.alias)) return &o;
    // For "--name=x" the character after the 6 of "--name" is '=', and joined becomes "x". The
    // length test keeps that index inside the word. Only the full name joins: "-o=x" matches
    // nothing, and neither does "--json=1", as a flag has no value.
    if (!o.value.empty() && word.size() > o.name.size() && word.starts_with(o.name) && word[o.name.size()] == '=') {
      joined = word.substr(o.name.size() + 1);
      return &o;
    }
  }
  return nullptr;
}


// The command --help is asked about: the first word that is no option nor an option's value, up to "--"
// or the one after it. Null for none.
const Command* helpSubject(int argc, char** argv, std::string& unknown) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      // The word after "--" is the subject even when it begins with '-'.
      if (i + 1 < argc) unknown = argv[i + 1];
      break;
    }
    std::optional<std::string> joined;
    if (const Option* o = findOption(word, joined)) {
      // Skips the value in the next word; otherwise "--format dan check --help" would take dan for
      // the command.
      if (!o->value.empty() && !joined) ++i;
      continue;
    }
    if (word.size() > 1 && word[0] == '-') continue;
    unknown = word;
    break;
  }
  // The unknown string first holds the candidate word and is cleared once it proves to be a
  // command. A null result thus has two meanings: with unknown empty no command was named,
  // otherwise unknown is the word to complain about.
  if (unknown.empty()) return nullptr;
  const Command* c = findCommand(unknown);
  if (c) unknown.clear();
  return c;
}

// Looks at whole words without regard to options that await a value, and stops at "--", after
// which "--help" is an ordinary name.
bool asksHelp(int argc, char** argv) {
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") return true;
  return false;
}

// The command a usage error's hint points to, once the line named it.
const Command* hinted = nullptr;

}  // namespace

std::span<const Option> options() { return kOptions; }

const std::string& usageText() {
  // Built on the first call and kept, so the reference returned stays valid until the program
  // ends.
  static const std::string text = [] {
    std::string t = "usage:\n";
    for (const Command& c : commands()) {
      std::string synopsis = "quillon-cli " + std::string(c.name);
      for (const std::string_view argument : c.arguments) synopsis.append(" ").append(argument);
      addEntry(t, synopsis, c.about);
    }
    t += "options:\n";
    for (const Option& o : kOptions) {
      std::string synopsis(o.name);
      if (!o.value.empty()) synopsis.append(" ").append(o.value);
      addEntry(t, synopsis, o.about, o.scope == Scope::Commands ? takenBy(o) : std::string());
    }
    t += "quillon-cli COMMAND --help prints the usage of one command. A FILE, IN, JSON or TABLE of - is\n"
         "the standard input; an OUT of - (convert, import, export --xlsx, merge -o) the standard output.\n"
         "-- ends the options.\n";
    return t;
  }();
  return text;
}

std::string commandUsage(const Command& c) {
  std::string synopsis = "quillon-cli " + std::string(c.name) + " [OPTION...]";
  for (const std::string_view argument : c.arguments) synopsis.append(" ").append(argument);
  std::string t = "usage: " + synopsis + "\n";
  for (const std::string_view line : c.about) t.append("  ").append(line) += '\n';
  t += "options:\n";
  for (const Option& o : kOptions) {
    // Keeps the options every command takes and those this command lists. All of them apply here,
    // so the entries carry no list of commands in front.
    if (o.scope == Scope::Answer || (o.scope == Scope::Commands && !takes(c, o.name))) continue;
    std::string entry(o.name);
    if (!o.value.empty()) entry.append(" ").append(o.value);
    addEntry(t, entry, o.about);
  }
  return t;
}

// Ends in one of two ways: exitCode is set after an answer or a refusal, or command is set once
// all the checks have passed. The first fault found is the one reported.
CommandLine readCommandLine(int argc, char** argv) {
  std::vector<std::string> words;
  std::vector<std::string_view> given;  // the options some commands refuse
  CommandLine line;
  // Prints the message at once and yields a copy of the line with its exit code, so a caller has
  // to return it straight away.
  const auto refuse = [&](const std::string& why) {
    line.exitCode = usageError(why);
    return line;
  };
  // A command named in an earlier call must not appear in this call's hint.
  hinted = nullptr;
  // --help answers whatever else is on the line; after a command's name, with that command's usage.
  if (asksHelp(argc, argv)) {
    std::string unknown;
    const Command* subject = helpSubject(argc, argv, unknown);
    if (!unknown.empty()) return refuse("unknown command \"" + unknown + "\"");
    line.exitCode = answer(subject ? commandUsage(*subject) : usageText());
    return line;
  }
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    std::optional<std::string> value;
    // Only the first "--" is dropped; a second one is kept as an ordinary word.
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
      continue;
    }
    const Option* o = optionsEnded ? nullptr : findOption(word, value);
    if (!o) {
      // "-" alone names the standard input or output.
      if (!optionsEnded && word.size() > 1 && word[0] == '-') return refuse("unknown option \"" + word + "\"");
      // Set as soon as the first plain word is seen, so a refusal later in the walk already points
      // to that command's own help.
      if (words.empty()) hinted = findCommand(word);
      words.push_back(word);
      continue;
    }
    // Answers where it is met: a bad option before --version is still refused, while whatever
    // follows is not read.
    if (o->answer) {
      line.exitCode = answer(o->answer());
      return line;
    }
    if (!o->value.empty() && !value) {
      if (i + 1 >= argc) return refuse(std::string(o->name) + " " + std::string(o->missing));
      // Takes the next word whatever it looks like, so "--name --raw" stores "--raw" as the name
      // and does not set the flag.
      value = argv[++i];
    }
    if (const std::string refusal = o->take(line.call, value.value_or("")); !refusal.empty()) return refuse(refusal);
    // Keeps the table's name and not the word typed, so "-o" is later checked as "--output". The
    // check has to wait because the command may not have been read yet.
    if (o->scope == Scope::Commands) given.push_back(o->name);
  }
  if (words.empty()) return refuse("no command");
  const Command* command = findCommand(words[0]);
  if (!command) return refuse("unknown command \"" + words[0] + "\"");
  for (const std::string_view option : given)
    if (!takes(*command, option)) return refuse(words[0] + " takes no " + std::string(option));
  line.call.files.assign(words.begin() + 1, words.end());
  // This is what lets an action index files without checking their number.
  if (line.call.files.size() != command->arguments.size())
    return refuse(words[0] + " takes " + std::to_string(command->arguments.size()) + " file name(s)");
  line.command = command;
  return line;
}

void flushOutput() {
  // Output is buffered, so a full disk may show only here, after every put has seemed to succeed.
  std::cout.flush();
  if (!std::cout) throw OutputFailed{};
}

int usageError(const std::string& why) {
  // With diff already read the hint says "quillon-cli diff --help"; before any known command it
  // says "quillon-cli --help".
  const std::string help = "quillon-cli " + (hinted ? std::string(hinted->name) + " " : std::string()) + "--help";
  std::cerr << "quillon-cli: " << printable(why) << "\nTry '" << help << "' for the usage.\n";
  return 2;
}

int fail(const std::string& why, int code) {
  std::cerr << "quillon-cli: " << printable(why) << "\n";
  return code;
}

void put(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  // A failed stream stays failed, so later calls throw as well.
  if (!std::cout) throw OutputFailed{};
}

}  // namespace quillon::cli
