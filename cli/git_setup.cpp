#include "git_setup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive/file_io.h"
#include "command.h"
#include "core/engine/kind.h"
#include "core/engine/records.h"
#include "core/formats/file_type.h"
#include "core/kinds/kinds.h"

extern char** environ;

namespace quillon::cli {
namespace {

namespace fs = std::filesystem;

// The program as git should call it: by its name where the search path finds this very program (so that
// an upgrade is picked up), else by its absolute path.
std::string programPath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "quillon-cli";
  if (const char* path = std::getenv("PATH")) {
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');)
      if (!dir.empty() && fs::equivalent(fs::path(dir) / "quillon-cli", self, ec)) return "quillon-cli";
  }
  return self.string();
}

// A word the shell git runs takes as it is.
std::string shellQuoted(const std::string& s) {
  if (!s.empty() &&
      s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./+=:,%@") == std::string::npos)
    return s;
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// "*.[dD][aA][nN]": the pattern of a name in any case, as the handbook's files come from Windows.
std::string anyCase(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u))
      out.append("[").append(1, static_cast<char>(std::tolower(u))).append(1, static_cast<char>(std::toupper(u))) += ']';
    else
      out += c;
  }
  return out;
}

std::string driverName(const FileType& t) { return std::string("quillon-") + t.name; }

// One line per extension, then the whole names, which git lets decide as the later lines.
std::vector<std::string> attributeLines() {
  std::vector<std::string> lines, taken;
  const auto line = [](const std::string& pattern, const FileType& t) {
    return pattern + " diff=" + driverName(t) + " merge=" + driverName(t);
  };
  for (const FileType& t : fileTypes())
    for (const std::string_view ext : t.extensions) {
      if (std::find(taken.begin(), taken.end(), ext) != taken.end()) continue;
      taken.emplace_back(ext);
      lines.push_back(line("*" + anyCase(ext), t));
    }
  for (const FileType& t : fileTypes())
    if (!t.wholeName.empty()) lines.push_back(line(anyCase(t.wholeName), t));
  return lines;
}

// The dump's keys of a record's type name: a plain record's type field, or the first field of the kinds'
// elements where no kind has it as another field (a package's "caseName" is a part of a diode's record);
// none for a file of a header only.
std::vector<std::string> nameKeys(const FileType& t) {
  std::vector<std::string> keys;
  if (t.records) keys.emplace_back(t.records->typeField);
  if (!t.recordsBySignature) return keys;
  std::vector<std::string> firsts, others;
  for (const KindHandler& kind : elementKinds()) {
    const json::Value blank = kind.records().values(kind.records().blank());
    if (!blank.isObject()) continue;
    for (size_t i = 0; i < blank.object().size(); ++i) (i ? others : firsts).push_back(blank.object()[i].first);
  }
  for (const std::string& key : firsts)
    if (std::find(others.begin(), others.end(), key) == others.end() &&
        std::find(keys.begin(), keys.end(), key) == keys.end())
      keys.push_back(key);
  return keys;
}

// A hunk's header names the record it starts in: the nearest type name line above it (a record's fields
// are indented by six spaces in the dump, a list item's by more), one pattern a line.
std::string hunkHeaderPattern(const FileType& t) {
  std::string patterns;
  for (const std::string& key : nameKeys(t))
    patterns += (patterns.empty() ? "" : "\n") + ("^      \"" + key + "\": \"(.*)\",?$");
  return patterns;
}

// git expands % in a driver's command line, %% back to one.
std::string percentsKept(const std::string& s) {
  std::string out;
  for (const char c : s) out += c == '%' ? std::string("%%") : std::string(1, c);
  return out;
}

// git hands the merge driver its temp files' names (%O %A %B), which need no quoting, and the file's path
// in the repository (%P) quoted for the shell; the type is named, as the temp files' names tell none.
std::vector<std::pair<std::string, std::string>> settings() {
  const std::string program = shellQuoted(programPath());
  std::vector<std::pair<std::string, std::string>> s;
  for (const FileType& t : fileTypes()) {
    const std::string format = std::string(" --format ") + t.name;
    s.emplace_back("diff." + driverName(t) + ".textconv", program + " dump" + format);
    if (const std::string pattern = hunkHeaderPattern(t); !pattern.empty())
      s.emplace_back("diff." + driverName(t) + ".xfuncname", pattern);
    s.emplace_back("merge." + driverName(t) + ".name", std::string("quillon-cli merge of ") + t.name + " files");
    s.emplace_back("merge." + driverName(t) + ".driver",
                   percentsKept(program) + " merge" + format + " --name %P %O %A %B -o %A");
  }
  return s;
}

// Runs git with `args` (no shell); its exit code, or -1 when it cannot be started. Its output in `out`;
// `quiet`: its complaints dropped, as the caller says what went wrong in its own words.
int runGit(const std::vector<std::string>& args, std::string* out = nullptr, bool quiet = false) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words{"git"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string text;
  if (started == 0) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(pipeEnds[0]);
  if (started != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where git reads the user's attributes: core.attributesFile, else its default.
std::string globalAttributes() {
  std::string path;
  if (runGit({"config", "--global", "--path", "--get", "core.attributesFile"}, &path, true) == 0 && !path.empty()) return path;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg) return std::string(xdg) + "/git/attributes";
  return std::string(home ? home : "") + "/.config/git/attributes";
}

}  // namespace

int gitSetup(const Invocation& call) {
  const std::vector<std::string> lines = attributeLines();
  const auto config = settings();
  const char* scope = call.global ? "--global" : "--local";
  if (call.print) {
    put(call.global ? "# the user's attributes file (git config core.attributesFile)\n" : "# .gitattributes\n");
    for (const std::string& l : lines) put(l + "\n");
    put("# settings\n");
    for (const auto& [key, value] : config) put(std::string("git config ") + scope + " " + key + " " + shellQuoted(value) + "\n");
    return 0;
  }
  std::string attributes;
  if (call.global) {
    attributes = globalAttributes();
  } else {
    std::string top;
    const int code = runGit({"rev-parse", "--show-toplevel"}, &top, true);
    if (code < 0) return fail("cannot run git");
    if (code != 0 || top.empty()) return fail("not in a git repository; run it inside one, or use --global");
    attributes = top + "/.gitattributes";
  }
  for (const auto& [key, value] : config) {
    const int code = runGit({"config", scope, key, value});
    if (code != 0) return fail(code < 0 ? std::string("cannot run git") : "git config " + key + " failed");
  }
  // The lines it lacks are added; the file's own stay as they are.
  std::string text;
  FileError readError;
  if (!readWholeFile(attributes, text, readError) &&
      !(readError.kind == FileError::Kind::System && readError.code == ENOENT))
    return fail("cannot open " + attributes + ": " + englishReason(readError));
  std::vector<std::string> held;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) held.push_back(l);
  size_t added = 0;
  for (const std::string& l : lines) {
    if (std::find(held.begin(), held.end(), l) != held.end()) continue;
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += l + "\n";
    ++added;
  }
  if (added) {
    std::error_code ec;
    fs::create_directories(fs::path(attributes).parent_path(), ec);
    FileError writeError;
    if (!writeFileAtomic(attributes, text, writeError))
      return fail("cannot write " + attributes + ": " + englishReason(writeError));
  }
  put(std::to_string(added) + " line(s) added to " + attributes + "; " + std::to_string(config.size()) + " " +
      (call.global ? "global" : "repository") + " git settings made\n");
  return 0;
}

}  // namespace quillon::cli
