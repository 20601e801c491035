#include "core/review/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include <dirent.h>
#include <sys/stat.h>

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
  void walkValues(size_t i, Sink& sink) const {
    ElementSource src(elements[i]);
    walk(kind.declaration().layout, src, sink);
  }
};

void walkValues(const ElementList& records, size_t i, Sink& sink) { records.walkValues(i, sink); }
void walkValues(const DanBytes& records, size_t i, Sink& sink) {
  ArchiveReader in(records.record(i));
  ArchiveSource src(in);
  walk(records.kind().declaration().layout, src, sink);
}

// Namesakes where the kind forbids them: every holder of a name but the first, when any of them has a
// form that runs the duplicate test. By index. The names go through a table of places, open addressing
// on a hash: no sort, and no copy of a name.
template <class Records>
std::vector<Problem> duplicates(const KindHandler& kind, const Records& records) {
  const size_t n = records.size();
  const size_t width = std::max<size_t>(16, n + n / 2);
  std::vector<uint32_t> table(width, UINT32_MAX);
  std::vector<std::pair<uint32_t, uint32_t>> later;  // first holder, namesake
  const std::hash<std::string_view> hash;
  for (size_t i = 0; i < n; ++i) {
    const std::string_view key = records.key(i);
    if (key.empty()) continue;  // an empty name is a problem of its own
    for (size_t slot = hash(key) % width;; slot = slot + 1 == width ? 0 : slot + 1) {
      if (table[slot] == UINT32_MAX) {
        table[slot] = static_cast<uint32_t>(i);
        break;
      }
      if (records.key(table[slot]) == key) {
        later.emplace_back(table[slot], static_cast<uint32_t>(i));
        break;
      }
    }
  }
  std::vector<uint32_t>().swap(table);
  // By name, holders in their order: a run is reported when any of its holders is tested.
  std::sort(later.begin(), later.end());
  std::vector<Problem> out;
  for (size_t run = 0, end = 0; run < later.size(); run = end) {
    const uint32_t first = later[run].first;
    for (end = run + 1; end < later.size() && later[end].first == first;) ++end;
    bool forbidden = kind.duplicateTested(records.element(first));
    for (size_t k = run; k < end && !forbidden; ++k) forbidden = kind.duplicateTested(records.element(later[k].second));
    if (!forbidden) continue;
    for (size_t k = run; k < end; ++k)
      out.push_back({Rule::Duplicate, static_cast<int32_t>(later[k].second), std::string(records.key(first)), {}, {},
                     {}, static_cast<int32_t>(first)});
  }
  std::sort(out.begin(), out.end(), [](const Problem& a, const Problem& b) { return a.index < b.index; });
  return out;
}

// Whether the combo over a table shows a text for a code: the codes it does, gathered once a table.
class KnownCodes {
 public:
  bool known(const CodeTable& table, std::string_view code) {
    auto it = tables_.find(&table);
    if (it == tables_.end()) {
      std::unordered_set<std::string_view> shown;
      for (const CodeRow& row : table)
        if (!shownText(table, row.code).empty()) shown.insert(row.code);
      it = tables_.emplace(&table, std::move(shown)).first;
    }
    return it->second.count(code) != 0;
  }

 private:
  std::unordered_map<const CodeTable*, std::unordered_set<std::string_view>> tables_;
};

// What the rules ask of a field, by the top-level field's name as the layout holds it.
struct FieldFacts {
  bool coded = false, integer = false, picture = false, family = false;
};

// Whether a record may hold a problem, told in one walk over its values, each field's facts resolved once
// for the whole check. A record that may is checked again value by value, naming what it finds; most
// records hold none, and they cost no path, no copy of a value and no search of the forms.
template <class Records>
class Screen final : public Sink {
 public:
  Screen(const KindHandler& kind, const KindFacts& facts, const PictureFolder* pictures, const Records& records)
      : kind_(kind), facts_(facts), pictures_(pictures), records_(records),
        familyField_(kind.declaration().familyField) {}

  // Whether record `k` may hold a problem.
  bool suspect(size_t k) {
    suspect_ = false;
    open_.clear();
    lists_ = 0;
    coded_ = 0;
    hasFamily_ = false;
    walkValues(records_, k, *this);
    if (suspect_) return true;
    if (coded_ == 0) return false;
    const FieldRoles& roles = rolesOf(k);
    for (size_t c = 0; c < coded_; ++c) {
      const Coded& v = codedValues_[c];
      const ControlDecl* control = controlOf(roles, v);
      if (control && control->table && !codes_.known(*control->table, v.text)) return true;
    }
    return false;
  }

  void text(const Node& n, std::string_view v) override {
    if (suspect_) return;
    const bool inList = lists_ > 0;
    if (hasControl(v, inList) || (!inList && !v.empty() && (blank(v.front()) || blank(v.back())))) {
      suspect_ = true;
      return;
    }
    const char* field = open_.empty() ? n.name : open_.front().node->name;
    if (!field) return;
    const FieldFacts& f = factsOf(field);
    if (open_.empty() && f.family) {
      if (!hasFamily_) family_.assign(v);
      hasFamily_ = true;
      if (!kind_.subgroupOfFamily(v)) suspect_ = true;
      return;
    }
    if (!v.empty() && f.coded) {
      if (coded_ == codedValues_.size()) codedValues_.emplace_back();
      Coded& c = codedValues_[coded_++];
      c.field = field;
      c.index = open_.empty() ? -1 : open_.front().index;
      c.member = open_.empty() ? nullptr : n.name;
      c.inList = inList;
      c.text.assign(v);
    }
    if (open_.empty() && f.picture && pictures_ && !v.empty() && !pictures_->has(v)) suspect_ = true;
  }
  void integer(const Node& n, int32_t v) override {
    const char* field = open_.empty() ? n.name : open_.front().node->name;
    // A family read as a number: the slow path tells what it means.
    if (field && open_.empty() && factsOf(field).family) suspect_ = true;
    if (v != 0 && v != 1 && !(field && factsOf(field).integer)) suspect_ = true;
  }
  void beginList(const Node& n, int32_t) override {
    open_.push_back({&n, -1});
    lists_ += n.kind == Node::Kind::List;
  }
  void beginItem(const Node&) override { ++open_.back().index; }
  void endList(const Node& n, int32_t) override {
    open_.pop_back();
    lists_ -= n.kind == Node::Kind::List;
  }

 private:
  struct Open {
    const Node* node;
    int index;
  };
  struct Coded {
    const char* field;
    int index;
    const char* member;
    bool inList;
    std::string text;
  };

  const FieldFacts& factsOf(const char* field) {
    const auto it = fields_.find(field);
    if (it != fields_.end()) return it->second;
    FieldValue v;
    v.field = field;
    FieldFacts f;
    f.coded = KindFacts::has(facts_.coded, v);
    f.integer = KindFacts::has(facts_.integers, v);
    f.picture = KindFacts::has(facts_.pictures, v);
    f.family = familyField_ && std::strcmp(field, familyField_) == 0;
    return fields_.emplace(field, f).first->second;
  }

  // The roles of a record's values follow from its family: read from the first record of each family.
  const FieldRoles& rolesOf(size_t k) {
    if (!hasFamily_) family_.clear();
    const auto it = roles_.find(family_);
    if (it != roles_.end()) return *it->second;
    return *roles_.emplace(family_, std::make_unique<FieldRoles>(kind_, records_.element(k))).first->second;
  }

  const ControlDecl* controlOf(const FieldRoles& roles, const Coded& c) {
    const Place place{&roles, c.field, c.member != nullptr, c.inList, c.index};
    for (const auto& [p, control] : controls_)
      if (p == place) return control;
    FieldValue v;
    v.field = c.field;
    v.index = c.index;
    v.member = c.member;
    v.inList = c.inList;
    const ControlDecl* control = roles.ownControl(v);
    controls_.emplace_back(place, control);
    return control;
  }

  struct Place {
    const FieldRoles* roles;
    const char* field;
    bool member, inList;
    int index;
    bool operator==(const Place&) const = default;
  };

  const KindHandler& kind_;
  const KindFacts& facts_;
  const PictureFolder* pictures_;
  const Records& records_;
  const char* familyField_;
  bool suspect_ = false;
  std::vector<Open> open_;
  int lists_ = 0;
  std::string family_;  // the first value of the family field
  bool hasFamily_ = false;
  std::vector<Coded> codedValues_;
  size_t coded_ = 0;
  std::unordered_map<const char*, FieldFacts> fields_;
  std::unordered_map<std::string, std::unique_ptr<FieldRoles>> roles_;
  std::vector<std::pair<Place, const ControlDecl*>> controls_;
  KnownCodes codes_;
};

template <class Records>
std::vector<Problem> checkRecords(const KindHandler& kind, const Records& records, const PictureFolder* pictures) {
  std::vector<Problem> found;
  Checker check(found, pictures);
  const KindFacts facts(kind);
  const char* familyField = kind.declaration().familyField;
  Screen<Records> screen(kind, facts, pictures, records);
  for (size_t k = 0; k < records.size(); ++k) {
    const auto i = static_cast<int32_t>(k);
    const std::string_view name = records.key(k);
    if (!name.empty() && !screen.suspect(k)) continue;
    decltype(auto) e = records.element(k);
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

// The same for a record of a format without forms, whose fields are looked up by name once each. A value
// inside a list is left to the checks that name it.
class PlainScreen final : public Sink {
 public:
  PlainScreen(FileFormat format, const PlainRecords& records, const std::string& family)
      : format_(format), records_(records), family_(family) {}

  bool suspect(const Element& record) {
    suspect_ = false;
    depth_ = 0;
    ElementSource src(record);
    walk(records_.codec.layout(), src, *this);
    return suspect_;
  }

  void text(const Node& n, std::string_view v) override {
    if (depth_ > 0 || hasControl(v, false) || (!v.empty() && (blank(v.front()) || blank(v.back())))) {
      suspect_ = true;
      return;
    }
    const CodeTable* table = factsOf(n).table;
    if (table && !v.empty() && !codes_.known(*table, v)) suspect_ = true;
  }
  void integer(const Node& n, int32_t v) override {
    if (depth_ > 0) {
      suspect_ = true;
      return;
    }
    const auto& range = factsOf(n).range;
    if (range && (v < range->first || v > range->second)) suspect_ = true;
  }
  void beginList(const Node&, int32_t) override { ++depth_; }
  void endList(const Node&, int32_t) override { --depth_; }

 private:
  struct Facts {
    const CodeTable* table;
    std::optional<std::pair<int32_t, int32_t>> range;
  };
  const Facts& factsOf(const Node& n) {
    const auto it = fields_.find(&n);
    if (it != fields_.end()) return it->second;
    const std::string path = n.name ? n.name : "";
    Facts f{plainField(format_, path).table, records_.range ? records_.range(family_, path) : std::nullopt};
    return fields_.emplace(&n, f).first->second;
  }

  FileFormat format_;
  const PlainRecords& records_;
  const std::string& family_;
  bool suspect_ = false;
  int depth_ = 0;
  std::unordered_map<const Node*, Facts> fields_;
  KnownCodes codes_;
};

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
  PlainScreen screen(format, records, file.header.name);
  for (size_t k = 0; k < file.records.size(); ++k) {
    const auto i = static_cast<int32_t>(k);
    const std::string_view typeName = records.codec.text(file.records[k], records.typeField);
    if (!typeName.empty() && !screen.suspect(file.records[k])) continue;
    const std::vector<FieldValue> values = fieldValues(records.codec.layout(), file.records[k]);
    const std::string name(typeName);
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
