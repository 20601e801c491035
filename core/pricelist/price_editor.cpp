#include "core/pricelist/price_editor.h"

#include "core/archive/codec.h"
#include "core/formats/file_type.h"
#include "core/formats/plain_file.h"
#include "core/formats/type_messages.h"
#include "core/document/journal.h"
#include "core/document/offer.h"
#include "core/ui/ask_save.h"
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

PriceEditor::PriceEditor(Ui& ui, History* history) : Document(ui, priceListType(), *this, history), ui_(ui) {
  begin();
}

// A step's list is the category it was done in; the items of every category are one list.
bool PriceEditor::hasList(int32_t list) const {
  return list >= 0 && list < static_cast<int32_t>(priceCategories().size());
}

void PriceEditor::encode(int32_t, const Element& item, ArchiveWriter& out) const { itemFields().write(out, item); }

Element PriceEditor::decode(int32_t, ArchiveReader& in) const { return itemFields().read(in, false); }

void PriceEditor::shown(const ListEdit& e, bool forward) {
  currentCategory_ = e.list;
  refill();
  currentRow_ = forward ? e.currentAfter : e.currentBefore;
}

bool PriceEditor::setHeader(const std::vector<std::string>& texts) {
  if (texts.size() != 2) return false;
  setVersionText(texts[0]);
  setSpecificationText(texts[1]);
  return true;
}

void PriceEditor::change(ListEdit::Op op, size_t at, Element item, const std::string& what, int rowAfter) {
  const Element& named = op == ListEdit::Op::Remove ? items_[at] : item;
  std::string text = what + " «" + printable(cp1251ToUtf8(itemFields().text(named, "elementName"))) + "»";
  ListEdit edit{.text = std::move(text), .op = op, .list = currentCategory_, .rows = {static_cast<int32_t>(at)},
                .items = {}, .currentAfter = rowAfter};
  if (op != ListEdit::Op::Remove) edit.items = only(std::move(item));
  commit(std::move(edit));
}

// A file whose header cannot be read, or reads as binary data, is not taken at all.
bool PriceEditor::takes(const std::string& path, const std::string& bytes) {
  try {
    ArchiveReader in(bytes);
    const PlainHeader h = readPlainHeader(in, priceItems());
    if (binaryText(h.versionTag) || binaryText(h.name)) {
      reportNotOfType(ui_, path, priceListType());
      return false;
    }
  } catch (const ArchiveError& e) {
    reportNotOfType(ui_, path, priceListType(), e.message(path));
    return false;
  }
  return true;
}

std::optional<std::string> PriceEditor::refusesBase(const std::string& bytes) const {
  try {
    ArchiveReader in(bytes);
    readPlainHeader(in, priceItems());
  } catch (const ArchiveError&) {
    return "исходный файл не читается";
  }
  return std::nullopt;
}

DocumentContent::Loaded PriceEditor::load(const std::string& bytes, bool) {
  PlainFile r = loadPlainFile(priceItems(), bytes);
  versionText_ = r.header.versionTag;
  specificationText_ = r.header.name;
  items_ = std::move(r.records);
  refill();
  currentRow_ = rowCount() > 0 ? 0 : -1;
  return {r.error, items_.size()};
}

void PriceEditor::startNew() {
  items_.clear();
  versionText_.clear();
  specificationText_.clear();
  refill();
  currentRow_ = -1;
}

std::string PriceEditor::fileBytes() const {
  return savePlainFile(priceItems(), versionText_, specificationText_, items_);
}

void PriceEditor::refill() {
  rows_.clear();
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
