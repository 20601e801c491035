#include "core/review/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/formats/database_file.h"
#include "core/formats/formats.h"
#include "core/formats/plain_file.h"
#include "core/kinds/kinds.h"
#include "core/review/dan_bytes.h"
#include "core/review/fields.h"
#include "core/ui/code_table.h"

namespace quillon {
namespace {

// %f the field, %v its value, %o the first namesake's place.
const std::vector<RuleText> kRules = {
    {Rule::Duplicate, "duplicate", "the type name is held already by #%o", "такое название типа уже есть у № %o"},
    {Rule::EmptyName, "empty-name", "the type name is empty", "пустое название типа"},
    {Rule::UnknownCode, "unknown-code", "%f: the code %v is in no table of its form",
     "%f: кода %v нет в таблицах формы"},
    {Rule::UnknownFamily, "unknown-family", "%f: no form knows the family code %v",
     "%f: код семейства %v не знает ни одна форма"},
    {Rule::ControlCharacters, "control-characters", "%f: the value %v holds control characters",
     "%f: в значении %v управляющие символы"},
    {Rule::Spaces, "spaces", "%f: the value %v has leading or trailing spaces",
     "%f: в значении %v пробелы в начале или в конце"},
    {Rule::FlagValue, "flag-value", "%f: the value %v is none of its values", "%f: недопустимое значение %v"},
    {Rule::MissingPicture, "missing-picture", "%f: no picture file is named %v", "%f: нет файла рисунка %v"},
};

// Blanks a single-line edit hides: the space and the no-break space.
bool blank(char c) { return c == ' ' || c == '\xA0'; }

// Counted lists hold lines as typed (sketch lines, indented); there a tab is text too.
bool hasControl(std::string_view v, bool inList) {
  return std::any_of(v.begin(), v.end(), [&](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && !(inList && c == '\t')) || c == 0x7F;
  });
}

class Checker {
 public:
  Checker(std::vector<Problem>& out, const PictureFolder* pictures) : out_(out), pictures_(pictures) {}
  // The caption of a value a problem names, asked only then: finding it walks the forms.
  std::function<std::string(const FieldValue&)> captionOf;

  void add(Rule rule, int32_t index, std::string_view name, const FieldValue* v) {
    Problem p{rule, index, std::string(name), {}, {}, {}};
    if (v) {
      if (captionOf) p.caption = captionOf(*v);
      p.field = v->path;
      p.value = v->isInt ? std::to_string(v->integer) : v->text;
    }
    out_.push_back(std::move(p));
  }

  // The rules every value of every format answers to.
  void text(int32_t index, std::string_view name, const FieldValue& v) {
    if (hasControl(v.text, v.inList)) add(Rule::ControlCharacters, index, name, &v);
    // A list's lines may start with a space on purpose (a pin symbol's blank, an indented sketch line).
    if (!v.inList && !v.text.empty() && (blank(v.text.front()) || blank(v.text.back())))
      add(Rule::Spaces, index, name, &v);
  }
  void picture(int32_t index, std::string_view name, const FieldValue& v) {
    if (pictures_ && !v.text.empty() && !pictures_->has(v.text)) add(Rule::MissingPicture, index, name, &v);
  }

 private:
  std::vector<Problem>& out_;
  const PictureFolder* pictures_;
};

// What a kind's declaration says of its fields, gathered once for a whole check.
struct KindFacts {
  // The fields that name a picture: those a "<" button fills, and those Add from a folder gives the file's
  // name (the type name only where it is the one such field).
  std::vector<std::string> pictures;
  std::vector<std::string> coded;     // edited somewhere by a combo over a code table
  std::vector<std::string> integers;  // held somewhere by an integer edit, which takes any value

  explicit KindFacts(const KindHandler& kind) {
    for (const KindForm& f : kind.declaration().forms) visit(kind, f);
  }
  static bool has(const std::vector<std::string>& fields, const FieldValue& v) {
    return v.field && std::find(fields.begin(), fields.end(), v.field) != fields.end();
  }

 private:
  void visit(const KindHandler& kind, const KindForm& f) {
    for (const ControlDecl& c : f.form.controls) {
      if (c.field && c.table) coded.emplace_back(c.field);
      if (c.field && c.type == ControlDecl::Type::Integer) integers.emplace_back(c.field);
      if (c.type != ControlDecl::Type::Picture) continue;
      for (const ControlDecl& t : f.form.controls)
        if (t.id == c.target && t.field && t.index < 0) pictures.emplace_back(t.field);
    }
    const auto& names = f.batch.nameFields;
    for (const char* name : names)
      if (names.size() == 1 || std::strcmp(name, kind.declaration().layout.front().name) != 0) pictures.emplace_back(name);
    for (const KindForm& sub : f.subforms) visit(kind, sub);
  }
};

// The records of a check: an editor's elements, or a file's bytes read one record at a time.
struct ElementList {
  const KindHandler& kind;
  const std::vector<Element>& elements;
  size_t size() const { return elements.size(); }
  std::string_view key(size_t i) const { return kind.typeName(elements[i]); }
  const Element& element(size_t i) const { return elements[i]; }
};

// Namesakes where the kind forbids them: every holder of a name but the first, when any of them has a
// form that runs the duplicate test. By index.
template <class Records>
std::vector<Problem> duplicates(const KindHandler& kind, const Records& records) {
  std::vector<uint32_t> order(records.size());
  for (size_t j = 0; j < order.size(); ++j) order[j] = static_cast<uint32_t>(j);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return records.key(x) < records.key(y); });
  std::vector<Problem> out;
  for (size_t run = 0, end = 0; run < order.size(); run = end) {
    const std::string_view key = records.key(order[run]);
    for (end = run + 1; end < order.size() && records.key(order[end]) == key;) ++end;
    if (end - run < 2 || key.empty()) continue;  // an empty name is a problem of its own
    bool forbidden = false;
    for (size_t k = run; k < end && !forbidden; ++k) forbidden = kind.duplicateTested(records.element(order[k]));
    if (!forbidden) continue;
    for (size_t k = run + 1; k < end; ++k)
      out.push_back({Rule::Duplicate, static_cast<int32_t>(order[k]), std::string(key), {}, {}, {},
                     static_cast<int32_t>(order[run])});
  }
  std::sort(out.begin(), out.end(), [](const Problem& a, const Problem& b) { return a.index < b.index; });
  return out;
}

template <class Records>
std::vector<Problem> checkRecords(const KindHandler& kind, const Records& records, const PictureFolder* pictures) {
  std::vector<Problem> found;
  Checker check(found, pictures);
  const KindFacts facts(kind);
  const char* familyField = kind.declaration().familyField;
  for (size_t k = 0; k < records.size(); ++k) {
    decltype(auto) e = records.element(k);
    const auto i = static_cast<int32_t>(k);
    const std::string_view name = records.key(k);
    std::optional<FieldRoles> roles;
    const auto rolesOf = [&]() -> const FieldRoles& {
      if (!roles) roles.emplace(kind, e);
      return *roles;
    };
    check.captionOf = [&](const FieldValue& v) { return rolesOf().caption(v); };
    if (name.empty()) check.add(Rule::EmptyName, i, name, nullptr);
    for (const FieldValue& v : fieldValues(kind, e)) {
      if (v.isInt) {
        // Every integer of a record is a check box's state unless an integer edit holds it.
        if (v.integer != 0 && v.integer != 1 && !KindFacts::has(facts.integers, v))
          check.add(Rule::FlagValue, i, name, &v);
        continue;
      }
      if (familyField && v.index < 0 && v.field && std::strcmp(v.field, familyField) == 0) {
        if (!kind.subgroupOfFamily(v.text)) check.add(Rule::UnknownFamily, i, name, &v);
      } else if (!v.text.empty() && KindFacts::has(facts.coded, v)) {
        const ControlDecl* c = rolesOf().ownControl(v);
        if (c && c->table && shownText(*c->table, v.text).empty()) check.add(Rule::UnknownCode, i, name, &v);
      }
      check.text(i, name, v);
      if (v.index < 0 && KindFacts::has(facts.pictures, v)) check.picture(i, name, v);
    }
  }
  // The namesakes go before each element's other problems.
  std::vector<Problem> out = duplicates(kind, records);
  const size_t dups = out.size();
  out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  std::inplace_merge(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(dups), out.end(),
                     [](const Problem& a, const Problem& b) { return a.index < b.index; });
  return out;
}

}  // namespace

const RuleText& ruleText(Rule r) {
  for (const RuleText& t : kRules)
    if (t.rule == r) return t;
  return kRules.front();
}

PictureFolder::PictureFolder(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw FormatError(dir + ": no such folder");
  // One folder open at a time, whatever the depth, so that no depth runs out of descriptors. Symbolic
  // links to folders are not followed: a loop of them cannot hold the walk.
  std::vector<std::string> pending{dir};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    DIR* d = ::opendir(folder.c_str());
    if (!d) {
      unreadable_.push_back(folder + ": " + std::strerror(errno));
      continue;
    }
    const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(d);
      if (!e) {
        if (errno != 0) unreadable_.push_back(folder + ": " + std::strerror(errno));
        break;
      }
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      bool isDir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat entry {};
        isDir = ::lstat((prefix + e->d_name).c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
      }
      if (isDir) {
        pending.push_back(prefix + e->d_name);
        continue;
      }
      if (name.size() <= 4 || cp1251Upper(name.substr(name.size() - 4)) != ".GIF") continue;
      const std::string_view stem = name.substr(0, name.size() - 4);
      const auto fromUtf8 = utf8ToCp1251(stem);
      names_.insert(cp1251Upper(fromUtf8 ? std::string_view(*fromUtf8) : stem));
    }
    ::closedir(d);
  }
}

bool PictureFolder::has(std::string_view cp1251Name) const { return names_.count(cp1251Upper(cp1251Name)) != 0; }

std::vector<Problem> checkElements(const KindHandler& kind, const std::vector<Element>& elements,
                                   const PictureFolder* pictures) {
  return checkRecords(kind, ElementList{kind, elements}, pictures);
}

std::vector<Problem> checkFile(std::string bytes, const std::string& fileName, FileFormat format,
                               const PictureFolder* pictures) {
  const FileType& type = fileType(format);
  if (type.recordsBySignature) {
    const DanBytes records(std::move(bytes), fileName);
    return checkRecords(records.kind(), records, pictures);
  }
  std::vector<Problem> out;
  Checker check(out, pictures);
  // Records are captioned as their dialogs label them, the header's members as the editor's boxes.
  check.captionOf = [format](const FieldValue& v) {
    const FieldShown own = plainField(format, v.path);
    return own.caption.empty() ? headerField(format, v.path).caption : own.caption;
  };
  if (!type.records) {
    // A file of a header alone: its texts.
    for (const FieldValue& v : recordValues(loadFile(std::move(bytes), format, fileName)->dump()))
      if (!v.isInt && v.path != "format") check.text(-1, {}, v);
    return out;
  }
  const PlainRecords& records = *type.records;
  const PlainFile file = loadPlainFile(records, bytes);
  if (file.error) throw FormatError(file.error->message(fileName));
  if (records.knownName && !records.knownName(file.header.name)) {
    FieldValue v;
    v.path = records.nameMember;
    v.text = file.header.name;
    check.add(Rule::UnknownFamily, -1, {}, &v);
  }
  for (size_t k = 0; k < file.records.size(); ++k) {
    const auto i = static_cast<int32_t>(k);
    const std::vector<FieldValue> values = fieldValues(records.codec.layout(), file.records[k]);
    const std::string name(records.codec.text(file.records[k], records.typeField));
    if (name.empty()) check.add(Rule::EmptyName, i, name, nullptr);
    for (const FieldValue& v : values) {
      if (v.isInt) {
        const auto range = records.range ? records.range(file.header.name, v.path) : std::nullopt;
        if (range && (v.integer < range->first || v.integer > range->second)) check.add(Rule::FlagValue, i, name, &v);
        continue;
      }
      check.text(i, name, v);
      const FieldShown shown = plainField(format, v.path);
      if (shown.table && !v.text.empty() && shownText(*shown.table, v.text).empty())
        check.add(Rule::UnknownCode, i, name, &v);
    }
  }
  return out;
}

std::string describe(const Problem& p, bool russian) {
  const RuleText& t = ruleText(p.rule);
  const std::string field = p.caption.empty() ? p.field : p.caption + " (" + p.field + ")";
  const std::string value = quotedPrintable(cp1251ToUtf8(p.value));
  std::string out;
  for (const char* s = russian ? t.russian : t.english; *s; ++s) {
    if (*s == '%' && s[1]) {
      ++s;
      if (*s == 'f') out += field;
      else if (*s == 'v') out += value;
      else if (*s == 'o') out += std::to_string(p.other + 1);
      continue;
    }
    out += *s;
  }
  return out;
}

}  // namespace quillon
