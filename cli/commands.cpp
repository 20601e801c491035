// The commands of quillon-cli and their table.
#include <functional>
#include <iostream>
#include <string>

#include "archive/codec.h"
#include "archive/file_io.h"
#include "command.h"
#include "formats/formats.h"
#include "json/file_source.h"

namespace quillon::cli {
namespace {

std::string writeFailure(const std::string& path, const FileError& e) {
  return "cannot write " + path + ": " + englishReason(e) + (e.oldFileKept ? "; the old file is unchanged" : "");
}

// dump, convert and info read IN whole, its type forced or guessed from its name before anything is read.
int withLoadedInput(const Invocation& call, bool checkRecords, const std::function<int(const LoadedFile&)>& use) {
  const std::string& in = call.files[0];
  const auto format = call.forcedFormat ? call.forcedFormat : formatFromPath(in);
  if (!format) return usageError("cannot tell the file type of " + in + "; use --format");
  std::string bytes;
  FileError readError;
  if (!readWholeFile(in, bytes, readError)) return fail("cannot open " + in + ": " + englishReason(readError));
  const auto loaded = loadFile(std::move(bytes), *format, in, checkRecords);
  if (const auto note = loaded->note(); !note.empty()) std::cerr << printable(note) << "\n";
  return use(*loaded);
}

int dump(const Invocation& call) {
  return withLoadedInput(call, true, [](const LoadedFile& file) {
    file.writeDump(put);
    return 0;
  });
}

int convert(const Invocation& call) {
  const std::string& out = call.files[1];
  // Faults in the records are found as they are written, and then the temp file is dropped: no pass to check
  // them first.
  return withLoadedInput(call, false, [&](const LoadedFile& file) {
    FileError writeError;
    if (!writeFileAtomic(out, [&](const PieceSink& sink) { file.save(sink); }, writeError))
      return fail(writeFailure(out, writeError));
    return 0;
  });
}

int import(const Invocation& call) {
  const std::string& out = call.files[1];
  // OUT's type may come from the document, so it is settled only after reading the document's "format".
  auto format = call.forcedFormat ? call.forcedFormat : formatFromPath(out);
  // The document is read in two passes, item by item, and the file written as the records come.
  FileTextSource source(call.files[0]);
  const auto named = declaredFormat(source);
  if (!call.forcedFormat && format && named && *format != *named)
    return fail("the name " + out + " says " + formatName(*format) + " but the document's \"format\" is \"" +
                formatName(*named) + "\"; nothing written");
  if (!format) format = named;
  if (!format)
    return usageError("cannot tell the file type of " + out +
                      " from its name or the document's \"format\"; use --format");
  FileError writeError;
  if (!writeFileAtomic(out, [&](const PieceSink& sink) { importFile(source, *format, sink); }, writeError))
    return fail(writeFailure(out, writeError));
  return 0;
}

int info(const Invocation& call) {
  return withLoadedInput(call, true, [](const LoadedFile& file) {
    put(file.summary());
    return 0;
  });
}

const Command kCommands[] = {
    {"dump", {"FILE"}, {"print FILE as JSON"}, dump},
    {"convert", {"IN", "OUT"}, {"write IN in the current layout to OUT"}, convert},
    {"import", {"JSON", "OUT"}, {"write OUT from a JSON dump"}, import},
    {"info", {"FILE"}, {"a short summary of FILE"}, info},
};

}  // namespace

std::span<const Command> commands() { return kCommands; }

}  // namespace quillon::cli
