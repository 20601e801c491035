/*
 * Checks the list of the chosen kind for problems and compares it with a database file read from
 * disk, giving either result as a Review of lines that point back into the list. Finding nothing
 * is told by a message box and returned as nullopt, the same as a cancel or a failure, so a caller
 * needs to show only a Review it receives. readOfKind and loadOfKind are the shared way to get
 * another file of the same kind, and merging uses them too.
 */
#include "core/database/editor_review.h"

#include "core/archive/file_io.h"
#include "core/database/dan_editor.h"
#include "core/database/editor_common.h"
#include "core/formats/formats.h"
#include "core/formats/database_file.h"
#include "core/formats/type_messages.h"
#include "core/kinds/kinds.h"
#include "core/review/check.h"
#include "core/review/diff.h"
#include "core/ui/file_messages.h"
#include "core/ui/ui.h"

namespace quillon {

std::optional<Review> DanEditor::check() {
  const KindHandler* h = boxHandler();
  if (!h) {
    ui_.message(kWarning, "Не выбран вид элементов.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return std::nullopt;
  }
  rebuildList();  // the lines name places in the list of this kind
  const std::vector<Problem> problems = checkElements(*h, boxCollection(), nullptr);
  if (problems.empty()) {
    ui_.message("Проверка", "Ошибок не найдено.", Ui::Icon::Information, Ui::Buttons::Ok);
    return std::nullopt;
  }
  // p.index travels with its line so that the window can hand it to openFound; the text shows the
  // same place counted from one, index 0 as "№ 1".
  Review r{"Проверка: найдено ошибок " + std::to_string(problems.size()), {}};
  for (const Problem& p : problems)
    r.lines.push_back({place(p.index) + " " + shownName(p.name) + ": " + describe(p, true), p.index});
  return r;
}

// The header as the boxes hold it now, as Save would write it.
DatabaseHeader DanEditor::boxHeader() const {
  DatabaseHeader h;
  h.versionTag = versionText_;
  h.signature = signatureText_;
  h.databaseCode = leadingInteger(codeText_);
  return h;
}

std::optional<Review> DanEditor::compareWithFile() {
  const KindHandler* h = boxHandler();
  if (!h) {
    ui_.message(kWarning, "Не выбран вид элементов.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return std::nullopt;
  }
  std::string path;
  const auto file = readOfKind(*h, {}, &path);
  if (!file) return std::nullopt;
  const LoadResult& other = *file;
  rebuildList();
  Review r{"Сравнение с файлом " + path, {}};
  // The file is the older side and the boxes the newer, here and in changeLines, so "Добавлен"
  // means present in the open list but not in the file.
  const std::vector<FieldChange> header = diffDatabaseHeaders(headerOf(other), boxHeader());
  for (const FieldChange& f : header) r.lines.push_back({"Заголовок: " + shownChange(f, "→", kNone), -1});
  DiffCount n = changeLines(*h, other.db.elements, boxCollection(), true, r);
  // changeLines was given elements alone, so the header's count is filled in here; the caption
  // reads it below.
  n.header = static_cast<int64_t>(header.size());
  if (n.same()) {
    ui_.message("Сравнение", "Различий нет.", Ui::Icon::Information, Ui::Buttons::Ok);
    return std::nullopt;
  }
  r.caption += ": " + counted(n) + (n.header ? ", изменён заголовок" : "");
  return r;
}

void DanEditor::openFound(int element) {
  // A line about no element here carries -1, and the list may have become shorter since the lines
  // were made.
  if (element < 0 || element >= elementCount()) return;
  currentIndex_ = element;
  edit();
}

// `path` must not be null and is set as soon as a file is chosen, even if reading it then fails.
// By the time nullopt comes back, the user has cancelled or the failure has been reported.
std::optional<LoadResult> DanEditor::readOfKind(const KindHandler& h, const std::string& role, std::string* path) {
  const auto chosen = ui_.chooseOpenFile(fileFilters(databaseFileType()), role);
  if (!chosen) return std::nullopt;
  *path = *chosen;
  const auto bytes = readFileOrReport(ui_, *chosen);
  if (!bytes) return std::nullopt;
  return loadOfKind(h, *bytes, *chosen);
}

// `name` serves the messages alone and need not be a path: mergeRecovered passes a description.
std::optional<LoadResult> DanEditor::loadOfKind(const KindHandler& h, const std::string& bytes, const std::string& name) {
  const auto* chosen = &name;
  LoadResult other;
  try {
    const FileKind fileKind = readFileKind(bytes);
    // Tested before loadDatabase, because `h` reads records by its own kind's layout and would
    // misread another's.
    if (fileKind.signature != h.kind().signature) {
      showError("Файл " + *chosen + " не является базой данных вида «" + h.kind().listText + "».");
      return std::nullopt;
    }
    other = loadDatabase(bytes, h);
  } catch (const ArchiveError& e) {
    reportNotOfType(ui_, *chosen, databaseFileType(), e.message(*chosen));
    return std::nullopt;
  }
  // A load may also return with its error in the result instead of throwing. Such a result is
  // refused whole, so no caller compares or merges against it.
  if (other.error) {
    reportArchiveError(ui_, *other.error, *chosen);
    return std::nullopt;
  }
  return other;
}

}  // namespace quillon
