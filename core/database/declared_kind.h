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

struct KindForm {
  FormDecl form;
  int subgroup = -1;              // the subgroup whose Add opens it; -1 for the one form of a kind
  const char* family = nullptr;   // the family field's value this form edits, set by Add
  bool duplicateTest = true;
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
  virtual void prepare(DialogModel&, const KindForm&) const {}

 private:
  DialogModel newModel(Ui& ui, const KindForm& f) const;
  json::Value values(const Element& e) const;  // Windows-1251 value tree

  KindDecl decl_;
};

// The "<" picture chooser: the chosen file's name without folder and extension into `target`;
// Cancel empties it; a name the code page cannot hold is refused with a message.
void choosePicture(Ui& ui, DialogModel& m, int target);

}  // namespace quillon
