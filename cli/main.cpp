// quillon-cli: the file formats from the command line.
#include <csignal>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "core/archive/file_io.h"
#include "command_line.h"
#include "core/formats/formats.h"
#include "core/kinds/kinds.h"
#include "core/json/json.h"

namespace quillon::cli {
namespace {

// Exit code 2, trouble, for every command: to diff and check 1 means "they differ" or "problems found".
int outputFailed() {
  std::cout.clear();
  return fail("cannot write to standard output", 2);
}

int run(int argc, char** argv) {
  const CommandLine line = readCommandLine(argc, argv);
  if (!line.command) return line.exitCode;
  const Command* command = line.command;
  const Invocation& call = line.call;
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
  } catch (const std::length_error&) {  // a string or vector asked to grow past what it can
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
