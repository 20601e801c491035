#include "core/colourcode/code_editor.h"

#include "core/archive/codec.h"
#include "core/formats/file_type.h"
#include "core/formats/plain_file.h"
#include "core/formats/type_messages.h"
#include "core/recovery/journal.h"
#include "core/recovery/offer.h"
#include "core/ui/ask_save.h"
#include "core/ui/code_table.h"
#include "core/ui/file_messages.h"
#include "core/ui/dialog_model.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

// The entry's fields, by name.
const RecordCodec& entryFields() { return codeEntries().codec; }

}  // namespace

CodeEditor::CodeEditor(Ui& ui, History* history)
    : ui_(ui),
      ownHistory_(history ? nullptr : std::make_unique<UndoList>()),
      history_(history ? history : ownHistory_.get()),
      journal_(std::make_unique<Journal>(colourCodeType().name)) {
  journal_->setBaseWriter([this] { return savePlainFile(codeEntries(), versionText_, signatureText_, entries_); });
  rebaseJournal();
}

// A journal with changes left unsaved (the program ended without asking) stays to be recovered.
CodeEditor::~CodeEditor() {
  if (!modified()) journal_->end();
}

const std::string& CodeEditor::journalFile() const { return journal_->file(); }

std::vector<std::string> CodeEditor::headerTexts() const { return {versionText_, signatureText_}; }

void CodeEditor::rebaseJournal() {
  journal_->rebase(currentPath_, diskStamp_, headerTexts());
}

void CodeEditor::flushHeader() {
  journal_->header(headerTexts());
  tellJournalTrouble(ui_, *journal_);
}

void CodeEditor::change(ItemChange<Element> c, const std::string& what, int currentAfter) {
  const Element& named = c.op == ItemChange<Element>::Op::Remove ? entries_[c.at] : c.item;
  // Named before `c` is moved from.
  std::string text = what + " «" + printable(cp1251ToUtf8(entryFields().text(named, "typeName"))) + "»";
  commitChange(std::move(c), std::move(text), currentAfter);
}

// Done first, then handed to the history as the step that takes it back; each time on the journal's disk
// before the list shows it.
void CodeEditor::commitChange(ItemChange<Element> c, std::string text, int currentAfter) {
  const int before = currentIndex_;
  auto shared = std::make_shared<ItemChange<Element>>(std::move(c));
  const uint64_t serial = journal_->nextSerial();
  const auto step = [this, shared, serial, text](bool forward, int current, bool fresh) {
    flushHeader();
    journal_->record(serial, forward, fresh, [&](JournalStep& js) {
      js.text = forward ? text : "отмена: " + text;
      fillStep(js, *shared, forward, entryFields());
      js.currentBefore = currentIndex_;
      js.currentAfter = current;
    });
    tellJournalTrouble(ui_, *journal_);
    shared->apply(entries_, forward);
    ++listRevision_;
    currentIndex_ = current;
  };
  step(true, currentAfter, true);
  history_->push(std::make_unique<ActionStep>(std::move(text), [step, before] { step(false, before, false); },
                                              [step, currentAfter] { step(true, currentAfter, false); }));
}

bool CodeEditor::confirmDiscard() {
  if (!quillon::confirmDiscard(ui_, modified(), [this] { return save(); })) return false;
  journal_->end();
  return true;
}

void CodeEditor::startAfresh() {
  currentIndex_ = 0;
  history_->clear();
  headerEdited_ = false;
  partial_.reset();
  proposedName_.clear();
  ++listRevision_;
}

bool CodeEditor::open() {
  const auto path = ui_.chooseOpenFile(fileFilters(colourCodeType()));
  return path && openPath(*path);
}

bool CodeEditor::openPath(const std::string& path) {
  FileStamp stamp;
  const auto bytes = readFileOrReport(ui_, path, &stamp);
  if (!bytes) return false;
  // A file whose header cannot be read, or reads as binary data, is not taken at all.
  try {
    ArchiveReader in(*bytes);
    const PlainHeader h = readPlainHeader(in, codeEntries());
    if (binaryText(h.versionTag) || binaryText(h.name)) {
      reportNotOfType(ui_, path, colourCodeType());
      return false;
    }
  } catch (const ArchiveError& e) {
    reportNotOfType(ui_, path, colourCodeType(), e.message(path));
    return false;
  }
  auto opening = guard_.prepareOpen(ui_, path);
  if (!opening || !confirmDiscard()) return false;
  opening->done();
  if (recoverOnOpen(ui_, path, *this)) return true;
  return load(path, *bytes, stamp, false);
}

bool CodeEditor::load(const std::string& path, const std::string& bytes, const FileStamp& stamp, bool quiet) {
  PlainFile r = loadPlainFile(codeEntries(), bytes);
  if (r.header.previousLayout() && !quiet)
    ui_.message("Внимание",
                "Этот файл от старой версии 2.2.\rБудет произведена автоматическая конвертация\rв новую версию 2.3.\r",
                Ui::Icon::None, Ui::Buttons::Ok);
  versionText_ = r.header.versionTag;
  signatureText_ = r.header.name;
  entries_ = std::move(r.records);
  currentPath_ = path;
  diskStamp_ = stamp;
  startAfresh();
  rebaseJournal();
  if (r.error) partial_ = PartialLoad{path, entries_.size()};
  if (r.error && !quiet) reportNotOfType(ui_, path, colourCodeType(), r.error->message(path));
  return !r.error;
}

bool CodeEditor::restore(const RecoveredJournal& j, const std::string& base, bool changedOnDisk) {
  const auto refuse = [&](const std::string& why) {
    reportError(ui_, "Изменения файла «" + (j.path.empty() ? std::string("новый файл") : j.path) +
                         "» не восстановлены: " + why + ".");
    return false;
  };
  try {
    ArchiveReader in(base);
    readPlainHeader(in, codeEntries());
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
          ItemChange<Element> c = itemChangeOf(js, entryFields(), entries_.size());
          currentIndex_ = js.currentBefore;
          commitChange(std::move(c), js.text, js.currentAfter);
        },
        [&](const std::vector<std::string>& texts) {
          if (texts.size() != 2) throw ArchiveError(ArchiveError::Kind::Generic);
          setVersionText(texts[0]);
          setSignatureText(texts[1]);
          flushHeader();
        });
  } catch (const ArchiveError&) {
    journal_->release();
    journal_->end();
    entries_.clear();
    versionText_.clear();
    signatureText_.clear();
    currentPath_.clear();
    diskStamp_.reset();
    startAfresh();
    return refuse("журнал повреждён");
  }
  journal_->release();
  return true;
}

// Entries are written in the current layout; under the previous tag the next open would misread them.
bool CodeEditor::tagAllowed() {
  if (versionText_ != kCodePreviousTag) return true;
  reportError(ui_, std::string("Нельзя сохранить файл с версией ") + kCodePreviousTag +
                       ": это версия прежнего формата. Записи сохраняются в текущем формате " + kCodeCurrentTag +
                       ", а файл с прежней версией при следующем открытии был бы прочитан как старый, и все поля "
                       "сместились бы.\nУкажите в поле «Версия» другую версию, например " + kCodeCurrentTag + ".");
  return false;
}

bool CodeEditor::writeTo(const std::string& path) {
  const auto write = [&] {
    FileStamp stamp;
    if (!mayOverwrite(ui_, partial_, path) ||
        !writeFileOrReport(ui_, path, savePlainFile(codeEntries(), versionText_, signatureText_, entries_), &stamp))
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

bool CodeEditor::save() {
  if (currentPath_.empty()) return saveAs();
  return tagAllowed() && writeTo(currentPath_);
}

bool CodeEditor::saveAs(const std::string& proposed) {
  if (!tagAllowed()) return false;
  const auto path = chooseSaveName(ui_, fileFilters(colourCodeType()), proposed.empty() ? proposedName_ : proposed);
  return path && writeTo(*path);
}

void CodeEditor::chooseFamily(int buttonId) {
  for (const auto& f : codeFamilies())
    if (f.buttonId == buttonId) setSignatureText(f.signature);
}

void CodeEditor::add() {
  const CodeFamily* family = codeFamilyBySignature(signatureText_);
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
  f.setText(e, "group", codeOf(codeGroups(), m.text(kCodeGroup)).value_or(""));
  const int row = static_cast<int>(entries_.size());
  change({ItemChange<Element>::Op::Insert, static_cast<size_t>(row), std::move(e)}, "добавление", row);
}

void CodeEditor::edit() {
  const CodeFamily* family = codeFamilyBySignature(signatureText_);
  if (!family || currentIndex_ < 0 || currentIndex_ >= static_cast<int>(entries_.size())) return;
  const RecordCodec& f = entryFields();
  Element e = entries_[currentIndex_];
  DialogModel m(family->form);
  m.setText(kCodeType, std::string(f.text(e, "typeName")));
  m.setText(kCodeBand1, comboShows(bandColours(), f.text(e, "band1")));
  m.setText(kCodeBand2, comboShows(bandColours(), f.text(e, "band2")));
  if (family->hasBand3) m.setText(kCodeBand3, comboShows(bandColours(), f.text(e, "band3")));
  m.setText(kCodeGroup, shownText(codeGroups(), f.text(e, "group")));
  const int32_t appearance = f.integer(e, "appearance");
  m.setInteger(kCodeAppearance, appearance >= 0 && appearance < family->radioCount ? appearance : -1);
  if (!ui_.runDialog(m)) return;
  f.setText(e, "typeName", m.text(kCodeType));
  f.setText(e, "band1", m.text(kCodeBand1));
  f.setText(e, "band2", m.text(kCodeBand2));
  if (family->hasBand3) f.setText(e, "band3", m.text(kCodeBand3));
  f.setInteger(e, "appearance", m.integer(kCodeAppearance));
  if (const auto code = codeOf(codeGroups(), m.text(kCodeGroup))) f.setText(e, "group", *code);
  // OK on an unchanged entry leaves the file as it was.
  if (e == entries_[currentIndex_]) return;
  change({ItemChange<Element>::Op::Replace, static_cast<size_t>(currentIndex_), std::move(e)}, "изменение",
         currentIndex_);
}

void CodeEditor::remove() {
  if (entries_.empty()) return;
  if (ui_.message("Предупреждение", "Удалить текущий элемент ?", Ui::Icon::Question, Ui::Buttons::YesNo) !=
      Ui::Answer::Yes)
    return;
  const int i = currentIndex_;
  if (i < 0 || i >= static_cast<int>(entries_.size())) return;
  change({ItemChange<Element>::Op::Remove, static_cast<size_t>(i), {}}, "удаление", i > 0 ? i - 1 : 0);
}

bool CodeEditor::clear() {
  if (!confirmDiscard()) return false;
  entries_.clear();
  versionText_.clear();
  signatureText_.clear();
  currentPath_.clear();
  diskStamp_.reset();
  guard_.release();
  startAfresh();
  rebaseJournal();
  return true;
}

// Closed, the file is free for another editor.
bool CodeEditor::requestClose() {
  if (!confirmDiscard()) return false;
  guard_.release();
  return true;
}

void CodeEditor::setVersionText(std::string text) { headerEdited_ |= assignEdited(versionText_, std::move(text)); }

void CodeEditor::setSignatureText(std::string text) { headerEdited_ |= assignEdited(signatureText_, std::move(text)); }

}  // namespace quillon
