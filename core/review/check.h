#pragma once
// The faults a database can hold that its editor would not show: the rules below, walked over every kind's
// declaration alike.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/engine/element.h"

namespace quillon {

class KindHandler;
enum class FileFormat;

enum class Rule {
  Duplicate,          // a type name held before, where the kind forbids namesakes
  EmptyName,          // an empty type name
  UnknownCode,        // a code no table of the element's form holds
  UnknownFamily,      // a family code no form knows
  ControlCharacters,  // a value holding control characters
  Spaces,             // a value with leading or trailing spaces
  FlagValue,          // an integer flag outside its values
  MissingPicture,     // a picture field naming no file of the pictures folder
};

struct RuleText {
  Rule rule;
  const char* id;       // "duplicate", for scripts
  const char* english;  // what the CLI prints
  const char* russian;  // what the editor shows (UTF-8)
};
const RuleText& ruleText(Rule r);

struct Problem {
  Rule rule;
  int32_t index;      // the element's place in the list, from 0
  std::string name;   // its type name, Windows-1251
  std::string caption, field;  // UTF-8 label of the field's control (may be empty), and its path
  std::string value;  // Windows-1251
  int32_t other = -1;  // Duplicate: the place of the first namesake
};

// The picture files of a folder and its sub-folders, named as the handbook names them: the name without
// ".gif", in any case. A file name is read as UTF-8, or as Windows-1251 where it is not UTF-8.
class PictureFolder {
 public:
  // Throws FormatError when `dir` is no readable folder.
  explicit PictureFolder(const std::string& dir);
  bool has(std::string_view cp1251Name) const;
  // The folders that could not be read, each "PATH: why" (English): a picture reported missing may be in
  // one of them.
  const std::vector<std::string>& unreadable() const { return unreadable_; }

 private:
  std::unordered_set<std::string> names_;  // upper-cased Windows-1251
  std::vector<std::string> unreadable_;
};

std::vector<Problem> checkElements(const KindHandler& kind, const std::vector<Element>& elements,
                                   const PictureFolder* pictures);
// A whole file of any type. Throws FormatError when it cannot be read.
std::vector<Problem> checkFile(std::string bytes, const std::string& fileName, FileFormat format,
                               const PictureFolder* pictures);

// One problem, without the element's place and name (UTF-8).
std::string describe(const Problem& p, bool russian);

}  // namespace quillon
