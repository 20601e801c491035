// quillon-cli: the file formats from the command line.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/formats.h"
#include "archive/file_io.h"
#include "archive/file_source.h"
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
    "  --format dan|cod|pl|infover        the file type, instead of guessing it from the name\n";

int usage(const std::string& why) {
  std::cerr << "quillon-cli: " << why << "\n" << kUsage;
  return 2;
}

int fail(const std::string& why) {
  std::cerr << "quillon-cli: " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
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
      std::cout << kUsage;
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

  // The output's type when importing, the input's otherwise.
  const std::string& typed = cmd == "import" ? args[2] : args[1];
  const auto format = forced ? forced : formatFromPath(typed);
  if (!format) return usage("cannot tell the file type of " + typed + "; use --format");

  std::string reason;
  try {
    if (cmd == "import") {
      // The document is read in two passes, item by item; only the output is held whole.
      FileTextSource source(args[1]);
      std::string out;
      importFile(source, *format, [&](std::string_view part) { out.append(part); });
      if (!writeFileAtomic(args[2], out, reason)) return fail("cannot write " + args[2] + ": " + reason);
      return 0;
    }
    std::string bytes;
    if (!readWholeFile(args[1], bytes, reason)) return fail("cannot open " + args[1] + ": " + reason);
    const auto loaded = loadFile(std::move(bytes), *format, args[1]);
    if (const auto note = loaded->note(); !note.empty()) std::cerr << note << "\n";
    if (cmd == "dump") {
      loaded->writeDump([](std::string_view part) { std::cout.write(part.data(), static_cast<std::streamsize>(part.size())); });
    } else if (cmd == "info") {
      std::cout << loaded->summary();
    } else if (!writeFileAtomic(args[2], loaded->saved(), reason)) {
      return fail("cannot write " + args[2] + ": " + reason);
    }
    std::cout.flush();
    if (!std::cout) return fail("cannot write the output");
    return 0;
  } catch (const FormatError& e) {
    return fail(e.what());
  } catch (const json::Error& e) {
    return fail(args[1] + ": " + e.what());
  }
}
