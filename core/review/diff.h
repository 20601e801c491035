#pragma once
// What changed between two files of the same type: records matched by their type name, and among
// namesakes by their order, then compared field by field. Old layouts are compared as converted.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/element.h"
#include "core/json/json.h"

namespace quillon {

class KindHandler;
struct DatabaseHeader;
enum class FileFormat;

struct FieldChange {
  std::string caption;  // UTF-8, the label of the control that edits it; empty when none does
  std::string field;    // "icMax", "pins[3].symbol"
  std::optional<json::Value> before = {}, after = {};  // UTF-8 text or an integer; none where the record lacks it
  // For a code: the text its combo shows (UTF-8), where its table holds it. For people, not for scripts.
  std::optional<std::string> beforeText = {}, afterText = {};
};

struct RecordChange {
  enum class Change { Added, Removed, Changed };
  Change change;
  int32_t oldIndex = -1, newIndex = -1;  // places in the lists, from 0; -1 where the record is not
  std::string name;                      // Windows-1251 type name
  std::vector<FieldChange> fields;       // Changed only
};

// Entries come in the old file's order, then the added ones in the new file's order.
using RecordChangeSink = std::function<void(RecordChange&&)>;

struct DiffCount {
  int64_t added = 0, removed = 0, changed = 0, header = 0;
  bool same() const { return added + removed + changed + header == 0; }
};

DiffCount diffElements(const KindHandler& kind, const std::vector<Element>& older, const std::vector<Element>& newer,
                       const RecordChangeSink& sink);

// Two files read whole: the header's changes first, then the records'. Throws FormatError naming the file
// that cannot be read, or both when their types or kinds differ.
struct FileDiff {
  std::string kind;  // the kind's name for a database ("DIOD"), else empty
  std::vector<FieldChange> header;
};
DiffCount diffFiles(std::string olderBytes, const std::string& olderName, std::string newerBytes,
                    const std::string& newerName, FileFormat format, const std::function<void(const FileDiff&)>& onHeader,
                    const RecordChangeSink& sink);

// A database header's members as diff and merge compare them (UTF-8); `databaseCode` only where it is held.
json::Object databaseHeaderMembers(const DatabaseHeader& h);
// The header members of two databases that differ, captioned as the editor's boxes are.
std::vector<FieldChange> diffDatabaseHeaders(const DatabaseHeader& older, const DatabaseHeader& newer);

// The lines of a diff for people (UTF-8): one per added or removed record, one per changed field.
// Control characters are escaped.
std::string headerChangeLine(const FieldChange& c);
std::string recordChangeLines(const RecordChange& r);
// A field's caption and name, and its old and new values as `"text" (CODE)` where a code has a text.
std::string shownField(const FieldChange& c);
// `none` names a value a side lacks, in the words of the lines it goes into.
std::string shownChange(const FieldChange& c, std::string_view arrow, std::string_view none = "(none)");
// One value as shownChange shows it (`none` where missing); a list as its JSON on one line.
std::string shownFieldValue(const std::optional<json::Value>& v, const std::optional<std::string>& text,
                            std::string_view none = "(none)");

}  // namespace quillon
