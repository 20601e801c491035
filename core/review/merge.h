#pragma once
// Two people's changes to one file, merged against the file they both started from: records matched by
// type name, namesakes by content and order, then compared field by field. What one side changed is
// taken; a field both changed differently, a record one side changed and the other removed, or one whose
// namesakes are too alike to tell which is which, is a conflict, kept as OURS until it is settled by
// choosing a side.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/element.h"
#include "core/json/json.h"

namespace quillon {

class KindHandler;
enum class FileFormat;

enum class MergeSide { Ours, Theirs };

// A record of the merged list.
struct MergedRecord {
  enum class From : uint8_t {
    Ours, Theirs,  // that side's record as it is
    Values,        // built from `values`, the fields chosen one by one
    Nothing,       // none: a record changed on one side and removed on the other, the removal chosen
  };
  From from = From::Ours;
  bool theirsChange = false;  // added by THEIRS, or holding a change of THEIRS's
  int32_t ours = -1, theirs = -1;  // its places in the sides' lists, from 0; -1 where it is not
  int32_t values = -1;  // Values: its value tree in MergeResult::values
};

struct MergeConflict {
  static constexpr size_t kHeader = SIZE_MAX;
  size_t record = kHeader;  // in MergeResult::records; kHeader: a header member
  std::string name;         // the record's type name (Windows-1251); empty for a header member
  std::string field;        // the top-level field or header member; empty: the record as a whole
  // The record as a whole, for one side has namesakes too alike to tell which of them is BASE's record
  // while the other side changed or removed it.
  bool namesakes = false;
  std::string caption;      // UTF-8: the label it is edited under; empty when none
  // As a dump shows them (UTF-8 text, an integer, a list); none where that side lacks the record or field.
  std::optional<json::Value> base, ours, theirs;
  // For a code: the text its combo shows (UTF-8), where its table holds it. For people, not for scripts.
  std::optional<std::string> baseText, oursText, theirsText;
  std::optional<MergeSide> chosen;
  // What each side gives: a field's value (Windows-1251 for a record's, a dump's for a header member's).
  json::Value oursValue = {}, theirsValue = {};
};

struct MergeResult {
  std::vector<MergedRecord> records;
  std::vector<json::Value> values;  // the value trees of records built field by field (Windows-1251)
  json::Object header;  // the header's members as a dump names them (UTF-8)
  std::vector<MergeConflict> conflicts;
  // What came from THEIRS: records added, removed and changed (or, in one field or more, changed)
  // relative to OURS, header members included.
  int64_t added = 0, removed = 0, changed = 0;
  bool settled() const;
  size_t size() const;  // the records written
};

// Settles a conflict; settling it again to the other side undoes the first choice.
void settle(MergeResult& r, size_t conflict, MergeSide side);

// Header members (as a dump names them, UTF-8) merged into `r` by the rule of fields; what only records how
// a file was read ("format", "convertedFrom") is left out.
void mergeHeaderMembers(FileFormat format, const json::Object& base, const json::Object& ours,
                        const json::Object& theirs, MergeResult& r);

// Elements of one kind, as the editor holds them; their header through mergeHeaderMembers.
MergeResult mergeElements(const KindHandler& kind, const std::vector<Element>& base, const std::vector<Element>& ours,
                          const std::vector<Element>& theirs);
// The merged list; an unsettled conflict as OURS.
std::vector<Element> mergedElements(const KindHandler& kind, const MergeResult& r, const std::vector<Element>& ours,
                                    const std::vector<Element>& theirs);

// Three files of one type read whole. Throws FormatError naming a file that cannot be read, or the files
// when their types or kinds differ.
class FileMerge {
 public:
  virtual ~FileMerge() = default;
  MergeResult result;
  std::string kind;  // the kind's name for a database ("DIOD"), else empty
  // The merged file, each conflict as settled (an unsettled one as OURS), in pieces.
  virtual void save(const std::function<void(std::string_view)>& sink) const = 0;
  // The type name of a merged record (Windows-1251).
  virtual std::string_view name(const MergedRecord& m) const = 0;
};
// BASE's bytes handed over in pieces: up to `n` into `to`, 0 at the end; a failed read throws. A
// database's is read through once and not held whole.
using ByteSource = std::function<size_t(char* to, size_t n)>;
std::unique_ptr<FileMerge> mergeFiles(const ByteSource& base, const std::string& baseName, std::string ours,
                                      const std::string& oursName, std::string theirs, const std::string& theirsName,
                                      FileFormat format);

}  // namespace quillon
