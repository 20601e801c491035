#pragma once
// The engine that runs an element kind from its declaration: fields in file order, the control that
// edits each, code tables, what the previous layout lacks, the input dialog and its add defaults.
#include <memory>
#include <utility>
#include <vector>

#include "database/kind_handler.h"
#include "ui/code_table.h"
#include "ui/form.h"

namespace quillon {

class DialogModel;

struct FieldDecl {
  const char* name;
  int control = 0;  // 0: not edited in the dialog
  const CodeTable* table = nullptr;
  bool inPrevious = true;
};

struct KindDecl {
  int kindIndex;
  std::vector<FieldDecl> fields;
  std::string conversionMessage;  // UTF-8
  FormDecl form;
  std::vector<std::pair<int, std::string>> addDefaults;  // control, UTF-8 text
  const char* analogField = nullptr;
};

class DeclaredKind : public KindHandler {
 public:
  explicit DeclaredKind(KindDecl decl);

  const ElementKind& kind() const override;
  std::string conversionMessage() const override { return decl_.conversionMessage; }
  Element read(ArchiveReader& in, bool previousLayout) const override;
  void write(ArchiveWriter& out, const Element& e) const override;
  std::string_view typeName(const Element& e) const override { return e.text(0); }
  bool clearsAnalogs() const override { return analogIndex_ >= 0; }
  void clearAnalog(Element& e) const override;

  std::optional<Element> add(Ui& ui, int subgroupCode) const override;
  bool edit(Ui& ui, Element& e) const override;
  std::optional<Element> copyAndAdd(Ui& ui, const Element& source) const override;

  json::Value toJson(const Element& e) const override;
  Element fromJson(const json::Value& v) const override;

  const KindDecl& decl() const { return decl_; }
  Element blank() const;
  // Dialog model filled from an element, and the element built or updated from the model.
  void fill(DialogModel& m, const Element& e) const;
  Element build(const DialogModel& m) const;
  void writeBack(const DialogModel& m, Element& e) const;

 protected:
  // Adds the dialog's own buttons (voltage buttons and the like) to a fresh model.
  virtual void prepare(DialogModel&) const {}

 private:
  DialogModel newModel() const;
  void store(const DialogModel& m, Element& e, bool isNew) const;

  KindDecl decl_;
  int analogIndex_ = -1;
};

}  // namespace quillon
