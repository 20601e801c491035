#pragma once
// Declarations of the simple input dialogs: enough for one generic form to build them, and for the
// kind engine to move values between a record and the dialog.
#include <string>
#include <vector>

namespace quillon {

struct CodeRow;

struct ControlDecl {
  enum class Type {
    Edit,        // line edit with a label beside it
    Integer,     // line edit holding an integer (DialogModel::integer)
    Combo,       // editable combo box; items are the code table's texts
    Check,       // check box (integer 0/1)
    Column,      // edit in a row of column edits, caption above it
    Button,      // push button running the model's action
    Radio,       // radio button; consecutive ones form a group whose position (-1: none) is the
                 // integer of the group's first button
    ColumnCombo, // editable combo in a row of columns, caption above it
    Picture,     // "<" button choosing a picture file's name into the control `target`
    Group,       // opens a group box titled `label`; End closes it
    Line,        // opens a row of labelled controls side by side; End closes it
    End,
    Break,       // ends a row of columns, so that the next columns start a new row
    List,        // list box over the rows of the record list `field`; its action runs when a line is
                 // activated (double click or Enter)
    Label,       // a plain text
    Grid,        // opens a grid of `columns` cells filled row by row; End closes it. In a grid a control
                 // shows no label beside it: its label is its accessible name (a button keeps its text)
    RightColumn, // the controls after it make the right-hand column of a two-column dialog
  };
  using Rows = std::vector<std::vector<std::string>>;
  int id;
  Type type;
  std::string label = {};               // UTF-8
  std::vector<std::string> items = {};  // UTF-8, for combos
  std::string hint = {};                // UTF-8, a longer note shown under the control
  // For the kind engine.
  const char* field = nullptr;                    // the record field the control edits
  const std::vector<CodeRow>* table = nullptr;    // shown text <-> stored code; none: the text is stored
  std::string initial = {};                       // UTF-8, shown when a new element is added
  int target = 0;                                 // Picture: the edit that receives the name
  int enterPresses = 0;                           // Enter in this box presses that button (a list's Add)
  int chars = 0;                                  // an edit's width in characters; 0: the usual
  int under = 0;                                  // placed under this column's edit
  bool sorted = false;                            // combo items in sorted order
  // Combo with a table: a typed text in no row empties the code on edit too (an untouched combo, still
  // showing what the stored code showed, keeps the code).
  bool typedClears = false;
  // Combo with a table whose field holds the shown text until the dialog is first confirmed: the button
  // that opens the dialog turns a code into its text and, on OK, a text into its code; a value in no row
  // passes unchanged both ways.
  bool codeOnConfirm = false;
  // Check box: while ticked, `enables` are enabled and `disables` disabled; unticked, the reverse.
  std::vector<int> enables = {}, disables = {};
  bool unavailable = false;  // shown disabled
  bool spareKey = false;     // a box seldom filled: it takes an Alt letter only where the others leave one
  std::string tooltip = {};                       // UTF-8
  bool readOnly = false;                          // an edit the user cannot type into
  int index = -1;                                 // the item of the array `field` that the control edits
  int columns = 0;                                // Grid
  // List: the lines shown for the rows (Windows-1251); none: each row's first value.
  std::vector<std::string> (*lines)(const Rows& rows) = nullptr;
};

struct FormDecl {
  int id;
  std::string caption;  // UTF-8
  std::vector<ControlDecl> controls;
  std::string cancelText = "Отмена";  // UTF-8; empty: the dialog has OK only (closing it cancels)
};

// Short builders for declarations.
namespace form {
using T = ControlDecl::Type;
inline ControlDecl edit(int id, const char* label, const char* field) {
  ControlDecl c{id, T::Edit, label};
  c.field = field;
  return c;
}
inline ControlDecl column(int id, const char* caption, const char* field) {
  ControlDecl c{id, T::Column, caption};
  c.field = field;
  return c;
}
// A combo translating shown texts into the table's codes.
inline ControlDecl combo(int id, const char* label, const char* field, const std::vector<CodeRow>& table,
                         const char* initial = "") {
  ControlDecl c{id, T::Combo, label};
  c.field = field;
  c.table = &table;
  c.initial = initial;
  return c;
}
// A combo whose shown text is stored as it is.
inline ControlDecl textCombo(int id, const char* label, const char* field, std::vector<std::string> items,
                             const char* initial = "") {
  ControlDecl c{id, T::Combo, label, std::move(items)};
  c.field = field;
  c.initial = initial;
  return c;
}
inline ControlDecl inColumns(ControlDecl c) {
  c.type = T::ColumnCombo;
  return c;
}
inline ControlDecl under(int columnId, ControlDecl c) {
  c.type = T::ColumnCombo;
  c.under = columnId;
  return c;
}
inline ControlDecl sorted(ControlDecl c) {
  c.sorted = true;
  return c;
}
inline ControlDecl spare(ControlDecl c) {
  c.spareKey = true;
  return c;
}
inline ControlDecl only(std::vector<std::string> items, ControlDecl c) {
  c.items = std::move(items);
  return c;
}
inline ControlDecl picture(int id, int target) {
  ControlDecl c{id, T::Picture, "<"};
  c.target = target;
  return c;
}
inline ControlDecl button(int id, const char* text) { return ControlDecl{id, T::Button, text}; }
// A button that puts its own caption into the box `target`.
inline ControlDecl captionInto(int id, const char* text, int target) {
  ControlDecl c{id, T::Button, text};
  c.target = target;
  return c;
}
// A check box over an integer field (0/1; a value read stays as read until the box is changed),
// placed under the edit of column `underColumn` when given.
inline ControlDecl check(int id, const char* label, const char* field = nullptr, int underColumn = 0) {
  ControlDecl c{id, T::Check, label};
  c.field = field;
  c.under = underColumn;
  return c;
}
// A box whose text a button adds to a list: Enter there presses that button, never the dialog's OK.
inline ControlDecl feeds(int addButton, ControlDecl c) {
  c.enterPresses = addButton;
  return c;
}
inline ControlDecl wide(int chars, ControlDecl c) {
  c.chars = chars;
  return c;
}
inline ControlDecl codeOnConfirm(ControlDecl c) {
  c.codeOnConfirm = true;
  return c;
}
inline ControlDecl typedClears(ControlDecl c) {
  c.typedClears = true;
  return c;
}
// A control bound to item `index` of the array `field`.
inline ControlDecl item(ControlDecl c, const char* field, int index) {
  c.field = field;
  c.index = index;
  return c;
}
inline ControlDecl listBox(int id, const char* name, const char* field,
                           std::vector<std::string> (*lines)(const ControlDecl::Rows&) = nullptr) {
  ControlDecl c{id, T::List, name};
  c.field = field;
  c.lines = lines;
  return c;
}
inline ControlDecl label(const char* text) { return ControlDecl{0, T::Label, text}; }
inline ControlDecl grid(int columns) {
  ControlDecl c{0, T::Grid};
  c.columns = columns;
  return c;
}
inline ControlDecl tip(const char* tooltip, ControlDecl c) {
  c.tooltip = tooltip;
  return c;
}
inline ControlDecl readOnly(ControlDecl c) {
  c.readOnly = true;
  return c;
}
inline ControlDecl group(const char* title) { return ControlDecl{0, T::Group, title}; }
inline ControlDecl line() { return ControlDecl{0, T::Line}; }
inline ControlDecl end() { return ControlDecl{0, T::End}; }
inline ControlDecl nextRow() { return ControlDecl{0, T::Break}; }
inline ControlDecl rightColumn() { return ControlDecl{0, T::RightColumn}; }
}  // namespace form

}  // namespace quillon
