/*
 * Edits the version file in one modal pass: read and parse what is there, show the number and
 * size, check the number, then serialize and write. One FileGuard spans the whole pass, and the
 * stamp taken at reading goes with it to every save. A parse error, a cancelled dialog or a failed
 * save returns false.
 */
#include "core/versionfile/version_editor.h"

#include <cerrno>
#include <charconv>
#include <sys/stat.h>

#include "core/archive/archive.h"
#include "core/archive/file_io.h"
#include "core/archive/file_stamp.h"
#include "core/formats/type_messages.h"
#include "core/formats/version_file.h"
#include "core/ui/dialog_model.h"
#include "core/ui/file_guard.h"
#include "core/ui/file_messages.h"
#include "core/ui/form.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

enum : int { kNumber = 1345, kSize = 1346 };

// Leading blanks, an optional sign, decimal digits, and nothing else; within 32 bits.
bool parseInteger(std::string_view text, int32_t& out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.remove_prefix(i);
  // std::from_chars takes a minus but no plus, so the plus is removed first.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text == "-") return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  // Both tests are needed: "92 " and "9.2" parse a number but stop before the end, and 2147483648
  // is out of range for int32_t.
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

const FormDecl& versionForm() {
  using T = ControlDecl::Type;
  // Built once and kept for the life of the program, so callers may hold the reference.
  static const FormDecl form{
      249,
      "Файл версии",
      {
          {kNumber, T::Integer, "Версия", {}, "Версия вводится целым числом. Пример - версия 9.2 , в поле ввести 92 ."},
          {kSize, T::Edit, "Размер обновления", {}, "В конце указать размерность. Пример - 23,4 МБ."},
      }};
  return form;
}

bool editVersionFile(Ui& ui, const std::string& path) {
  // The file is held from before it is read until the dialog closes.
  FileGuard guard;
  auto opening = guard.prepareOpen(ui, path);
  if (!opening) return false;
  opening->done();
  VersionInfo info;
  std::string bytes;
  FileError readError;
  std::optional<FileStamp> stamp;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // From here on a set stamp means the bytes were read; the reset keeps a failed read from being
  // parsed or passed on as a known state.
  if (exists && !readWholeFile(path, bytes, readError, &stamp.emplace())) stamp.reset();
  if (stamp) {
    try {
      info = parseVersionInfo(bytes);
    } catch (const ArchiveError& e) {
      reportArchiveError(ui, e, path);
      return false;
    }
  }
  // A file that exists but cannot be read is treated as absent, as the handbook's tools always have.

  DialogModel m(versionForm());
  m.setText(kNumber, std::to_string(info.versionNumber));
  m.setText(kSize, info.updateSize);
  m.setValidator([](const DialogModel& d) -> std::optional<DialogModel::Rejection> {
    int32_t n;
    if (parseInteger(d.text(kNumber), n)) return std::nullopt;
    return DialogModel::Rejection{"Enter an integer.", kNumber};
  });
  if (!ui.runDialog(m)) return false;

  int32_t number = 0;
  // The result can be ignored: runDialog returns true only after the validator has accepted this
  // same text.
  parseInteger(m.text(kNumber), number);
  const std::string out = serializeVersionInfo(VersionInfo{number, m.text(kSize)});
  // A named std::function, because it passes itself on: a save under another name can again fall
  // back to choosing a name. It captures locals by reference, so it must not outlive this call.
  // Cancelling the chooser gives false.
  const std::function<bool()> saveAs = [&] {
    const auto other = ui.chooseSaveFile(fileFilters(versionFileType()));
    return other && guard.save(ui, *other, path, stamp, [&] { return writeFileOrReport(ui, *other, out); }, saveAs);
  };
  return guard.save(ui, path, path, stamp, [&] { return writeFileOrReport(ui, path, out); }, saveAs);
}

}  // namespace quillon
