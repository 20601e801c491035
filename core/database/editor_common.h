#pragma once
// What the editor's sources share and no one else sees: the words and lines the messages and windows show
// alike.
#include <string>
#include <vector>

#include "core/archive/codec.h"
#include "core/database/dan_editor.h"
#include "core/database/editor_review.h"
#include "core/formats/database_file.h"
#include "core/review/diff.h"

namespace quillon {
namespace {

constexpr const char* kWarning = "Предупреждение";
// A value a side lacks (a field of another family, a header member an old file has not), as the
// compare, update and merge windows name it.
constexpr const char* kNone = "(нет)";

}  // namespace

namespace {
inline std::string shownName(const std::string& cp1251) { return "«" + printable(cp1251ToUtf8(cp1251)) + "»"; }
inline std::string place(int index) { return "№ " + std::to_string(index + 1); }

// The compare window's lines of what changed from `older` to `newer`; the list shows `newer`, or `older`
// (an update not yet applied), and a line names the element of it that it is about.
// An added element's place is told `removed` places earlier, where as many before it are to go.
inline DiffCount changeLines(const KindHandler& h, const std::vector<Element>& older, const std::vector<Element>& newer,
                      bool listIsNewer, Review& r, int removed = 0) {
  return diffElements(h, older, newer, [&](RecordChange&& c) {
    const int shown = listIsNewer ? c.newIndex : c.oldIndex;
    switch (c.change) {
      case RecordChange::Change::Added:
        r.lines.push_back({"Добавлен " + place(c.newIndex - removed) + " " + shownName(c.name), listIsNewer ? c.newIndex : -1});
        return;
      case RecordChange::Change::Removed:
        if (listIsNewer)
          r.lines.push_back({"Удалён " + shownName(c.name) + " (" + place(c.oldIndex) + " в файле)", -1});
        else
          r.lines.push_back({"Удалён " + place(c.oldIndex) + " " + shownName(c.name), c.oldIndex});
        return;
      case RecordChange::Change::Changed: break;
    }
    for (const FieldChange& f : c.fields)
      r.lines.push_back({"Изменён " + place(shown) + " " + shownName(c.name) + ": " + shownChange(f, "→", kNone), shown});
  });
}

inline std::string counted(const DiffCount& n) {
  return "добавлено " + std::to_string(n.added) + ", удалено " + std::to_string(n.removed) + ", изменено " +
         std::to_string(n.changed);
}
}  // namespace

namespace {
inline DatabaseHeader headerOf(const LoadResult& file) {
  DatabaseHeader h;
  h.versionTag = file.db.versionTag;
  h.signature = file.db.signature;
  h.databaseCode = file.db.databaseCode;
  return h;
}
}  // namespace

}  // namespace quillon
