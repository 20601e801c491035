#include "pricelist/price_editor.h"

#include "archive/codec.h"
#include "ui/ask_save.h"
#include "ui/code_table.h"
#include "ui/file_messages.h"
#include "ui/form.h"
#include "ui/dialog_model.h"
#include "ui/ui.h"

namespace quillon {
namespace {

constexpr const char* kPriceFileKind = "прайс листом";

std::vector<Ui::Filter> priceFilters() { return {{"Прайс лист (*.pl)", "*.pl"}, {"Все файлы (*.*)", "*.*"}}; }

}  // namespace

const std::vector<std::string>& priceCategories() {
  static const std::vector<std::string> categories = {"Резисторы",    "Транзисторы", "Диоды",
                                                      "Стабилитроны", "Варикапы",    "Другое"};
  return categories;
}

const FormDecl& priceItemForm() {
  using T = ControlDecl::Type;
  static const FormDecl form{180,
                             "Добавить элемент в прайс лист",
                             {{kPriceElement, T::Edit, "Элемент"},
                              {kPricePrice, T::Edit, "Цена"},
                              {kPriceStandard, T::Combo, "Стандарт", tableItems(standardTable())}}};
  return form;
}

PriceEditor::PriceEditor(Ui& ui, History* history)
    : ui_(ui),
      ownHistory_(history ? nullptr : std::make_unique<UndoList>()),
      history_(history ? history : ownHistory_.get()) {}

PriceEditor::~PriceEditor() = default;

// Done first, then handed to the history as the step that takes it back. Undone or redone, the step shows
// its category again, so that the user sees what changed.
void PriceEditor::change(ItemChange<PriceItem> c, const std::string& what, int rowAfter) {
  const int before = currentRow_;
  const std::string& name = c.op == ItemChange<PriceItem>::Op::Remove ? items_[c.at].elementName : c.item.elementName;
  std::string text = what + " «" + printable(cp1251ToUtf8(name)) + "»";
  auto shared = std::make_shared<ItemChange<PriceItem>>(std::move(c));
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
    if (items_[i].category == currentCategory_) rows_.push_back(i);
  ++listRevision_;
}

bool PriceEditor::open() {
  const auto path = ui_.chooseOpenFile(priceFilters());
  return path && openPath(*path);
}

bool PriceEditor::openPath(const std::string& path) {
  const auto bytes = readFileOrReport(ui_, path);
  if (!bytes) return false;
  // A file whose header cannot be read, or reads as binary data, is not taken at all.
  try {
    ArchiveReader in(*bytes);
    const PriceHeader h = readPriceHeader(in);
    if (binaryText(h.versionTag) || binaryText(h.specification)) {
      reportNotOfKind(ui_, path, kPriceFileKind);
      return false;
    }
  } catch (const ArchiveError& e) {
    reportNotOfKind(ui_, path, kPriceFileKind, e.message(path));
    return false;
  }
  if (!confirmDiscard()) return false;
  PriceLoad r = loadPriceFile(*bytes);
  versionText_ = r.file.versionTag;
  specificationText_ = r.file.specification;
  items_ = std::move(r.file.items);
  currentPath_ = path;
  history_->clear();
  headerEdited_ = false;
  partial_.reset();
  if (r.error) partial_ = PartialLoad{path, items_.size()};
  refill();
  currentRow_ = rowCount() > 0 ? 0 : -1;
  if (r.error) reportNotOfKind(ui_, path, kPriceFileKind, r.error->message(path));
  return !r.error;
}

bool PriceEditor::writeTo(const std::string& path) {
  if (!mayOverwrite(ui_, partial_, path) ||
      !writeFileOrReport(ui_, path, savePriceFile(versionText_, specificationText_, items_)))
    return false;
  currentPath_ = path;
  history_->markClean();
  headerEdited_ = false;
  partial_.reset();
  return true;
}

bool PriceEditor::save() { return currentPath_.empty() ? saveAs() : writeTo(currentPath_); }

bool PriceEditor::saveAs() {
  const auto path = ui_.chooseSaveFile(priceFilters());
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
  // The new item is the last in the list, which the top row shows.
  change({ItemChange<PriceItem>::Op::Insert, items_.size(),
          {m.text(kPriceElement), m.text(kPricePrice), codeOf(standardTable(), m.text(kPriceStandard)).value_or(""),
           currentCategory_}},
         "добавление", 0);
}

void PriceEditor::edit() {
  // The item is the one shown in the row, not the first of its name.
  if (!rowExists(currentRow_)) return;
  PriceItem item = items_[rows_[currentRow_]];
  DialogModel m(priceItemForm());
  m.setText(kPriceElement, item.elementName);
  m.setText(kPricePrice, item.price);
  m.setText(kPriceStandard, shownText(standardTable(), item.standard));
  if (!ui_.runDialog(m)) return;
  item.elementName = m.text(kPriceElement);
  item.price = m.text(kPricePrice);
  item.category = currentCategory_;
  if (const auto code = codeOf(standardTable(), m.text(kPriceStandard))) item.standard = *code;
  // OK on an unchanged item leaves the list as it was.
  if (item == items_[rows_[currentRow_]]) return;
  change({ItemChange<PriceItem>::Op::Replace, rows_[currentRow_], std::move(item)}, "изменение", currentRow_);
}

void PriceEditor::remove() {
  if (items_.empty() || !rowExists(currentRow_)) return;
  if (ui_.message("Предупреждение", "Удалить текущий элемент ?", Ui::Icon::Question, Ui::Buttons::YesNo) !=
      Ui::Answer::Yes)
    return;
  // The row stays where it was, or moves up from the bottom.
  const int after = currentRow_ < rowCount() - 1 ? currentRow_ : rowCount() - 2;
  change({ItemChange<PriceItem>::Op::Remove, rows_[currentRow_], {}}, "удаление", after);
}

bool PriceEditor::requestClose() { return confirmDiscard(); }

void PriceEditor::setVersionText(std::string text) { headerEdited_ |= assignEdited(versionText_, std::move(text)); }

void PriceEditor::setSpecificationText(std::string text) {
  headerEdited_ |= assignEdited(specificationText_, std::move(text));
}

}  // namespace quillon
