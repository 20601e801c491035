#pragma once
// The lines check, diff and merge print for people: in Russian, as the interface speaks, with names and
// captions in «», a code as its text and code, control characters escaped.
#include <string>

namespace quillon {
struct Problem;
struct FieldChange;
struct RecordChange;
struct DiffCount;
struct MergeConflict;
}  // namespace quillon

namespace quillon::cli {

std::string problemText(const Problem& p);
std::string headerChangeText(const FieldChange& c);
std::string recordChangeText(const RecordChange& r);  // a line per added or removed record, per changed field
std::string diffCountText(const DiffCount& n);
std::string conflictText(const MergeConflict& c);

}  // namespace quillon::cli
