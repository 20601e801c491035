#pragma once
// The engine that runs an element kind from its declaration (engine/kind_spec.h): reading, writing and
// converting records, JSON, and the input dialogs, every job through the one layout walker. It is what
// the database editor and the file formats call for a kind; they know no record fields.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/element.h"
#include "core/engine/kind_spec.h"
#include "core/engine/records.h"
#include "core/json/json.h"

namespace quillon {

class ArchiveReader;
class ArchiveWriter;

// A declaration that contradicts itself; the message names the kind, the form and the field.
class DeclarationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The facts of a kind that the editor's lists and the file header need.
struct ElementKind {
  int index;
  std::string name;        // the signature's last word: STAB, DIOD, ...
  const char* signature;   // "SPECIFIC_DAN_STAB"
  const char* listText;    // UTF-8
  const char* previousTag;  // empty: no previous layout
  const char* currentTag;
  std::vector<SubgroupSpec> subgroups;
};

class KindHandler {
 public:
  // Checks the declaration; throws DeclarationError.
  KindHandler(KindSpec decl, int index);
  KindHandler(KindHandler&&) = default;
  KindHandler(const KindHandler&) = delete;

  const ElementKind& kind() const { return kind_; }
  const KindSpec& declaration() const { return decl_; }
  // The position of a subgroup code in the subgroup list; -1 for a code the kind does not have.
  int subgroupPosition(int subgroupCode) const;
  // The subgroup whose family is `code`, or nullptr.
  const SubgroupSpec* subgroupOfFamily(std::string_view code) const;

  // The OK box announcing that an old file is converted (UTF-8, "\r" line ends).
  std::string conversionMessage() const;
  bool previousHasDatabaseCode() const { return decl_.previousHasDatabaseCode; }

  // The records' jobs that need only the layout.
  const RecordCodec& records() const { return codec_; }
  Element read(ArchiveReader& in, bool previousLayout) const { return codec_.read(in, previousLayout); }
  void write(ArchiveWriter& out, const Element& e) const { codec_.write(out, e); }
  void skip(ArchiveReader& in, bool previousLayout) const { codec_.skip(in, previousLayout); }
  void copy(ArchiveReader& in, bool previousLayout, ArchiveWriter& out) const { codec_.copy(in, previousLayout, out); }
  void dumpRecord(ArchiveReader& in, bool previousLayout, std::string& out, int depth) const {
    codec_.dumpRecord(in, previousLayout, out, depth);
  }
  void importRecord(const json::Value& v, ArchiveWriter& out) const { codec_.importRecord(v, out); }
  json::Value toJson(const Element& e) const { return codec_.toJson(e); }  // UTF-8
  void writeJson(std::string& out, const Element& e, int depth) const { codec_.writeJson(out, e, depth); }
  Element fromJson(const json::Value& v) const { return codec_.fromJson(v); }  // throws json::Error

  std::string_view typeName(const Element& e) const { return e.text(0); }
  std::string listLine(const Element& e) const;
  bool duplicateTested(const Element& e) const;
  bool clearsAnalogs() const { return decl_.analogField != nullptr; }
  void clearAnalog(Element& e) const;
  // A field's value by name (an integer field gives its 4 bytes); empty when the element lacks it.
  std::string field(const Element& e, const char* name) const { return codec_.field(e, name); }

  // The input dialogs. Add and copy-and-add return the new element on OK; edit changes `e` on OK.
  std::optional<Element> add(Ui& ui, int subgroupCode) const;
  bool edit(Ui& ui, Element& e) const;
  std::optional<Element> copyAndAdd(Ui& ui, const Element& source) const;
  // Add that may give several elements at once. A batch (from the picture files of a folder) goes in
  // without the duplicate warning: a name held already, or earlier in the batch, is skipped.
  struct Added {
    std::vector<Element> elements;
    bool batch = false;
  };
  std::optional<Added> addSeveral(Ui& ui, int subgroupCode) const;

  // The form that edits `e` (by its family), or nullptr.
  const KindForm* formOf(const Element& e) const;
  const KindForm* formOfSubgroup(int subgroupCode) const;
  // Whether the sub-form `sub` belongs to the dialogs of the elements of `family`: it names no family
  // codes, or names that one. The dialogs, the review and the tables all ask here.
  static bool subformApplies(const KindForm& sub, std::string_view family);
  // The control of `f` itself (each sub-form has its own) that edits `field`, or with an `index` of 0 or
  // more the item `index` of the array `field`; a list box shows its whole list. nullptr when none does.
  static const ControlDecl* controlOf(const KindForm& f, const char* field, int index = -1);
  // Dialog model filled from an element, and an element built from a model (over `base`'s values for
  // the fields no control edits).
  void fill(DialogModel& m, const KindForm& f, const Element& e) const;
  Element store(const DialogModel& m, const KindForm& f, const json::Value& base, bool isNew) const;
  // `e` as its dialog (form `f`) would store it after controls were set to values (Windows-1251; a check
  // box's "0"/"1"): each the control `control` of `f` or of its sub-form `owner`.
  struct ControlValue {
    const KindForm* owner;
    int control;
    std::string value;
  };
  Element withControls(const Element& e, const KindForm& f, const std::vector<ControlValue>& values) const;
  // The same for many value sets over one element: the dialog filled from `e` once, each set stored
  // over it with the form's controls resolved once per kind.
  class Prefilled {
   public:
    ~Prefilled();
    Prefilled(Prefilled&&) noexcept;

   private:
    friend class KindHandler;
    struct State;
    explicit Prefilled(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
  };
  Prefilled prefill(const Element& e, const KindForm& f) const;
  Element withControls(const Prefilled& p, const std::vector<ControlValue>& values) const;
  // The element Add of form `f` in the subgroup of `family` makes when OK is pressed at once.
  Element blank(const KindForm& f, const std::string& family) const;

 private:
  // The dialog of `f` for an element of `family`, filled from `from` or, for a new one, with the defaults.
  DialogModel open(Ui& ui, const KindForm& f, const std::string& family, const Element* from, bool forEdit) const;
  std::optional<Added> runAdd(Ui& ui, int subgroupCode) const;
  struct Plans;
  void fillAll(DialogModel& m, const KindForm& f, const Element& e, const Plans* plans = nullptr) const;
  Element storeAll(const DialogModel& m, const KindForm& f, const json::Value& base, bool isNew,
                   const Plans* plans = nullptr) const;
  json::Value values(const Element& e) const { return codec_.values(e); }  // Windows-1251 value tree
  const KindForm* formById(int id) const;
  // Says that no form edits an element of this family; false.
  bool noForm(Ui& ui, const Element& e) const;

  KindSpec decl_;
  ElementKind kind_;
  RecordCodec codec_;
  std::shared_ptr<const Plans> plans_;  // which control of each form edits each layout node
};

}  // namespace quillon
