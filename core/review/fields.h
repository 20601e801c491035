#pragma once
// An element's values one by one, each named by its path and tied to the control that edits it, so that
// diff and check treat every kind alike, from its declaration.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/element.h"
#include "core/engine/layout.h"
#include "core/json/json.h"

namespace quillon {

class KindHandler;
struct CodeRow;
struct ControlDecl;
struct KindForm;
enum class FileFormat;

// A value as a person sees it: the label it is edited under, and the code table through which its combo
// shows it.
struct FieldShown {
  std::string caption;  // UTF-8; empty when no control edits it
  const std::vector<CodeRow>* table = nullptr;
  // What the value's combo shows for `value` (UTF-8); nothing where no table holds it.
  std::optional<std::string> text(const json::Value& value) const;
};
// A plain record's fields (colour-code entries, price items) and a header's members, as their editors
// label them.
FieldShown plainField(FileFormat format, std::string_view path);
FieldShown headerField(FileFormat format, std::string_view member);

struct FieldValue {
  std::string path;          // "icMax", "jumpers[2]", "pins[3].symbol"
  const char* field = nullptr;  // the top-level field, array or list
  int index = -1;            // the item of the top-level array or list; -1: a top-level field
  const char* member = nullptr;  // the field inside a list item; nullptr for a plain item
  bool inList = false;       // inside a counted list, where no single-line edit holds the value
  bool isInt = false;
  std::string text;          // Windows-1251
  int32_t integer = 0;
};

std::vector<FieldValue> fieldValues(const KindHandler& kind, const Element& e);
std::vector<FieldValue> fieldValues(const Layout& layout, const Element& e);
// A record of a format without forms, from its dump (UTF-8): one field a member.
std::vector<FieldValue> recordValues(const json::Value& record);

// What the declaration says of an element's values: the forms that edit it (its family's form and the
// sub-forms of that family), and from them the control of each value.
class FieldRoles {
 public:
  FieldRoles(const KindHandler& kind, const Element& e);
  // In the element's forms first, then in any form of the kind; nullptr when none edits it.
  const ControlDecl* control(const FieldValue& v) const;
  // Only in the element's own forms.
  const ControlDecl* ownControl(const FieldValue& v) const;
  // The label of the control that edits the value (UTF-8); empty when it has none.
  std::string caption(const FieldValue& v) const;
  FieldShown shown(const FieldValue& v) const;

 private:
  const KindHandler& kind_;
  std::vector<const KindForm*> own_;
};

}  // namespace quillon
