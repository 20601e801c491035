#pragma once
// What a kind declares: its signature and tags, its subgroups, its record layout and its input forms,
// and only the behaviour that is its own. One value per kind, written with designated initializers:
//   KindSpec{.signature = "SPECIFIC_DAN_DIOD", .listText = "Диоды", .currentTag = "TSR27",
//            .previousTag = "TSR26",
//            .subgroups = {{"Обычные", 5, "OB", 143}, {"Излучающие", 6, "IZ", 190}},
//            .layout = {...}, .forms = {...}, .familyField = "diodeType", .analogField = "analog"}
// The engine (engine/kind.h) checks it when it is built and runs every job from it.
#include <string>
#include <vector>

#include "core/engine/layout.h"
#include "core/ui/form.h"

namespace quillon {

class DialogModel;
class Element;
class KindHandler;
class Ui;

// A line of the database editor's subgroup list.
struct SubgroupSpec {
  const char* text;              // UTF-8; also the name of its family (a microcircuit's type, say)
  int code;                      // SubgroupCode, 0..49
  const char* family = nullptr;  // the family field's value of the elements Add makes in this subgroup
  int form = 0;                  // the form those elements are edited with; 0: the kind's one form
};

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
  bool duplicateTest = true;
  BatchAdd batch = {};
  // The dialog's title is the text of the subgroup of the element's family, not the form's caption.
  bool captionFromFamily = false;
  // Dialogs opened by a button of this one (`opener`) on other fields of the same element. Each works on
  // its own copy, which its "OK" hands back; the element takes everything only when the main dialog ends
  // with OK. A sub-form with `codes` belongs to the elements whose family is one of them; an opener that
  // no sub-form of the element's family answers is disabled.
  int opener = 0;
  std::vector<std::string> codes = {};
  std::vector<KindForm> subforms = {};
  FormDecl editForm = {};  // set by the engine for a batch form: Edit and Copy show the batch box unavailable
};

struct KindSpec {
  const char* signature;     // "SPECIFIC_DAN_STAB"
  const char* listText;      // UTF-8, the kind list's line
  const char* currentTag;    // "TSR28"; empty: files keep whatever tag they have
  const char* previousTag = "";  // empty: no previous layout
  // The conversion message's last line ends with "\r" (two kinds leave it off).
  bool messageEndsLine = true;
  bool previousHasDatabaseCode = true;
  std::vector<SubgroupSpec> subgroups = {};
  Layout layout = {};
  Layout previous = {};  // empty: the layout without its added fields
  std::vector<KindForm> forms = {};
  const char* familyField = nullptr;  // chooses the form of Edit and Copy and add
  const char* analogField = nullptr;  // emptied by "Удалить все аналоги"
  // The element list's line (Windows-1251); none: the first field.
  std::string (*listLine)(const KindHandler&, const Element&) = nullptr;
  // The kind's own buttons and states, given to a dialog once it is filled.
  void (*prepare)(Ui&, DialogModel&, const KindForm&) = nullptr;
};

// The hidden value of every kind's dialog model that holds the element's family code.
constexpr int kFamilyValue = -100;

namespace form {
// Beside the single-entry controls `single`, the group "Добавить из папки" with the batch's check box,
// button and standard combo (starting at `standard`); ticking the box hands the dialog over from the
// single-entry controls to the batch.
std::vector<ControlDecl> withBatchGroup(std::vector<ControlDecl> single, const BatchAdd& batch, const char* standard);
}  // namespace form

}  // namespace quillon
