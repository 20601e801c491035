#pragma once
// Declarations of the simple input dialogs: enough for one generic form to build them.
#include <string>
#include <vector>

namespace quillon {

struct ControlDecl {
  enum class Type {
    Edit,        // line edit with a label beside it
    Integer,     // line edit holding an integer (DialogModel::integer)
    Combo,       // editable combo box; items are the code table's texts
    Check,       // check box (integer 0/1)
    Column,      // edit in the row of column edits, caption above it
    Button,      // push button running the model's action
    Radio,       // radio button; consecutive ones form a group whose position (-1: none) is the
                 // integer of the group's first button
  };
  int id;
  Type type;
  std::string label = {};          // UTF-8
  std::vector<std::string> items = {};  // UTF-8, for combos
  std::string hint = {};           // UTF-8, a longer note shown under the control
};

struct FormDecl {
  int id;
  std::string caption;  // UTF-8
  std::vector<ControlDecl> controls;
};

}  // namespace quillon
