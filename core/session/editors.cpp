/*
 * Ties file types to editors and to the open dialog's filters through one static table. A path is
 * first resolved to its type and the type then looked up in the table, while a journal's type is
 * looked up by name. A path of no known type falls back to the database editor, but an unknown
 * journal type gives nothing, which leaves the caller to deal with it.
 */
#include "core/session/editors.h"

#include <algorithm>

#include "core/formats/code_file.h"
#include "core/formats/database_file.h"
#include "core/formats/file_type.h"
#include "core/formats/price_file.h"
#include "core/formats/type_messages.h"
#include "core/formats/version_file.h"

namespace quillon {
namespace {

// The one table of file types and their editors; its order is the order of the open dialog's filters.
struct EditorOf {
  const FileType& type;
  FileEditor editor;
  bool restores;  // an editor window, with a journal of its own
};

const std::vector<EditorOf>& editors() {
  static const std::vector<EditorOf> table = {
      {databaseFileType(), FileEditor::Database, true},
      {colourCodeType(), FileEditor::ColourCode, true},
      {priceListType(), FileEditor::PriceList, true},
      {versionFileType(), FileEditor::VersionFile, false},
  };
  return table;
}

}  // namespace

const FileType& editorTypeOf(const std::string& path) {
  const FileType* t = fileTypeOfPath(path);
  return t ? *t : databaseFileType();
}

FileEditor editorOpening(const std::string& path) {
  const FileType& type = editorTypeOf(path);
  // Rows are matched by the type's address, not its name: fileTypeOfPath has to hand out the same
  // objects the table refers to, as a copy would fall through to Database.
  for (const EditorOf& e : editors())
    if (&e.type == &type) return e.editor;
  return FileEditor::Database;
}

std::optional<FileEditor> editorRestoring(const std::string& typeName) {
  for (const EditorOf& e : editors())
    if (typeName == e.type.name && e.restores) return e.editor;
  return std::nullopt;
}

std::vector<Ui::Filter> openFilters() {
  std::vector<Ui::Filter> filters{{"Файлы Quillon", ""}};
  for (const EditorOf& e : editors()) {
    if (!e.type.filterName) continue;
    const Ui::Filter own = fileFilters(e.type).front();
    // Patterns are joined with ';' and no leading one: "*.a" and "*.b" give "*.a;*.b".
    filters.front().pattern += (filters.front().pattern.empty() ? "" : ";") + own.pattern;
    filters.push_back(own);
  }
  std::string all = filters.front().pattern;
  // Only the copy shown in the label gets spaces; the pattern keeps its ';'.
  std::replace(all.begin(), all.end(), ';', ' ');
  filters.front().text += " (" + all + ")";
  filters.push_back({"Все файлы (*.*)", "*.*"});
  return filters;
}

}  // namespace quillon
