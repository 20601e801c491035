/*
 * Edits a list of colour code entries through modal dialogs. The signature in nameText_ selects a
 * family, which decides the dialog form, whether a third band exists and how many appearances are
 * valid. add(), edit() and remove() touch no row themselves: each passes a ListEdit through
 * change() to commit(). Text in records and dialogs is CP1251, while the edit descriptions are
 * UTF-8.
 */
#include "core/colourcode/code_editor.h"

#include "core/archive/codec.h"
#include "core/formats/file_type.h"
#include "core/formats/plain_file.h"
#include "core/ui/code_table.h"
#include "core/ui/dialog_model.h"
#include "core/ui/file_messages.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

// The entry's fields, by name.
const RecordCodec& entryFields() { return codeEntries().codec; }

}  // namespace

// Begun in this constructor's body, when the base is complete, so any virtual call begin() makes
// reaches this class's overrides.
CodeEditor::CodeEditor(Ui& ui, History* history) : PlainDocument(ui, colourCodeType(), history) { begin(); }

void CodeEditor::shown(const ListEdit& e, bool forward) {
  ++listRevision_;
  currentIndex_ = forward ? e.currentAfter : e.currentBefore;
}

// A removal passes an empty element, so its name is read from items_[row]; row must therefore be
// valid and still present. The description is built before `e` is moved into the edit.
void CodeEditor::change(ListEdit::Op op, int row, Element e, const std::string& what, int currentAfter) {
  const Element& named = op == ListEdit::Op::Remove ? items_[row] : e;
  std::string text = what + " «" + printable(cp1251ToUtf8(entryFields().text(named, "typeName"))) + "»";
  ListEdit edit{.text = std::move(text), .op = op, .list = 0, .rows = {row}, .items = {}, .currentAfter = currentAfter};
  if (op != ListEdit::Op::Remove) edit.items = only(std::move(e));
  commit(std::move(edit));
}

void CodeEditor::reading(const PlainHeader& header, bool quiet) {
  if (header.previousLayout() && !quiet)
    ui_.message("Внимание",
                "Этот файл от старой версии 2.2.\rБудет произведена автоматическая конвертация\rв новую версию 2.3.\r",
                Ui::Icon::None, Ui::Buttons::Ok);
}

// Row 0 is chosen even for an empty list, which is why edit() and remove() check the index before
// using it.
void CodeEditor::listReset() {
  currentIndex_ = 0;
  ++listRevision_;
}

// Entries are written in the current layout; under the previous tag the next open would misread them.
bool CodeEditor::maySave() {
  if (versionText_ != kCodePreviousTag) return true;
  reportError(ui_, std::string("Нельзя сохранить файл с версией ") + kCodePreviousTag +
                       ": это версия прежнего формата. Записи сохраняются в текущем формате " + kCodeCurrentTag +
                       ", а файл с прежней версией при следующем открытии был бы прочитан как старый, и все поля "
                       "сместились бы.\nУкажите в поле «Версия» другую версию, например " + kCodeCurrentTag + ".");
  return false;
}

// An id that matches no family leaves the signature as it was.
void CodeEditor::chooseFamily(int buttonId) {
  for (const auto& f : codeFamilies())
    if (f.buttonId == buttonId) setSignatureText(f.signature);
}

void CodeEditor::add() {
  const CodeFamily* family = codeFamilyBySignature(nameText_);
  if (!family) return;
  DialogModel m(family->form);
  m.setInteger(kCodeAppearance, 0);
  m.setText(kCodeGroup, utf8ToCp1251Lossy(family->groupPreset));
  if (!ui_.runDialog(m)) return;
  const RecordCodec& f = entryFields();
  Element e = f.blank();
  f.setText(e, "typeName", m.text(kCodeType));
  f.setText(e, "band1", m.text(kCodeBand1));
  f.setText(e, "band2", m.text(kCodeBand2));
  if (family->hasBand3) f.setText(e, "band3", m.text(kCodeBand3));
  f.setInteger(e, "appearance", m.integer(kCodeAppearance));
  // A group text without a code is stored as empty here, whereas edit() keeps the code the entry
  // had.
  f.setText(e, "group", codeOf(codeGroups(), m.text(kCodeGroup)).value_or(""));
  // Appends: with three entries the new one gets row 3 and becomes current.
  const int row = static_cast<int>(items_.size());
  change(ListEdit::Op::Insert, row, std::move(e), "добавление", row);
}

void CodeEditor::edit() {
  const CodeFamily* family = codeFamilyBySignature(nameText_);
  if (!family || currentIndex_ < 0 || currentIndex_ >= static_cast<int>(items_.size())) return;
  const RecordCodec& f = entryFields();
  // Works on a copy, so cancelling changes nothing and the original remains for the comparison at
  // the end.
  Element e = items_[currentIndex_];
  DialogModel m(family->form);
  m.setText(kCodeType, std::string(f.text(e, "typeName")));
  m.setText(kCodeBand1, comboShows(bandColours(), f.text(e, "band1")));
  m.setText(kCodeBand2, comboShows(bandColours(), f.text(e, "band2")));
  if (family->hasBand3) m.setText(kCodeBand3, comboShows(bandColours(), f.text(e, "band3")));
  m.setText(kCodeGroup, shownText(codeGroups(), f.text(e, "group")));
  const int32_t appearance = f.integer(e, "appearance");
  // With a radioCount of 3, values 0 to 2 are shown as they are, and 3 or a negative one becomes
  // -1.
  m.setInteger(kCodeAppearance, appearance >= 0 && appearance < family->radioCount ? appearance : -1);
  if (!ui_.runDialog(m)) return;
  f.setText(e, "typeName", m.text(kCodeType));
  f.setText(e, "band1", m.text(kCodeBand1));
  f.setText(e, "band2", m.text(kCodeBand2));
  if (family->hasBand3) f.setText(e, "band3", m.text(kCodeBand3));
  f.setInteger(e, "appearance", m.integer(kCodeAppearance));
  if (const auto code = codeOf(codeGroups(), m.text(kCodeGroup))) f.setText(e, "group", *code);
  // OK on an unchanged entry leaves the file as it was.
  if (e == items_[currentIndex_]) return;
  change(ListEdit::Op::Replace, currentIndex_, std::move(e), "изменение", currentIndex_);
}

void CodeEditor::remove() {
  if (items_.empty()) return;
  if (ui_.message("Предупреждение", "Удалить текущий элемент ?", Ui::Icon::Question, Ui::Buttons::YesNo) !=
      Ui::Answer::Yes)
    return;
  const int i = currentIndex_;
  if (i < 0 || i >= static_cast<int>(items_.size())) return;
  // Selects the row above: removing row 3 leaves 2 current, and removing row 0 leaves 0.
  change(ListEdit::Op::Remove, i, {}, "удаление", i > 0 ? i - 1 : 0);
}

// Returns false, with nothing reset, when confirmDiscard() declines.
bool CodeEditor::clear() {
  if (!confirmDiscard()) return false;
  reset();
  return true;
}

}  // namespace quillon
