/*
 * Pairs the records of two files by key and reports each difference as FieldChange and
 * RecordChange values passed to callbacks, which separate functions turn into lines of text. Three
 * Side structs give matchRecords the same view of parsed elements, of records held in DanBytes and
 * of plain records, so one template matches and compares them. A pair whose contents differ is
 * flattened into FieldValue lists, and compareValues pairs those by path. diffFiles chooses the
 * branch from the file type, loads both files, reports the header and then streams the records.
 * The text functions keep no state and work on one change at a time.
 */
#include "core/review/diff.h"

#include <algorithm>
#include <unordered_map>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/engine/layout.h"
#include "core/formats/database_file.h"
#include "core/formats/formats.h"
#include "core/formats/plain_file.h"
#include "core/kinds/kinds.h"
#include "core/review/dan_bytes.h"
#include "core/review/fields.h"
#include "core/review/match.h"

namespace quillon {
namespace {

// Text leaves here as UTF-8 because a FieldChange carries JSON values, while a FieldValue holds
// Windows-1251.
json::Value valueOf(const FieldValue& v) {
  return v.isInt ? json::Value(v.integer) : json::Value(cp1251ToUtf8(v.text));
}

// Text is compared as Windows-1251 bytes, before any conversion. An integer and a text under the
// same path count as different, even 5 and "5".
bool sameValue(const FieldValue& a, const FieldValue& b) {
  return a.isInt == b.isInt && (a.isInt ? a.integer == b.integer : a.text == b.text);
}

// The values of two matched records, paired by path; a path only one of them has is a value added or
// removed (a longer list, another family's block). `shown(v, newer)` tells how a value is seen.
template <class Shown>
std::vector<FieldChange> compareValues(const std::vector<FieldValue>& a, const std::vector<FieldValue>& b,
                                       const Shown& shown) {
  // The keys are views into the paths of `b`, so `b` must stay unchanged while the map is in use.
  // Where a path occurs twice, emplace keeps the first place.
  std::unordered_map<std::string_view, size_t> inB;
  inB.reserve(b.size());
  for (size_t j = 0; j < b.size(); ++j) inB.emplace(b[j].path, j);
  std::vector<bool> paired(b.size());
  std::vector<FieldChange> out;
  // At least one of the two pointers must be set, since the path is taken from whichever side
  // exists. A missing side leaves its value and text empty, which marks the field as added or
  // removed.
  const auto change = [&](const FieldValue* older, const FieldValue* newer) {
    const FieldShown was = older ? shown(*older, false) : FieldShown{};
    const FieldShown is = newer ? shown(*newer, true) : FieldShown{};
    FieldChange c;
    // The newer side's caption wins when both exist, even if it is empty: the two records may be
    // edited by different forms.
    c.caption = newer ? is.caption : was.caption;
    c.field = (older ? older : newer)->path;
    if (older) {
      c.before = valueOf(*older);
      c.beforeText = was.text(*c.before);
    }
    if (newer) {
      c.after = valueOf(*newer);
      c.afterText = is.text(*c.after);
    }
    out.push_back(std::move(c));
  };
  for (const FieldValue& v : a) {
    const auto it = inB.find(v.path);
    if (it == inB.end()) {
      change(&v, nullptr);
      continue;
    }
    paired[it->second] = true;
    const FieldValue& w = b[it->second];
    if (!sameValue(v, w)) change(&v, &w);
  }
  // Values found only in `b` follow those of `a`, in the order of `b`. For lists of two and three
  // items, the third item's values come out here.
  for (size_t j = 0; j < b.size(); ++j)
    if (!paired[j]) change(nullptr, &b[j]);
  return out;
}

// The records of one side, as the matching sees them.
struct DanSide {
  // Both members are references, so the handler and the list must outlive the side. The same holds
  // for the other Side structs.
  const KindHandler& kind;
  const std::vector<Element>& records;
  size_t size() const { return records.size(); }
  std::string_view key(size_t i) const { return kind.typeName(records[i]); }
  bool same(size_t i, const DanSide& other, size_t j) const { return records[i] == other.records[j]; }
  std::vector<FieldValue> values(size_t i) const { return fieldValues(kind, records[i]); }
};

struct DanBytesSide {
  const DanBytes& records;
  size_t size() const { return records.size(); }
  std::string_view key(size_t i) const { return records.key(i); }
  bool same(size_t i, const DanBytesSide& other, size_t j) const { return records.same(i, other.records, j); }
  // The element is asked for only when values are needed; matching and the equality test work
  // through key() and same().
  std::vector<FieldValue> values(size_t i) const { return fieldValues(records.kind(), records.element(i)); }
};

// Colour-code entries, price items: records of a plain layout.
struct PlainSide {
  const PlainRecords& type;
  const std::vector<Element>& records;
  size_t size() const { return records.size(); }
  std::string_view key(size_t i) const { return type.codec.text(records[i], type.typeField); }
  bool same(size_t i, const PlainSide& other, size_t j) const { return records[i] == other.records[j]; }
  std::vector<FieldValue> values(size_t i) const { return fieldValues(type.codec.layout(), records[i]); }
};

// Takes any Side with size, key, same and values. With older keys A, B, C and newer keys A, C, D,
// `matches` is 0, -1, 1: B is reported removed, C is compared with place 1 of the newer list, and
// D is reported added at the end. A record that only moved is not a change.
template <class Side, class Shown>
DiffCount matchRecords(const Side& a, const Side& b, const Shown& shown, const RecordChangeSink& sink) {
  const std::vector<int32_t> matches =
      matchKeys(a.size(), [&](size_t i) { return a.key(i); }, b.size(), [&](size_t j) { return b.key(j); });
  std::vector<bool> matched(b.size());
  DiffCount n;
  for (size_t i = 0; i < a.size(); ++i) {
    if (matches[i] < 0) {
      ++n.removed;
      sink({RecordChange::Change::Removed, static_cast<int32_t>(i), -1, std::string(a.key(i)), {}});
      continue;
    }
    const auto j = static_cast<uint32_t>(matches[i]);
    matched[j] = true;
    // The cheap test on whole records comes first, so only pairs that differ are flattened into
    // values.
    if (a.same(i, b, j)) continue;
    // The index must fit the side the value came from, `j` for the newer and `i` for the older,
    // because the caption and table can depend on the record itself.
    auto fields = compareValues(a.values(i), b.values(j), [&](const FieldValue& v, bool newer) {
      return shown(newer ? j : i, newer, v);
    });
    // Records can be unequal and still flatten to the same values; such a pair is neither counted
    // nor reported.
    if (fields.empty()) continue;
    ++n.changed;
    sink({RecordChange::Change::Changed, static_cast<int32_t>(i), static_cast<int32_t>(j), std::string(b.key(j)),
          std::move(fields)});
  }
  // Runs after the loop over `a`, because `matched` is complete only then.
  for (size_t j = 0; j < b.size(); ++j)
    if (!matched[j]) {
      ++n.added;
      sink({RecordChange::Change::Added, -1, static_cast<int32_t>(j), std::string(b.key(j)), {}});
    }
  return n;
}

// Members of two headers that differ; what only records how a file was read (its conversion) is no change.
std::vector<FieldChange> compareMembers(const FileType& type, const json::Object& a, const json::Object& b) {
  std::vector<FieldChange> out;
  auto skipped = [](const std::string& key) { return key == "format" || key == "convertedFrom"; };
  // Changes come in the order of `a`. Values are compared by their written JSON, which works for
  // lists as well as for single values. The entries set no beforeText or afterText, so a header
  // change shows bare values.
  for (const auto& [key, value] : a) {
    if (skipped(key)) continue;
    // A member one header lacks (an old header's code) is not compared.
    for (const auto& [otherKey, other] : b)
      if (otherKey == key && json::write(value) != json::write(other))
        out.push_back({headerField(type.id, key).caption, key, value, other});
  }
  return out;
}


// Turns the error stored in the result into an exception, the way the callers expect a failure,
// with the file's name in its message.
PlainFile loadOrThrow(const PlainRecords& type, const std::string& bytes, const std::string& name) {
  PlainFile f = loadPlainFile(type, bytes);
  if (f.error) throw FormatError(f.error->message(name));
  return f;
}

// The header of a file without records: its dump's members.
json::Object membersOf(std::string bytes, const std::string& name, FileFormat format) {
  return loadFile(std::move(bytes), format, name)->dump().object();
}

}  // namespace

json::Object databaseHeaderMembers(const DatabaseHeader& h) {
  json::Object o{{"versionTag", cp1251ToUtf8(h.versionTag)}, {"signature", cp1251ToUtf8(h.signature)}};
  // Left out rather than written as empty when not held, so that compareMembers passes over it if
  // just one header has it.
  if (h.databaseCode) o.emplace_back("databaseCode", *h.databaseCode);
  return o;
}

// Compares records alone, so the `header` count stays 0; diffDatabaseHeaders covers the headers
// separately.
DiffCount diffElements(const KindHandler& kind, const std::vector<Element>& older, const std::vector<Element>& newer,
                       const RecordChangeSink& sink) {
  const DanSide a{kind, older}, b{kind, newer};
  // The roles are built from the very record a value belongs to, because the forms that apply
  // depend on the element's family.
  return matchRecords(a, b, [&](size_t i, bool isNewer, const FieldValue& v) {
    return FieldRoles(kind, (isNewer ? newer : older)[i]).shown(v);
  }, sink);
}

DiffCount diffFiles(std::string olderBytes, const std::string& olderName, std::string newerBytes,
                    const std::string& newerName, FileFormat format, const std::function<void(const FileDiff&)>& onHeader,
                    const RecordChangeSink& sink) {
  FileDiff head;
  DiffCount n;
  // A plain record's caption depends on the format and the path alone, so the index and the side
  // are ignored.
  const auto plain = [format](size_t, bool, const FieldValue& v) { return plainField(format, v.path); };
  const FileType& type = fileType(format);
  if (type.recordsBySignature) {
    const DanBytes a(std::move(olderBytes), olderName);
    const DanBytes b(std::move(newerBytes), newerName);
    // Kinds are compared by the address of their handler. Past this check a.kind() serves for both
    // files, as the lambda below relies on.
    if (&a.kind() != &b.kind())
      throw FormatError(olderName + " holds " + a.kind().kind().name + " elements but " + newerName + " holds " +
                        b.kind().kind().name + " elements");
    head.kind = a.kind().kind().name;
    head.header = compareMembers(type, databaseHeaderMembers(a.header()), databaseHeaderMembers(b.header()));
    // Called once both files are loaded, so a file that fails to load throws before the caller has
    // received anything.
    onHeader(head);
    n = matchRecords(DanBytesSide{a}, DanBytesSide{b}, [&](size_t i, bool isNewer, const FieldValue& v) {
      return FieldRoles(a.kind(), (isNewer ? b : a).element(i)).shown(v);
    }, sink);
  } else if (type.records) {
    const PlainRecords& records = *type.records;
    const PlainFile a = loadOrThrow(records, olderBytes, olderName);
    const PlainFile b = loadOrThrow(records, newerBytes, newerName);
    // What only records how a file was read is no change.
    PlainHeader ha = a.header, hb = b.header;
    ha.convertedFrom.clear();
    hb.convertedFrom.clear();
    head.header = compareMembers(type, plainHeaderToJson(records, type.name, ha), plainHeaderToJson(records, type.name, hb));
    onHeader(head);
    n = matchRecords(PlainSide{records, a.records}, PlainSide{records, b.records}, plain, sink);
  } else {
    // A type without records is compared by the members of its dump alone; the sink is not called
    // and the record counts stay 0.
    head.header = compareMembers(type, membersOf(std::move(olderBytes), olderName, format),
                                 membersOf(std::move(newerBytes), newerName, format));
    onHeader(head);
  }
  // Set last, because the result of matchRecords replaces the whole of `n`.
  n.header = static_cast<int64_t>(head.header.size());
  return n;
}

std::vector<FieldChange> diffDatabaseHeaders(const DatabaseHeader& older, const DatabaseHeader& newer) {
  return compareMembers(databaseFileType(), databaseHeaderMembers(older), databaseHeaderMembers(newer));
}

std::string shownFieldValue(const std::optional<json::Value>& v, const std::optional<std::string>& text,
                            std::string_view none) {
  if (!v) return std::string(none);
  // Whatever is neither an integer nor a string is written as JSON. Its newlines become spaces
  // before printable sees them, which keeps the value on one line.
  if (!v->isInt() && !v->isString()) {
    std::string list = json::write(*v);
    std::replace(list.begin(), list.end(), '\n', ' ');
    return printable(list);
  }
  const std::string value = v->isInt() ? std::to_string(v->integer()) : quotedPrintable(v->str());
  // Relies on a text coming only with a string value, as FieldShown::text ensures, since v->str()
  // is read here. Code A1 with the text Red gives "Red" (A1); without a text the code is quoted,
  // and an integer stands bare.
  return text ? quotedPrintable(*text) + " (" + printable(v->str()) + ")" : value;
}

// The caption Current for the field icMax gives Current (icMax); without a caption the path stands
// alone.
std::string shownField(const FieldChange& c) {
  return c.caption.empty() ? c.field : printable(c.caption) + " (" + c.field + ")";
}

std::string shownChange(const FieldChange& c, std::string_view arrow, std::string_view none) {
  return shownField(c) + ": " + shownFieldValue(c.before, c.beforeText, none) + " " + std::string(arrow) + " " +
         shownFieldValue(c.after, c.afterText, none);
}

std::string headerChangeLine(const FieldChange& c) { return "header " + shownChange(c, "->") + "\n"; }

// Places are counted from 0 in the record and from 1 in the lines. A changed record gives one line
// per field, each repeating place and name so that it can be read alone, and no text at all if
// `fields` is empty.
std::string recordChangeLines(const RecordChange& r) {
  const std::string name = quotedPrintable(cp1251ToUtf8(r.name));
  switch (r.change) {
    case RecordChange::Change::Added: return "added #" + std::to_string(r.newIndex + 1) + " " + name + "\n";
    case RecordChange::Change::Removed: return "removed #" + std::to_string(r.oldIndex + 1) + " " + name + "\n";
    case RecordChange::Change::Changed: break;
  }
  std::string place = "#" + std::to_string(r.oldIndex + 1);
  // A record moved from index 4 to index 6 is shown as #5->#7, one that kept its place as #5.
  if (r.newIndex != r.oldIndex) place += "->#" + std::to_string(r.newIndex + 1);
  std::string out;
  for (const FieldChange& c : r.fields) out += "changed " + place + " " + name + " " + shownChange(c, "->") + "\n";
  return out;
}

}  // namespace quillon
