#pragma once
// The engine that runs an element kind from its declaration: the record layout (current, and what the
// previous one lacks), the input forms with the field each control edits, code tables and add defaults.
// Every job goes through the one layout walker. A kind is one declaration, e.g.
//   KindDecl{1, {text("typeName"), text("diodeType"), added(text("analog")),
//                choose("diodeType", {{{"OB"}, {...}}, {{"IZ"}, {...}}})},
//            {}, message, {{form143, 5, "OB"}, {form190, 6, "IZ", false}}, "diodeType", "analog"}
// plus, in a subclass, only its particular buttons (prepare).
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "database/kind_handler.h"
#include "database/layout.h"
#include "ui/code_table.h"
#include "ui/form.h"

namespace quillon {

class DialogModel;

// Add from a folder: a check box switches Add to making one element per picture file picked.
struct BatchAdd {
  int flag = 0;           // the check box; 0: the form has no batch add
  int button = 0;         // "Открыть папку"; the model keeps the names picked as this control's text
  int standardCombo = 0;  // the standard every element of the batch gets
  std::vector<const char*> nameFields = {};  // the fields given the file's name
  const char* standardField = "standard";
};

struct KindForm {
  FormDecl form;
  int subgroup = -1;              // the subgroup whose Add opens it; -1 for the one form of a kind
  const char* family = nullptr;   // the family field's value this form edits, set by Add
  bool duplicateTest = true;
  BatchAdd batch = {};
  FormDecl editForm = {};  // set by the engine for a batch form: Edit and Copy show the batch box unavailable
  // Dialogs opened by buttons of this one on other fields of the same element. Each works on its own
  // copy, which its "OK" hands back; the element takes everything only when the main dialog ends with OK.
  int opener = 0;  // the parent dialog's button that opens this one
  std::vector<KindForm> subforms = {};
};

struct KindDecl {
  int kindIndex;
  Layout layout;
  Layout previous;  // empty: the layout without its added fields
  std::string conversionMessage;  // UTF-8
  std::vector<KindForm> forms;
  const char* familyField = nullptr;  // chooses the form of Edit and Copy and add
  const char* analogField = nullptr;  // emptied by "Удалить все аналоги"
  bool previousHasDatabaseCode = true;
};

class DeclaredKind : public KindHandler {
 public:
  explicit DeclaredKind(KindDecl decl);

  const ElementKind& kind() const override;
  std::string conversionMessage() const override { return decl_.conversionMessage; }
  bool previousHasDatabaseCode() const override { return decl_.previousHasDatabaseCode; }
  Element read(ArchiveReader& in, bool previousLayout) const override;
  void write(ArchiveWriter& out, const Element& e) const override;
  std::string_view typeName(const Element& e) const override { return e.text(0); }
  bool duplicateTested(const Element& e) const override;
  bool clearsAnalogs() const override { return decl_.analogField != nullptr; }
  void clearAnalog(Element& e) const override;

  std::optional<Element> add(Ui& ui, int subgroupCode) const override;
  bool edit(Ui& ui, Element& e) const override;
  std::optional<Element> copyAndAdd(Ui& ui, const Element& source) const override;
  // A batch form's Add gives a batch when its check box is ticked (`add` then gives nothing).
  std::optional<Added> addSeveral(Ui& ui, int subgroupCode) const override;

  json::Value toJson(const Element& e) const override;
  Element fromJson(const json::Value& v) const override;

  const KindDecl& decl() const { return decl_; }
  // A field's value by name (an integer field gives its 4 bytes); empty when the element lacks it.
  std::string field(const Element& e, const char* name) const;
  // The form that edits `e` (by its family field), or nullptr.
  const KindForm* formOf(const Element& e) const;
  const KindForm* formOfSubgroup(int subgroupCode) const;
  // Dialog model filled from an element, and an element built from a model (over `base`'s values for
  // the fields no control edits).
  void fill(DialogModel& m, const KindForm& f, const Element& e) const;
  Element store(const DialogModel& m, const KindForm& f, const json::Value& base, bool isNew) const;

 protected:
  // Adds the dialog's own buttons (voltage buttons and the like) to a fresh model.
  virtual void prepare(Ui&, DialogModel&, const KindForm&) const {}
  // A model of `f` with the declared buttons and the kind's own (prepare).
  DialogModel newModel(Ui& ui, const KindForm& f, bool forEdit = false) const;
  json::Value values(const Element& e) const;  // Windows-1251 value tree

 private:
  std::optional<Added> runAdd(Ui& ui, int subgroupCode) const;
  void fillAll(DialogModel& m, const KindForm& f, const Element& e) const;
  Element storeAll(const DialogModel& m, const KindForm& f, const json::Value& base, bool isNew) const;

  KindDecl decl_;
};

// The "<" picture chooser: the chosen file's name without folder and extension into `target`;
// Cancel empties it; a name the code page cannot hold is refused with a message.
void choosePicture(Ui& ui, DialogModel& m, int target);

// "Открыть папку" of a batch: several picture files; each file's name without folder and, when longer
// than four characters, without its last four (the dot and a three-letter extension) is kept in the
// model as the text of `button`. Several files make their folder the current one. A name the code page
// cannot hold is skipped with a message naming it.
void pickBatch(Ui& ui, DialogModel& m, int button);
std::vector<std::string> batchNames(const DialogModel& m, int button);  // Windows-1251, in order

}  // namespace quillon
