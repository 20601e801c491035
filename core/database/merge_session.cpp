/*
 * Merges the open list of one kind with another file by way of their common ancestor.
 * DanEditor::merge and mergeRecovered bring the ancestor and the other side to mergeOf, which
 * works out the result and commits it at once when nothing conflicts. Otherwise an EditorMerge
 * keeps the result and the side chosen for each conflict, and choose and undoChoice alter these
 * choices alone. applyMerge accepts it once every conflict has a side, and commitMerge then
 * changes the list and the header boxes.
 */
#include "core/database/merge_session.h"

#include <algorithm>
#include <filesystem>

#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "core/database/dan_editor.h"
#include "core/database/editor_common.h"
#include "core/formats/formats.h"
#include "core/formats/database_file.h"
#include "core/kinds/kinds.h"
#include "core/review/diff.h"
#include "core/review/fields.h"
#include "core/review/merge.h"
#include "core/ui/file_messages.h"
#include "core/ui/ui.h"

namespace quillon {

struct EditorMerge::State {
  MergeResult result;
  // Runs parallel to result.conflicts: the same index means the same conflict, and nullopt means
  // not chosen yet.
  std::vector<std::optional<MergeSide>> chosen;
  // Kept for the life of the merge, because the result's records refer to these elements by index.
  std::vector<Element> theirs;
  int kind = -1;
  std::string from;  // the other file's name, UTF-8
  std::optional<FileStamp> openFile;  // theirs is the open file as it stands on disk: this stamp
};

// Constructor and destructor are defined here, where State is complete; unique_ptr cannot destroy
// a type that is only declared.
EditorMerge::EditorMerge() : state_(std::make_unique<State>()) {}
EditorMerge::~EditorMerge() = default;

std::optional<MergeSide> EditorMerge::chosen(size_t conflict) const {
  return conflict < state_->chosen.size() ? state_->chosen[conflict] : std::nullopt;
}

std::vector<size_t> EditorMerge::ofRecord(size_t conflict) const {
  const auto& all = state_->result.conflicts;
  if (conflict >= all.size()) return {};
  std::vector<size_t> out;
  // With conflicts on records 3, 3 and 7, asking for conflict 0 gives {0, 1}. Header conflicts
  // share kHeader as their record, so they too come back together.
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].record == all[conflict].record) out.push_back(i);
  return out;
}

void EditorMerge::choose(const std::vector<size_t>& conflicts, MergeSide side) {
  std::vector<std::pair<size_t, std::optional<MergeSide>>> was;
  for (const size_t i : conflicts) {
    // A conflict that already has this side is left out, so a call that changes nothing adds no
    // undo step, and an index given twice is recorded once with its true earlier value.
    if (i >= state_->chosen.size() || state_->chosen[i] == side) continue;
    was.emplace_back(i, state_->chosen[i]);
    state_->chosen[i] = side;
  }
  if (!was.empty()) undo_.push_back(std::move(was));
}

bool EditorMerge::undoChoice() {
  if (undo_.empty()) return false;
  // The earlier value may be nullopt, so undoing can make a settled merge unsettled again.
  for (const auto& [i, side] : undo_.back()) state_->chosen[i] = side;
  undo_.pop_back();
  return true;
}

bool EditorMerge::settled() const {
  // Also true when there are no conflicts at all.
  return std::all_of(state_->chosen.begin(), state_->chosen.end(), [](const auto& c) { return c.has_value(); });
}

namespace {
// The shown form of a top-level field of `e`: its caption and code table.
FieldShown shownOf(const KindHandler& h, const Element& e, const std::string& field) {
  const FieldRoles roles(h, e);
  // A negative index marks a value of the field itself and not an item inside it; an element
  // without the field gives the empty FieldShown below.
  for (const FieldValue& v : fieldValues(h, e))
    if (v.field && field == v.field && v.index < 0) return roles.shown(v);
  return {};
}
}  // namespace

std::unique_ptr<EditorMerge> DanEditor::merge() {
  const KindHandler* h = boxHandler();
  if (!h) {
    ui_.message(kWarning, "Не выбран вид элементов.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return nullptr;
  }
  std::string basePath, theirsPath;
  auto base = readOfKind(*h, "Общий предок", &basePath);
  if (!base) return nullptr;
  auto theirs = readOfKind(*h, "Файл другого участника", &theirsPath);
  if (!theirs) return nullptr;
  // nullptr from here is no failure: with no conflicts mergeOf has already committed the merge and
  // told the user.
  return mergeOf(*h, *base, std::move(*theirs), theirsPath, std::nullopt);
}

// `base` holds the ancestor's bytes, not a path. The open file as it stands on disk plays the
// other side, and the editor's list is ours.
void DanEditor::mergeRecovered(const std::string& base) {
  const KindHandler* h = boxHandler();
  if (!h || !saveAllowed()) return;
  FileStamp stamp;
  // The stamp is taken with the bytes, so it describes exactly the content that gets merged;
  // commitMerge later adopts it.
  const auto bytes = readFileOrReport(ui_, currentPath(), &stamp);
  if (!bytes) return;
  auto ancestor = loadOfKind(*h, base, "копия рядом с журналом восстановления");
  if (!ancestor) return;
  auto theirs = loadOfKind(*h, *bytes, currentPath());
  if (!theirs) return;
  pendingMerge_ = mergeOf(*h, *ancestor, std::move(*theirs), currentPath(), stamp);
}

// Moving leaves pendingMerge_ null, so a waiting merge is handed out once.
std::unique_ptr<EditorMerge> DanEditor::takeMerge() { return std::move(pendingMerge_); }

std::unique_ptr<EditorMerge> DanEditor::mergeOf(const KindHandler& kind, const LoadResult& base, LoadResult theirs,
                                                const std::string& theirsPath, std::optional<FileStamp> openFile) {
  const KindHandler* h = &kind;
  rebuildList();  // the lines name places in the list of this kind
  // The constructor is private and open to DanEditor as a friend, which make_unique could not use.
  std::unique_ptr<EditorMerge> m(new EditorMerge);
  EditorMerge::State& st = *m->state_;
  const auto& ours = boxCollection();
  st.result = mergeElements(*h, base.db.elements, ours, theirs.db.elements);
  mergeHeaderMembers(databaseFileType().id, databaseHeaderMembers(headerOf(base)), databaseHeaderMembers(boxHeader()),
                     databaseHeaderMembers(headerOf(theirs)), st.result);
  // Moved out only after mergeElements has read the list through `theirs`.
  st.theirs = std::move(theirs.db.elements);
  st.kind = h->kind().index;
  st.from = std::filesystem::path(theirsPath).filename().string();
  st.openFile = openFile;
  // Sized after both the element and the header merge, since both can put conflicts into the
  // result.
  st.chosen.assign(st.result.conflicts.size(), std::nullopt);
  if (st.result.conflicts.empty()) {
    // commitMerge reads kind, theirs, from and openFile from the state, so they must be filled in
    // before this call.
    commitMerge(*m);
    return nullptr;
  }
  m->caption_ = "Объединение с файлом " + theirsPath + ": конфликтов " + std::to_string(st.result.conflicts.size());
  // One line is added per conflict, in order, so a line's position is the conflict index that
  // chosen and choose take.
  for (const MergeConflict& c : st.result.conflicts) {
    EditorMerge::Line line;
    // kHeader stands where a record index would be, so this case must be dealt with before the
    // lookup in records below.
    if (c.record == MergeConflict::kHeader) {
      line.record = "Заголовок";
      line.field = shownField(FieldChange{c.caption, c.field, std::nullopt, std::nullopt});
      line.base = shownFieldValue(c.base, std::nullopt, kNone);
      line.ours = shownFieldValue(c.ours, std::nullopt, kNone);
      line.theirs = shownFieldValue(c.theirs, std::nullopt, kNone);
      m->lines_.push_back(std::move(line));
      continue;
    }
    const MergedRecord& r = st.result.records.at(c.record);
    line.element = r.ours;
    line.record = (r.ours >= 0 ? place(r.ours) + " " : std::string()) + shownName(c.name);
    if (c.namesakes) {
      // Which of the namesakes BASE's record became is not known: the lines say what each side holds.
      line.field = "вся запись: одноимённые не различить";
      line.base = "есть";
      line.ours = c.ours ? "есть" : "нет";
      line.theirs = c.theirs ? "есть" : "нет";
    } else if (c.field.empty()) {
      line.field = "вся запись";
      line.base = "есть";
      line.ours = c.ours ? "изменена" : "удалена";
      line.theirs = c.theirs ? "изменена" : "удалена";
    } else {
      line.field = shownField(FieldChange{c.caption, c.field});
      // Our element supplies the caption and code table when we have the record, theirs otherwise;
      // all three values are then shown through that one table.
      const Element& e = r.ours >= 0 ? ours[r.ours] : st.theirs.at(r.theirs);
      const FieldShown shown = shownOf(*h, e, c.field);
      const auto value = [&shown](const std::optional<json::Value>& v) {
        return shownFieldValue(v, v ? shown.text(*v) : std::nullopt, kNone);
      };
      line.base = value(c.base);
      line.ours = value(c.ours);
      line.theirs = value(c.theirs);
    }
    m->lines_.push_back(std::move(line));
  }
  return m;
}

bool DanEditor::applyMerge(EditorMerge& m) {
  // A refusal leaves the list and the boxes untouched. The kind is tested here because commitMerge
  // dereferences its handler without asking.
  if (!m.settled() || !kindAt(m.state_->kind)) return false;
  commitMerge(m);
  return true;
}

void DanEditor::commitMerge(EditorMerge& m) {
  EditorMerge::State& st = *m.state_;
  const KindHandler& h = *kindAt(st.kind);
  // The choices must be settled into the result before mergedElements builds the list from it.
  // With no conflicts the loop does nothing.
  for (size_t i = 0; i < st.chosen.size(); ++i)
    if (st.chosen[i]) settle(st.result, i, *st.chosen[i]);
  // Theirs was the open file on disk: what stands there now is in the list, and Save may write over it.
  if (st.openFile) adoptDiskFile(st.openFile);
  // Found by the kind the merge began with, not by the one now chosen in the box. The result's
  // records index this list as it stood in mergeOf.
  auto& ours = collections_[st.kind];
  std::vector<Element> merged = mergedElements(h, st.result, ours, st.theirs);
  // What the open database gains, counted as the compare window would show it.
  const DiffCount n = diffElements(h, ours, merged, [](RecordChange&&) {});
  // The header boxes as the merge leaves them; they are no step, so they are set as typing sets them.
  std::string version = versionText_, signature = signatureText_, code = codeText_;
  for (const auto& [member, value] : st.result.header) {
    if (member == "versionTag" && value.isString()) version = utf8ToCp1251Lossy(value.str());
    if (member == "signature" && value.isString()) signature = utf8ToCp1251Lossy(value.str());
    // The code is compared as a number, so box text that already gives the merged number stays as
    // it was typed.
    if (member == "databaseCode" && value.isInt() && value.integer() != leadingInteger(codeText_))
      code = std::to_string(value.integer());
  }
  // Worked out before the setters below overwrite the values it compares with; the closing message
  // needs it too.
  const bool header = version != versionText_ || signature != signatureText_ || code != codeText_;
  if (n.same() && !header) {
    ui_.message("Объединение", "Из файла «" + st.from + "» взять нечего: открытая база уже содержит все его изменения.",
                Ui::Icon::Information, Ui::Buttons::Ok);
    return;
  }
  if (!n.same()) {
    const int size = static_cast<int>(merged.size());
    // The whole list is replaced as one step. The current element is kept within the new size:
    // with 9 current and 5 merged elements it becomes 4, and with an empty list 0.
    commit({.text = "объединение с файлом " + st.from,
            .op = ListEdit::Op::Whole,
            .list = st.kind,
            .rows = {},
            .items = std::move(merged),
            .currentAfter = std::max(0, std::min(currentIndex_, size - 1))});
  }
  // Where the merge brought no new value these still hold the boxes' own text, so setting all
  // three keeps it.
  setVersionText(std::move(version));
  setSignatureText(std::move(signature));
  setCodeText(std::move(code));
  ui_.message("Объединение",
              "Из файла «" + st.from + "» взято записей: " + std::to_string(n.added + n.removed + n.changed) +
                  " (добавлено " + std::to_string(n.added) + ", удалено " + std::to_string(n.removed) +
                  ", изменено " + std::to_string(n.changed) + ")" + (header ? ", изменён заголовок" : "") + ".",
              Ui::Icon::Information, Ui::Buttons::Ok);
}

}  // namespace quillon
