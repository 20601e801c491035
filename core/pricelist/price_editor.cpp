#include "core/pricelist/price_editor.h"

#include "core/archive/codec.h"
#include "core/formats/file_type.h"
#include "core/formats/plain_file.h"
#include "core/formats/type_messages.h"
#include "core/recovery/journal.h"
#include "core/recovery/offer.h"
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

PriceEditor::PriceEditor(Ui& ui, History* history)
    : ui_(ui),
      ownHistory_(history ? nullptr : std::make_unique<UndoList>()),
      history_(history ? history : ownHistory_.get()),
      journal_(std::make_unique<Journal>(priceListType().name)) {
  journal_->setBaseWriter([this] { return savePlainFile(priceItems(), versionText_, specificationText_, items_); });
  rebaseJournal();
}

// A journal with changes left unsaved (the program ended without asking) stays to be recovered.
PriceEditor::~PriceEditor() {
  if (!modified()) journal_->end();
}

const std::string& PriceEditor::journalFile() const { return journal_->file(); }

std::vector<std::string> PriceEditor::headerTexts() const { return {versionText_, specificationText_}; }

void PriceEditor::rebaseJournal() {
  journal_->rebase(currentPath_, diskStamp_, headerTexts());
}

void PriceEditor::flushHeader() {
  journal_->header(headerTexts());
  tellJournalTrouble(ui_, *journal_);
}

void PriceEditor::change(ItemChange<Element> c, const std::string& what, int rowAfter) {
  const Element& named = c.op == ItemChange<Element>::Op::Remove ? items_[c.at] : c.item;
  // Named before `c` is moved from.
  std::string text = what + " «" + printable(cp1251ToUtf8(itemFields().text(named, "elementName"))) + "»";
  commitChange(std::move(c), std::move(text), rowAfter);
}

// Done first, then handed to the history as the step that takes it back; each time on the journal's disk
// before the list shows it. Undone or redone, the step shows its category again, so that the user sees
// what changed.
void PriceEditor::commitChange(ItemChange<Element> c, std::string text, int rowAfter) {
  const int before = currentRow_;
  auto shared = std::make_shared<ItemChange<Element>>(std::move(c));
  const uint64_t serial = journal_->nextSerial();
  const auto step = [this, shared, serial, text, category = currentCategory_](bool forward, int row, bool fresh) {
    flushHeader();
    journal_->record(serial, forward, fresh, [&](JournalStep& js) {
      js.text = forward ? text : "отмена: " + text;
      fillStep(js, *shared, forward, itemFields());
      js.list = category;
      js.currentBefore = currentRow_;
      js.currentAfter = row;
    });
    tellJournalTrouble(ui_, *journal_);
    shared->apply(items_, forward);
    currentCategory_ = category;
    refill();
    currentRow_ = row;
  };
  step(true, rowAfter, true);
  history_->push(std::make_unique<ActionStep>(std::move(text), [step, before] { step(false, before, false); },
                                              [step, rowAfter] { step(true, rowAfter, false); }));
}

bool PriceEditor::confirmDiscard() {
  if (!quillon::confirmDiscard(ui_, modified(), [this] { return save(); })) return false;
  journal_->end();
  return true;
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
  opening->done();
  if (recoverOnOpen(ui_, path, *this)) return true;
  return load(path, *bytes, stamp, false);
}

bool PriceEditor::load(const std::string& path, const std::string& bytes, const FileStamp& stamp, bool quiet) {
  PlainFile r = loadPlainFile(priceItems(), bytes);
  versionText_ = r.header.versionTag;
  specificationText_ = r.header.name;
  items_ = std::move(r.records);
  currentPath_ = path;
  diskStamp_ = stamp;
  history_->clear();
  headerEdited_ = false;
  partial_.reset();
  proposedName_.clear();
  if (r.error) partial_ = PartialLoad{path, items_.size()};
  refill();
  currentRow_ = rowCount() > 0 ? 0 : -1;
  rebaseJournal();
  if (r.error && !quiet) reportNotOfType(ui_, path, priceListType(), r.error->message(path));
  return !r.error;
}

bool PriceEditor::restore(const RecoveredJournal& j, const std::string& base, bool changedOnDisk) {
  const auto refuse = [&](const std::string& why) {
    reportError(ui_, "Изменения файла «" + (j.path.empty() ? std::string("новый файл") : j.path) +
                         "» не восстановлены: " + why + ".");
    return false;
  };
  try {
    ArchiveReader in(base);
    readPlainHeader(in, priceItems());
  } catch (const ArchiveError&) {
    return refuse("исходный файл не читается");
  }
  // The file is this editor's again (or, when another editor holds it now, read-only here).
  if (!j.path.empty())
    if (auto opening = guard_.prepareOpen(ui_, j.path)) opening->done();
  load(j.path, base, j.stamp.value_or(FileStamp{}), true);
  diskStamp_ = j.path.empty() ? std::nullopt : changedOnDisk ? j.stamp : stampFile(j.path);
  // Another program's file: Сохранить как… offers a name beside it, not the file itself.
  if (changedOnDisk && !j.path.empty()) proposedName_ = recoveredName(j.path);
  rebaseJournal();
  journal_->hold();
  try {
    replayFrames(
        j, *history_,
        [&](const JournalStep& js) {
          ItemChange<Element> c = itemChangeOf(js, itemFields(), items_.size());
          if (js.list < 0 || js.list >= static_cast<int>(priceCategories().size()))
            throw ArchiveError(ArchiveError::Kind::Generic);
          currentCategory_ = js.list;
          currentRow_ = js.currentBefore;
          commitChange(std::move(c), js.text, js.currentAfter);
        },
        [&](const std::vector<std::string>& texts) {
          if (texts.size() != 2) throw ArchiveError(ArchiveError::Kind::Generic);
          setVersionText(texts[0]);
          setSpecificationText(texts[1]);
          flushHeader();
        });
  } catch (const ArchiveError&) {
    journal_->release();
    journal_->end();
    load({}, savePlainFile(priceItems(), {}, {}, {}), FileStamp{}, true);
    diskStamp_.reset();
    return refuse("журнал повреждён");
  }
  journal_->release();
  return true;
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
    proposedName_.clear();
    rebaseJournal();
    return true;
  };
  return guard_.save(ui_, path, currentPath_, diskStamp_, write, [this] { return saveAs(); });
}

bool PriceEditor::save() { return currentPath_.empty() ? saveAs() : writeTo(currentPath_); }

bool PriceEditor::saveAs(const std::string& proposed) {
  const auto path = chooseSaveName(ui_, fileFilters(priceListType()), proposed.empty() ? proposedName_ : proposed);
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
