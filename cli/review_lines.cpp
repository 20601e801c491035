/*
 * Turns the results of checking, diffing and merging into text, returning strings and printing
 * nothing itself. The public functions build on the small helpers above them, so a name, field or
 * value reads alike in a diff and a conflict. Each result ends in a newline, except a conflict's,
 * which has none, and a changed record without field changes, which gives an empty string.
 */
#include "review_lines.h"

#include "core/archive/codec.h"
#include "core/review/check.h"
#include "core/review/diff.h"
#include "core/review/merge.h"

namespace quillon::cli {
namespace {

// The conversion comes first: printable expects UTF-8 and would escape raw cp1251 letters as
// invalid bytes.
std::string shownName(const std::string& cp1251) { return "«" + printable(cp1251ToUtf8(cp1251)) + "»"; }

std::string shownField(const std::string& caption, const std::string& field) {
  return caption.empty() ? printable(field) : "«" + printable(caption) + "» (" + printable(field) + ")";
}

// Only an absent optional gives "(нет)"; a value that is present but empty still goes through
// shownFieldValue.
std::string shownValue(const std::optional<json::Value>& v, const std::optional<std::string>& text) {
  return v ? shownFieldValue(v, text) : "(нет)";
}

std::string shownChange(const FieldChange& c) {
  return shownField(c.caption, c.field) + ": " + shownValue(c.before, c.beforeText) + " -> " +
         shownValue(c.after, c.afterText);
}

std::string place(int64_t index) { return "№ " + std::to_string(index + 1); }

}  // namespace

// A negative index means the header, which has no number or name to show.
std::string problemText(const Problem& p) {
  Problem quoted = p;
  if (!quoted.caption.empty()) quoted.caption = "«" + quoted.caption + "»";
  const std::string at = p.index < 0 ? "заголовок" : place(p.index) + " " + shownName(p.name);
  return at + ": " + ruleText(p.rule).id + ": " + describe(quoted, true) + "\n";
}

std::string headerChangeText(const FieldChange& c) { return "заголовок: " + shownChange(c) + "\n"; }

std::string recordChangeText(const RecordChange& r) {
  const std::string name = shownName(r.name);
  switch (r.change) {
    case RecordChange::Change::Added: return "добавлен " + place(r.newIndex) + " " + name + "\n";
    case RecordChange::Change::Removed: return "удалён " + place(r.oldIndex) + " " + name + "\n";
    case RecordChange::Change::Changed: break;
  }
  std::string at = place(r.oldIndex);
  // A record moved from index 4 to 6 reads "№ 5->7".
  if (r.newIndex != r.oldIndex) at += "->" + std::to_string(r.newIndex + 1);
  std::string out;
  for (const FieldChange& c : r.fields) out += "изменён " + at + " " + name + ": " + shownChange(c) + "\n";
  return out;
}

std::string diffCountText(const DiffCount& n) {
  return "добавлено " + std::to_string(n.added) + ", удалено " + std::to_string(n.removed) + ", изменено " +
         std::to_string(n.changed) + (n.header ? ", заголовок изменён" : "") + "\n";
}

std::string conflictText(const MergeConflict& c) {
  const std::string at = c.record == MergeConflict::kHeader ? "заголовок" : shownName(c.name);
  // Tested before the field, since namesakes that cannot be told apart leave no definite record to
  // describe.
  if (c.namesakes) return at + ": одноимённые не различить: какой из них изменён или удалён, не ясно";
  if (c.field.empty()) return at + (c.ours ? ": изменён у нас, удалён у них" : ": удалён у нас, изменён у них");
  return at + ", поле " + shownField(c.caption, c.field) + ": общий предок " + shownValue(c.base, c.baseText) +
         ", наше " + shownValue(c.ours, c.oursText) + ", их " + shownValue(c.theirs, c.theirsText);
}

}  // namespace quillon::cli
