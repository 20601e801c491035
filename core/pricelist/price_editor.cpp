#include "core/pricelist/price_editor.h"

#include "core/archive/codec.h"
#include "core/formats/file_type.h"
#include "core/formats/plain_file.h"
#include "core/ui/code_table.h"
#include "core/ui/file_messages.h"
#include "core/ui/form.h"
#include "core/ui/dialog_model.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

// The item's fields, by name.
const RecordCodec& itemFields() { return priceItems().codec; }

}  // namespace

PriceEditor::PriceEditor(Ui& ui, History* history) : PlainDocument(ui, priceListType(), history) { begin(); }

bool PriceEditor::hasList(int32_t list) const {
  return list >= 0 && list < static_cast<int32_t>(priceCategories().size());
}

void PriceEditor::shown(const ListEdit& e, bool forward) {
  currentCategory_ = e.list;
  refill();
  currentRow_ = forward ? e.currentAfter : e.currentBefore;
}

void PriceEditor::change(ListEdit::Op op, size_t at, Element item, const std::string& what, int rowAfter) {
  const Element& named = op == ListEdit::Op::Remove ? items_[at] : item;
  std::string text = what + " «" + printable(cp1251ToUtf8(itemFields().text(named, "elementName"))) + "»";
  ListEdit edit{.text = std::move(text), .op = op, .list = currentCategory_, .rows = {static_cast<int32_t>(at)},
                .items = {}, .currentAfter = rowAfter};
  if (op != ListEdit::Op::Remove) edit.items = only(std::move(item));
  commit(std::move(edit));
}

void PriceEditor::listReset() {
  refill();
  currentRow_ = rowCount() > 0 ? 0 : -1;
}

void PriceEditor::refill() {
  rows_.clear();
  // Testing i-- > 0 lets an unsigned index count down to 0 and stop: with three items it visits 2,
  // 1, 0.
  for (size_t i = items_.size(); i-- > 0;)
    if (itemFields().integer(items_[i], "category") == currentCategory_) rows_.push_back(i);
  ++listRevision_;
}

void PriceEditor::chooseCategory(int category) {
  if (category < 0 || category >= static_cast<int>(priceCategories().size())) return;
  currentCategory_ = category;
  refill();
  // The row number stays, as long as the new category has such a row.
  if (!rowExists(currentRow_)) currentRow_ = rowCount() > 0 ? 0 : -1;
}

void PriceEditor::add() {
  DialogModel m(priceItemForm());
  m.setText(kPriceStandard, shownText(standardTable(), "R"));
  if (!ui_.runDialog(m)) return;
  const RecordCodec& f = itemFields();
  Element item = f.blank();
  f.setText(item, "elementName", m.text(kPriceElement));
  f.setText(item, "price", m.text(kPricePrice));
  f.setText(item, "standard", codeOf(standardTable(), m.text(kPriceStandard)).value_or(""));
  f.setInteger(item, "category", currentCategory_);
  // The new item is the last in the list, which the top row shows.
  change(ListEdit::Op::Insert, items_.size(), std::move(item), "добавление", 0);
}

void PriceEditor::edit() {
  // The item is the one shown in the row, not the first of its name.
  if (!rowExists(currentRow_)) return;
  const RecordCodec& f = itemFields();
  Element item = items_[rows_[currentRow_]];
  DialogModel m(priceItemForm());
  m.setText(kPriceElement, std::string(f.text(item, "elementName")));
  m.setText(kPricePrice, std::string(f.text(item, "price")));
  m.setText(kPriceStandard, shownText(standardTable(), f.text(item, "standard")));
  if (!ui_.runDialog(m)) return;
  f.setText(item, "elementName", m.text(kPriceElement));
  f.setText(item, "price", m.text(kPricePrice));
  f.setInteger(item, "category", currentCategory_);
  if (const auto code = codeOf(standardTable(), m.text(kPriceStandard))) f.setText(item, "standard", *code);
  // OK on an unchanged item leaves the list as it was.
  if (item == items_[rows_[currentRow_]]) return;
  change(ListEdit::Op::Replace, rows_[currentRow_], std::move(item), "изменение", currentRow_);
}

void PriceEditor::remove() {
  if (items_.empty() || !rowExists(currentRow_)) return;
  if (ui_.message("Предупреждение", "Удалить текущий элемент ?", Ui::Icon::Question, Ui::Buttons::YesNo) !=
      Ui::Answer::Yes)
    return;
  // The row stays where it was, or moves up from the bottom.
  const int after = currentRow_ < rowCount() - 1 ? currentRow_ : rowCount() - 2;
  change(ListEdit::Op::Remove, rows_[currentRow_], {}, "удаление", after);
}

}  // namespace quillon
