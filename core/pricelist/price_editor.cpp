#include "pricelist/price_editor.h"

#include "archive/codec.h"
#include "formats/file_type.h"
#include "formats/plain_file.h"
#include "formats/type_messages.h"
#include "ui/ask_save.h"
#include "ui/code_table.h"
#include "ui/file_messages.h"
#include "ui/form.h"
#include "ui/dialog_model.h"
#include "ui/ui.h"

namespace quillon {
namespace {

// The item's fields, by name.
const RecordCodec& itemFields() { return priceItems().codec; }

}  // namespace

PriceEditor::PriceEditor(Ui& ui, History* history)
    : ui_(ui),
      ownHistory_(history ? nullptr : std::make_unique<UndoList>()),
      history_(history ? history : ownHistory_.get()) {}

PriceEditor::~PriceEditor() = default;

// Done first, then handed to the history as the step that takes it back. Undone or redone, the step shows
// its category again, so that the user sees what changed.
void PriceEditor::change(ItemChange<Element> c, const std::string& what, int rowAfter) {
  const int before = currentRow_;
  const Element& named = c.op == ItemChange<Element>::Op::Remove ? items_[c.at] : c.item;
  std::string text = what + " «" + printable(cp1251ToUtf8(itemFields().text(named, "elementName"))) + "»";
  auto shared = std::make_shared<ItemChange<Element>>(std::move(c));
  const auto step = [this, shared, category = currentCategory_](bool forward, int row) {
    shared->apply(items_, forward);
    currentCategory_ = category;
    refill();
    currentRow_ = row;
  };
  step(true, rowAfter);
  history_->push(std::make_unique<ActionStep>(std::move(text), [step, before] { step(false, before); },
                                              [step, rowAfter] { step(true, rowAfter); }));
}

bool PriceEditor::confirmDiscard() {
  return quillon::confirmDiscard(ui_, modified(), [this] { return save(); });
}

void PriceEditor::refill() {
  rows_.clear();
  for (size_t i = items_.size(); i-- > 0;)
    if (itemFields().integer(items_[i], "category") == currentCategory_) rows_.push_back(i);
  ++listRevision_;
}

bool PriceEditor::open() {
  const auto path = ui_.chooseOpenFile(fileFilters(priceListType()));
  return path && openPath(*path);
}

bool PriceEditor::openPath(const std::string& path) {
  FileStamp stamp;
  const auto bytes = readFileOrReport(ui_, path, &stamp);
  if (!bytes) return false;
  // A file whose header cannot be read, or reads as binary data, is not taken at all.
  try {
    ArchiveReader in(*bytes);
    const PlainHeader h = readPlainHeader(in, priceItems());
    if (binaryText(h.versionTag) || binaryText(h.name)) {
      reportNotOfType(ui_, path, priceListType());
      return false;
    }
  } catch (const ArchiveError& e) {
    reportNotOfType(ui_, path, priceListType(), e.message(path));
    return false;
  }
  auto opening = guard_.prepareOpen(ui_, path);
  if (!opening || !confirmDiscard()) return false;
  PlainFile r = loadPlainFile(priceItems(), *bytes);
  versionText_ = r.header.versionTag;
  specificationText_ = r.header.name;
  items_ = std::move(r.records);
  currentPath_ = path;
  diskStamp_ = stamp;
  opening->done();
  history_->clear();
  headerEdited_ = false;
  partial_.reset();
  if (r.error) partial_ = PartialLoad{path, items_.size()};
  refill();
  currentRow_ = rowCount() > 0 ? 0 : -1;
  if (r.error) reportNotOfType(ui_, path, priceListType(), r.error->message(path));
  return !r.error;
}

bool PriceEditor::writeTo(const std::string& path) {
  const auto write = [&] {
    FileStamp stamp;
    if (!mayOverwrite(ui_, partial_, path) ||
        !writeFileOrReport(ui_, path, savePlainFile(priceItems(), versionText_, specificationText_, items_), &stamp))
      return false;
    currentPath_ = path;
    diskStamp_ = stamp;
    history_->markClean();
    headerEdited_ = false;
    partial_.reset();
    return true;
  };
  return guard_.save(ui_, path, currentPath_, diskStamp_, write, [this] { return saveAs(); });
}

bool PriceEditor::save() { return currentPath_.empty() ? saveAs() : writeTo(currentPath_); }

bool PriceEditor::saveAs() {
  const auto path = ui_.chooseSaveFile(fileFilters(priceListType()));
  return path && writeTo(*path);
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
  change({ItemChange<Element>::Op::Insert, items_.size(), std::move(item)}, "добавление", 0);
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
  change({ItemChange<Element>::Op::Replace, rows_[currentRow_], std::move(item)}, "изменение", currentRow_);
}

void PriceEditor::remove() {
  if (items_.empty() || !rowExists(currentRow_)) return;
  if (ui_.message("Предупреждение", "Удалить текущий элемент ?", Ui::Icon::Question, Ui::Buttons::YesNo) !=
      Ui::Answer::Yes)
    return;
  // The row stays where it was, or moves up from the bottom.
  const int after = currentRow_ < rowCount() - 1 ? currentRow_ : rowCount() - 2;
  change({ItemChange<Element>::Op::Remove, rows_[currentRow_], {}}, "удаление", after);
}

// Closed, the file is free for another editor.
bool PriceEditor::requestClose() {
  if (!confirmDiscard()) return false;
  guard_.release();
  return true;
}

void PriceEditor::setVersionText(std::string text) { headerEdited_ |= assignEdited(versionText_, std::move(text)); }

void PriceEditor::setSpecificationText(std::string text) {
  headerEdited_ |= assignEdited(specificationText_, std::move(text));
}

}  // namespace quillon
