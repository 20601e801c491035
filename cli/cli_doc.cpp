// quillon-cli-doc: writes quillon-cli's bash completion and manual source from their templates in doc/ and the
// tables of commands and options, so that neither can offer an option the program lacks or miss one.
//   quillon-cli-doc bash|man TEMPLATE OUT
// The completion's "@NAME@" words are filled in; in the manual, a line "@--option" becomes the option's
// heading. A template that lacks an option, or describes one the table lacks, stops the build.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

using namespace quillon::cli;

struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const Option* optionNamed(std::string_view name) {
  for (const Option& o : options())
    if (o.name == name) return &o;
  return nullptr;
}

// The two tables agree: a command takes only options of the table, and every option some command takes
// is taken by one.
void checkTables() {
  for (const Command& c : commands())
    for (const std::string_view name : c.options) {
      const Option* o = optionNamed(name);
      if (!o || o->scope != Option::Scope::Commands)
        throw Refused("the command " + std::string(c.name) + " names " + std::string(name) +
                      ", which is no option of the table taken by some commands only");
    }
  for (const Option& o : options()) {
    const bool taken = std::any_of(commands().begin(), commands().end(), [&](const Command& c) {
      return std::find(c.options.begin(), c.options.end(), o.name) != c.options.end();
    });
    if (o.scope == Option::Scope::Commands && !taken) throw Refused("no command takes " + std::string(o.name));
  }
}

std::string joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string s;
  for (const std::string& w : words) s.append(s.empty() ? "" : separator).append(w);
  return s;
}

// Words the completion offers go into a double-quoted word list unescaped.
std::vector<std::string> checkedWords(const Option& o, std::vector<std::string> words) {
  for (const std::string& w : words)
    if (w.empty() || w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") !=
                         std::string::npos)
      throw Refused("the value \"" + w + "\" of " + std::string(o.name) + " cannot be offered by the completion");
  return words;
}

std::vector<std::string> valueWords(const Option& o) {
  switch (o.completion) {
    case Option::Completion::Alternatives: {
      std::vector<std::string> words;
      std::istringstream in{std::string(o.value)};
      for (std::string w; std::getline(in, w, '|');) words.push_back(w);
      return checkedWords(o, words);
    }
    case Option::Completion::Words:
      return checkedWords(o, o.words());
    default:
      return {};
  }
}

std::string completionPart(std::string_view name) {
  std::vector<std::string> lines;
  if (name == "COMMANDS") {
    for (const Command& c : commands()) lines.emplace_back(c.name);
    return joined(lines, " ");
  }
  if (name == "OPTIONS_WITH_VALUES") {
    for (const Option& o : options())
      if (!o.value.empty()) lines.emplace_back(o.name);
    return joined(lines, "|");
  }
  if (name == "EVERY_COMMAND") {
    for (const Option& o : options())
      if (o.scope != Option::Scope::Commands) lines.emplace_back(o.name);
    return joined(lines, " ");
  }
  if (name == "OPTION_VALUES") {
    for (const Option& o : options()) {
      if (o.value.empty()) continue;
      const std::string label = "    " + std::string(o.name) + ") ";
      if (o.completion == Option::Completion::Folders) lines.push_back(label + "_filedir -d; return ;;");
      else if (o.completion == Option::Completion::Files) lines.push_back(label + "_filedir; return ;;");
      else if (o.completion == Option::Completion::Nothing) lines.push_back(label + "return ;;");
      else lines.push_back(label + "COMPREPLY=($(compgen -W \"" + joined(valueWords(o), " ") + "\" -- \"$cur\")); return ;;");
    }
    return joined(lines, "\n");
  }
  if (name == "COMMAND_OPTIONS") {
    // Commands taking the same options share a line.
    std::vector<std::pair<std::string, std::vector<std::string_view>>> groups;
    for (const Command& c : commands()) {
      if (c.options.empty()) continue;
      auto same = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.second == c.options; });
      if (same == groups.end()) groups.push_back({std::string(c.name), c.options});
      else same->first.append("|").append(c.name);
    }
    for (const auto& [names, taken] : groups) {
      std::string line = "      " + names + ") options+=\"";
      for (const std::string_view o : taken) line.append(" ").append(o);
      lines.push_back(line + "\" ;;");
    }
    return joined(lines, "\n");
  }
  throw Refused("the template names @" + std::string(name) + "@, which is nothing the tables give");
}

// Fills in every "@NAME@" (capitals and underscores); any other "@" is the script's own, as in "@(csv|CSV)".
std::string completion(const std::string& text) {
  std::string out;
  size_t at = 0;
  for (size_t open = text.find('@'); open != std::string::npos; open = text.find('@', open + 1)) {
    const size_t close = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", open + 1);
    if (close == open + 1 || close == std::string::npos || text[close] != '@') continue;
    out.append(text, at, open - at).append(completionPart(std::string_view(text).substr(open + 1, close - open - 1)));
    at = close + 1;
    open = close;
  }
  return out.append(text, at);
}

std::string heading(const Option& o) {
  std::string h;
  if (!o.alias.empty()) h = "*" + std::string(o.alias) + "*, ";
  h += "*" + std::string(o.name) + "*";
  // A list of the words it takes stays as written; a name for the value is in italics.
  if (!o.value.empty()) h += " " + (o.value.find('|') != std::string_view::npos ? std::string(o.value) : "_" + std::string(o.value) + "_");
  return h;
}

std::string manual(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  std::vector<std::string_view> described;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("@")) {
      const std::string name = line.substr(1);
      const Option* o = optionNamed(name);
      if (!o) throw Refused("the manual describes " + name + ", which is no option of the program");
      if (std::find(described.begin(), described.end(), o->name) != described.end())
        throw Refused("the manual describes " + name + " twice");
      described.push_back(o->name);
      line = heading(*o);
    }
    out += line + "\n";
  }
  for (const Option& o : options())
    if (std::find(described.begin(), described.end(), o.name) == described.end())
      throw Refused("the manual does not describe " + std::string(o.name));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "bash" && mode != "man") {
    std::cerr << "usage: quillon-cli-doc bash|man TEMPLATE OUT\n";
    return 2;
  }
  try {
    checkTables();
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) throw Refused(std::string("cannot read ") + argv[2]);
    const std::string out = mode == "bash" ? completion(text.str()) : manual(text.str());
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    if (!(file << out) || !file.flush()) {
      std::remove(argv[3]);
      throw Refused(std::string("cannot write ") + argv[3]);
    }
  } catch (const Refused& e) {
    std::cerr << "quillon-cli-doc: " << argv[2] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
