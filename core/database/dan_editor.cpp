#include "core/database/dan_editor.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "core/formats/formats.h"
#include "core/formats/database_file.h"
#include "core/formats/type_messages.h"
#include "core/kinds/kinds.h"
#include "core/review/check.h"
#include "core/review/diff.h"
#include "core/review/fields.h"
#include "core/recovery/journal.h"
#include "core/recovery/offer.h"
#include "core/review/merge.h"
#include "core/exchange/element_csv.h"
#include "core/exchange/spreadsheet.h"
#include "core/table/family_table.h"
#include "core/ui/ask_save.h"
#include "core/ui/file_messages.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

constexpr const char* kWarning = "Предупреждение";
// A value a side lacks (a field of another family, a header member an old file has not), as the
// compare, update and merge windows name it.
constexpr const char* kNone = "(нет)";
// A table read from outside may need more memory than there is: its command stops before it changes
// anything, and says so. Memory ran out: an allocation refused, or a string grown past its most.
constexpr const char* kNoMemory = "Не хватает памяти, чтобы прочитать его.";
bool outOfMemory(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e);
}

}  // namespace

DanEditor::DanEditor(Ui& ui, History* history)
    : ui_(ui),
      collections_(kindCount()),
      ownHistory_(history ? nullptr : std::make_unique<UndoList>()),
      history_(history ? history : ownHistory_.get()),
      journal_(std::make_unique<Journal>(databaseFileType().name)) {
  journal_->setBaseWriter([this] {
    const KindHandler* h = boxHandler();
    if (!h) throw std::runtime_error("no kind");
    return saveDatabase(versionText_, signatureText_, leadingInteger(codeText_), boxCollection(), *h);
  });
  rebaseJournal();
}

// A journal is ended only by a save, a discard or an unchanged close; one with changes left unsaved
// (the program ended without asking) stays to be recovered.
DanEditor::~DanEditor() {
  if (!modified()) journal_->end();
}

const std::string& DanEditor::journalFile() const { return journal_->file(); }

std::vector<std::string> DanEditor::headerTexts() const { return {versionText_, signatureText_, codeText_}; }

void DanEditor::rebaseJournal() {
  journal_->rebase(saveAllowed_ ? currentPath_ : std::string(), diskStamp_, headerTexts());
}

void DanEditor::flushHeader() {
  journal_->header(headerTexts());
  tellJournalTrouble(ui_, *journal_);
}

const KindHandler* DanEditor::listHandler() const { return kindAt(listKind_); }

namespace {
std::vector<int> rowsFrom(int first, int count) {
  std::vector<int> rows(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) rows[k] = first + k;
  return rows;
}
// Moved in: a braced list would copy the element.
std::vector<Element> only(Element e) {
  std::vector<Element> v;
  v.push_back(std::move(e));
  return v;
}
}  // namespace

// A change of one collection as the user made it: elements put in at `rows`, taken out of them, or swapped
// with those there, and which element is current once it is done. Rows ascend; those of an insert are the
// places the elements will have, which are those they are taken from when the insert is undone. `Whole`
// swaps the collection with `elements` (a merge), with no rows.
struct DanEditor::Change {
  enum class Op { Insert, Remove, Replace, Whole };
  std::string text;  // the step's name (UTF-8)
  Op op;
  int kind;
  std::vector<int> rows;
  std::vector<Element> elements;  // those to put in or to swap; of a remove, those taken out
  int currentAfter;

  // What the list shows of it, done (`forward`) or undone: one range, so that a paste of many rows is one
  // signal to the views; rows apart from one another are a reset.
  ListChange shown(bool forward) const {
    if (rows.empty()) return {};
    const int first = rows.front();
    const int span = rows.back() - first + 1;
    if (op == Op::Replace) return {ListChange::Kind::Changed, first, span};
    if (span != static_cast<int>(rows.size())) return {};
    return {(op == Op::Insert) == forward ? ListChange::Kind::Inserted : ListChange::Kind::Removed, first, span};
  }
};

class DanEditor::ListStep final : public Step {
 public:
  ListStep(DanEditor& editor, Change change, int currentBefore, uint64_t serial)
      : Step(change.text), e_(editor), change_(std::move(change)), before_(currentBefore), serial_(serial) {}
  void undo() override { e_.play(change_, false, before_, serial_, false); }
  void redo() override { e_.play(change_, true, change_.currentAfter, serial_, false); }
  void firstDo() { e_.play(change_, true, change_.currentAfter, serial_, true); }

 private:
  DanEditor& e_;
  Change change_;
  int before_;
  uint64_t serial_;
};

// Every change enters the history here, done by the same redo that does it again after an undo.
void DanEditor::commit(Change c) {
  auto step = std::make_unique<ListStep>(*this, std::move(c), currentIndex_, journal_->nextSerial());
  step->firstDo();
  history_->push(std::move(step));
}

// The change as it is about to be applied in that direction, for the recovery journal, which has it on
// the disk before the list shows it.
void DanEditor::journal(const Change& c, bool forward, uint64_t serial, bool fresh) {
  flushHeader();
  journal_->record(serial, forward, fresh, [&](JournalStep& js) {
    js.text = forward ? c.text : "отмена: " + c.text;
    js.list = c.kind;
    js.rows.assign(c.rows.begin(), c.rows.end());
    js.currentBefore = currentIndex_;
    js.currentAfter = c.currentAfter;
    using Op = JournalStep::Op;
    switch (c.op) {
      case Change::Op::Insert: js.op = forward ? Op::Insert : Op::Remove; break;
      case Change::Op::Remove: js.op = forward ? Op::Remove : Op::Insert; break;
      case Change::Op::Replace: js.op = Op::Replace; break;
      case Change::Op::Whole: js.op = Op::Whole; break;
    }
    const KindHandler& h = *kindAt(c.kind);
    // A change of the whole list holds what it changes, not the list.
    if (js.op == Op::Whole) {
      ArchiveWriter w;
      spliceStep(js, collections_[c.kind], c.elements, [&](const Element& e) {
        w.clear();
        h.write(w, e);
        return std::string(w.bytes());
      });
      return;
    }
    // What an insert puts in and a swap swaps in are held by the change; a remove needs only its rows.
    if (js.op != Op::Remove) {
      js.records.reserve(c.elements.size());
      ArchiveWriter w;
      for (const Element& e : c.elements) {
        w.clear();
        h.write(w, e);
        js.records.push_back(w.bytes());
      }
    }
  });
  tellJournalTrouble(ui_, *journal_);
}

// Doing, undoing and redoing all come here; what the views are told is worked out here alone.
void DanEditor::play(Change& c, bool forward, int current, uint64_t serial, bool fresh) {
  journal(c, forward, serial, fresh);
  apply(c, forward);
  currentIndex_ = current;
  const ListChange shown = c.shown(forward);
  const KindHandler* k = boxHandler();
  if (shown.kind == ListChange::Kind::Reset || !k || c.kind != listKind_ || k->kind().index != listKind_) {
    rebuildList();
    return;
  }
  ++listRevision_;
  lastChange_ = shown;
}

void DanEditor::apply(Change& s, bool forward) {
  auto& c = collections_[s.kind];
  const bool inserts = s.op == Change::Op::Insert ? forward : s.op == Change::Op::Remove ? !forward : false;
  if (s.op == Change::Op::Whole) {
    std::swap(c, s.elements);
  } else if (s.op == Change::Op::Replace) {
    for (size_t k = 0; k < s.rows.size(); ++k) std::swap(c[s.rows[k]], s.elements[k]);
  } else if (inserts) {
    if (!s.rows.empty() && s.rows.front() == static_cast<int>(c.size())) {
      for (auto& e : s.elements) c.push_back(std::move(e));
    } else {
      std::vector<Element> out;
      out.reserve(c.size() + s.elements.size());
      size_t from = 0, k = 0;
      for (size_t at = 0; at < c.size() + s.elements.size(); ++at)
        out.push_back(k < s.rows.size() && s.rows[k] == static_cast<int>(at) ? std::move(s.elements[k++])
                                                                             : std::move(c[from++]));
      c = std::move(out);
    }
    s.elements.clear();
  } else {
    s.elements.clear();
    s.elements.reserve(s.rows.size());
    size_t kept = 0, k = 0;
    for (size_t at = 0; at < c.size(); ++at) {
      if (k < s.rows.size() && s.rows[k] == static_cast<int>(at)) {
        s.elements.push_back(std::move(c[at]));
        ++k;
      } else {
        if (kept != at) c[kept] = std::move(c[at]);
        ++kept;
      }
    }
    c.resize(kept);
  }
}

std::string DanEditor::named(const Element& e) const {
  const KindHandler* h = boxHandler();
  return "«" + printable(cp1251ToUtf8(h ? std::string(h->typeName(e)) : std::string())) + "»";
}

const KindHandler* DanEditor::boxHandler() const { return kindBySignature(signatureText_); }

std::vector<Element>& DanEditor::boxCollection() { return collections_[boxHandler()->kind().index]; }

int DanEditor::elementCount() const {
  return listKind_ < 0 ? 0 : static_cast<int>(collections_[listKind_].size());
}

std::string DanEditor::listLine(int row) const {
  const KindHandler* h = kindAt(listKind_);
  if (!h || row < 0 || row >= elementCount()) return {};
  return h->listLine(collections_[listKind_][row]);
}

void DanEditor::rebuildList() {
  const KindHandler* k = boxHandler();
  listKind_ = k ? k->kind().index : -1;
  ++listRevision_;
  lastChange_ = {};
}

void DanEditor::showError(const std::string& text) { reportError(ui_, text); }

void DanEditor::setSubgroupsOf(const ElementKind& kind) {
  subgroupTexts_.clear();
  for (const auto& s : kind.subgroups) subgroupTexts_.emplace_back(s.text);
  if (kind.subgroups.empty()) {
    subgroupPosition_ = -1;  // the code stays as it was
  } else {
    subgroupPosition_ = 0;
    subgroupCode_ = kind.subgroups[0].code;
  }
}

void DanEditor::resetAll() {
  saveAllowed_ = false;
  for (auto& c : collections_) c.clear();
  versionText_.clear();
  signatureText_.clear();
  history_->clear();
  headerEdited_ = false;
  currentIndex_ = 0;
  partial_.reset();
  diskStamp_.reset();
  proposedName_.clear();
  guard_.release();
  rebuildList();
  rebaseJournal();
}

bool DanEditor::confirmDiscard() {
  if (!quillon::confirmDiscard(ui_, modified(), [this] { return saveAllowed_ ? save() : saveAs(); })) return false;
  // Saved, or given up: nothing of it is to be recovered.
  journal_->end();
  return true;
}

bool DanEditor::chooseKind(int kindIndex) {
  const KindHandler* handler = kindAt(kindIndex);
  if (!handler) return false;
  if (!confirmDiscard()) return false;
  const ElementKind& kind = handler->kind();
  currentKind_ = kindIndex;
  setSubgroupsOf(kind);
  resetAll();
  signatureText_ = kind.signature;
  rebuildList();
  return true;
}

void DanEditor::chooseSubgroup(int position) {
  if (currentKind_ < 0) return;
  const auto& subgroups = kindAt(currentKind_)->kind().subgroups;
  if (position < 0 || position >= static_cast<int>(subgroups.size())) return;
  subgroupPosition_ = position;
  subgroupCode_ = subgroups[position].code;
}

bool DanEditor::clear() {
  if (!confirmDiscard()) return false;
  resetAll();
  return true;
}

bool DanEditor::open() {
  const auto path = ui_.chooseOpenFile(fileFilters(databaseFileType()));
  return path && openPath(*path);
}

bool DanEditor::openPath(const std::string& path) {
  FileStamp stamp;
  const auto bytes = readFileOrReport(ui_, path, &stamp);
  if (!bytes) return false;
  FileKind fileKind;
  try {
    fileKind = readFileKind(*bytes);
  } catch (const ArchiveError& e) {
    reportNotOfType(ui_, path, databaseFileType(), e.message(path));
    return false;
  }
  if (!kindBySignature(fileKind.signature)) {
    showError("Файл " + path + " не является базой данных известного вида: спецификация \"" +
              shownFileText(fileKind.signature) + "\" не соответствует ни одному виду элементов.");
    return false;
  }
  auto opening = guard_.prepareOpen(ui_, path);
  if (!opening || !confirmDiscard()) return false;
  opening->done();
  if (recoverOnOpen(ui_, path, *this)) return true;
  return loadBytes(path, *bytes, stamp, false);
}

// A database of a known kind taken as the open file. `quiet`: a recovery, which says what it does itself.
bool DanEditor::loadBytes(const std::string& path, const std::string& bytes, const FileStamp& stamp, bool quiet) {
  const FileKind fileKind = readFileKind(bytes);
  const KindHandler* handler = kindBySignature(fileKind.signature);
  if (!handler) return false;
  const ElementKind* kind = &handler->kind();
  LoadResult r = loadDatabase(bytes, *handler);
  if (!r.db.convertedFrom.empty() && !quiet)
    ui_.message("Внимание", handler->conversionMessage(), Ui::Icon::None, Ui::Buttons::Ok);
  currentPath_ = path;
  diskStamp_ = stamp;
  saveAllowed_ = true;
  currentKind_ = kind->index;
  setSubgroupsOf(*kind);
  versionText_ = r.db.versionTag;
  signatureText_ = fileKind.signature;
  // An old header without a code holds 0; the box must not keep the code of the file opened before.
  codeText_ = std::to_string(r.db.databaseCode.value_or(0));
  collections_[kind->index] = std::move(r.db.elements);
  partial_.reset();
  if (r.error) partial_ = PartialLoad{path, collections_[kind->index].size()};
  history_->clear();
  headerEdited_ = false;
  currentIndex_ = 0;
  rebuildList();
  rebaseJournal();
  if (r.error) {
    if (!quiet) reportNotOfType(ui_, path, databaseFileType(), r.error->message(path));
    return false;
  }
  return true;
}

namespace {
// A step of a journal that does not fit the list it is applied to: damage, or a journal of another build.
void requireRows(const JournalStep& s, size_t size) {
  if (s.op == JournalStep::Op::Splice) return;  // splicedList checks its runs
  const bool inserts = s.op == JournalStep::Op::Insert;
  const size_t limit = inserts ? size + s.rows.size() : size;
  for (size_t k = 0; k < s.rows.size(); ++k)
    if (s.rows[k] < 0 || static_cast<size_t>(s.rows[k]) >= limit || (k > 0 && s.rows[k] <= s.rows[k - 1]))
      throw ArchiveError(ArchiveError::Kind::Generic);
  const bool holds = s.op != JournalStep::Op::Remove;
  if (holds && s.op != JournalStep::Op::Whole && s.records.size() != s.rows.size())
    throw ArchiveError(ArchiveError::Kind::Generic);
  if (s.op == JournalStep::Op::Whole && !s.rows.empty()) throw ArchiveError(ArchiveError::Kind::Generic);
}
}  // namespace

bool DanEditor::restore(const RecoveredJournal& j, const std::string& base, bool changedOnDisk) {
  const std::string shown = j.path.empty() ? std::string("новая база") : j.path;
  const auto refuse = [&](const std::string& why) {
    showError("Изменения файла «" + shown + "» не восстановлены: " + why + ".");
    return false;
  };
  FileKind fileKind;
  try {
    fileKind = readFileKind(base);
  } catch (const ArchiveError&) {
    return refuse("исходный файл не читается как база данных");
  }
  if (!kindBySignature(fileKind.signature)) return refuse("база данных неизвестного вида");
  // The file's own stamp when it is what the journal began from; else the journal's, so that Save sees
  // the file on disk is not the one these changes were made to.
  FileStamp stamp = j.stamp.value_or(FileStamp{});
  if (!changedOnDisk && j.stamp) stamp = {base.size(), j.stamp->modified, contentHash(base)};
  // The file is this editor's again (or, when another editor holds it now, read-only here).
  if (!j.path.empty())
    if (auto opening = guard_.prepareOpen(ui_, j.path)) opening->done();
  loadBytes(j.path, base, stamp, true);
  if (j.path.empty()) {
    saveAllowed_ = false;
    diskStamp_.reset();
  } else if (changedOnDisk) {
    diskStamp_ = j.stamp;
    // Another program's file: Сохранить как… offers a name beside it, not the file itself.
    proposedName_ = recoveredName(j.path);
  } else if (auto now = stampFile(j.path)) {
    diskStamp_ = now;
  }
  rebaseJournal();
  journal_->hold();
  try {
    replayFrames(
        j, *history_,
        [&](const JournalStep& js) {
          const KindHandler* h = kindAt(js.list);
          if (!h) throw ArchiveError(ArchiveError::Kind::Generic);
          requireRows(js, collections_[js.list].size());
          Change c{.text = js.text, .op = Change::Op::Insert, .kind = js.list, .rows = {}, .elements = {},
                   .currentAfter = js.currentAfter};
          c.op = js.op == JournalStep::Op::Insert    ? Change::Op::Insert
                 : js.op == JournalStep::Op::Remove  ? Change::Op::Remove
                 : js.op == JournalStep::Op::Replace ? Change::Op::Replace
                                                     : Change::Op::Whole;
          const auto read = [h](const std::string& r) {
            ArchiveReader in(r);
            return h->read(in, false);
          };
          if (js.op == JournalStep::Op::Splice) {
            c.elements = splicedList(js, collections_[js.list], read);
          } else {
            c.rows.assign(js.rows.begin(), js.rows.end());
            for (const std::string& r : js.records) c.elements.push_back(read(r));
          }
          currentIndex_ = js.currentBefore;
          commit(std::move(c));
        },
        [&](const std::vector<std::string>& texts) {
          if (texts.size() != 3) throw ArchiveError(ArchiveError::Kind::Generic);
          setVersionText(texts[0]);
          setSignatureText(texts[1]);
          setCodeText(texts[2]);
          flushHeader();
        });
  } catch (const ArchiveError&) {
    journal_->release();
    // Nothing half-restored is left to be mistaken for the file.
    journal_->end();
    resetAll();
    return refuse("журнал повреждён");
  }
  journal_->release();
  const int size = elementCount();
  currentIndex_ = std::max(0, std::min(currentIndex_, size - 1));
  ++listRevision_;
  lastChange_ = {};
  return true;
}

bool DanEditor::writeTo(const std::string& path) {
  const KindHandler* h = boxHandler();
  if (!h) {
    showError("Нечего сохранять: спецификация \"" + shownFileText(signatureText_) +
              "\" не соответствует ни одному виду элементов, который программа умеет сохранять.");
    return false;
  }
  const auto write = [&] {
    if (!mayOverwrite(ui_, partial_, path)) return false;
    const std::string bytes =
        saveDatabase(versionText_, signatureText_, leadingInteger(codeText_), boxCollection(), *h);
    FileStamp stamp;
    if (!writeFileOrReport(ui_, path, bytes, &stamp)) return false;
    diskStamp_ = stamp;
    history_->markClean();
    headerEdited_ = false;
    partial_.reset();
    proposedName_.clear();
    journal_->rebase(path, diskStamp_, headerTexts());
    return true;
  };
  return guard_.save(ui_, path, saveAllowed_ ? currentPath_ : std::string(), diskStamp_, write,
                     [this] { return saveAs(); });
}

// Records are always written in the current layout: under the previous tag the next open would convert
// them as old ones and shift every field.
bool DanEditor::tagAllowed() {
  const ElementKind* k = boxHandler() ? &boxHandler()->kind() : nullptr;
  if (!k || !*k->previousTag || versionText_ != k->previousTag) return true;
  showError(std::string("Нельзя сохранить базу с версией ") + k->previousTag + ": это версия прежнего формата. " +
            "Элементы записываются в текущем формате " + k->currentTag +
            ", а файл с прежней версией при следующем открытии был бы прочитан как старый, и все поля "
            "сместились бы.\nУкажите в поле «Версия» другую версию, например " + k->currentTag + ".");
  return false;
}

bool DanEditor::save() { return saveAllowed_ && tagAllowed() && writeTo(currentPath_); }

bool DanEditor::saveAs(const std::string& proposed) {
  if (!tagAllowed()) return false;
  const auto path = chooseSaveName(ui_, fileFilters(databaseFileType()), proposed.empty() ? proposedName_ : proposed);
  if (!path || !writeTo(*path)) return false;
  currentPath_ = *path;
  saveAllowed_ = true;
  return true;
}

void DanEditor::warnOfNamesake(const KindHandler& h, const Element& e) {
  if (!h.duplicateTested(e)) return;
  const auto name = h.typeName(e);
  for (const auto& other : collections_[h.kind().index])
    if (h.typeName(other) == name) {
      ui_.message(kWarning, "Введенный элемент в базе данных уже существует!!!\rСледует отредактировать его или удалить.",
                  Ui::Icon::Warning, Ui::Buttons::Ok);
      return;
    }
}

void DanEditor::appendNew(const KindHandler& h, Element e, const std::string& what) {
  warnOfNamesake(h, e);
  const int row = static_cast<int>(collections_[h.kind().index].size());
  std::string text = what + " " + named(e);
  commit({.text = std::move(text),
          .op = Change::Op::Insert,
          .kind = h.kind().index,
          .rows = {row},
          .elements = only(std::move(e)),
          .currentAfter = row});
}

void DanEditor::add() {
  const KindHandler* h = boxHandler();
  if (!h) return;
  auto added = h->addSeveral(ui_, subgroupCode_);
  if (!added) return;
  if (!added->batch) {
    for (auto& e : added->elements) appendNew(*h, std::move(e), "добавление");
    return;
  }
  auto& c = collections_[h->kind().index];
  std::unordered_set<std::string> names;
  for (const auto& e : c) names.emplace(h->typeName(e));
  std::vector<Element> fresh;
  for (auto& e : added->elements)
    if (names.emplace(h->typeName(e)).second) fresh.push_back(std::move(e));
  if (fresh.empty()) {
    // Also when nothing was added, the last element becomes current.
    currentIndex_ = c.empty() ? 0 : static_cast<int>(c.size()) - 1;
    return;
  }
  const int first = static_cast<int>(c.size());
  const int n = static_cast<int>(fresh.size());
  commit({.text = "добавление из папки: " + std::to_string(n),
          .op = Change::Op::Insert,
          .kind = h->kind().index,
          .rows = rowsFrom(first, n),
          .elements = std::move(fresh),
          .currentAfter = first + n - 1});
}

void DanEditor::edit() {
  const KindHandler* h = boxHandler();
  if (!h) return;
  auto& c = boxCollection();
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(c.size())) return;
  Element changed = c[currentIndex_];
  if (h->edit(ui_, changed)) replaceElement(currentIndex_, std::move(changed), "изменение", false);
}

bool DanEditor::replaceElement(int row, Element e, const std::string& what) {
  return replaceElement(row, std::move(e), what, true);
}

bool DanEditor::replaceElement(int row, Element e, const std::string& what, bool warnDuplicate) {
  const KindHandler* h = boxHandler();
  if (!h) return false;
  auto& c = boxCollection();
  if (row < 0 || row >= static_cast<int>(c.size())) return false;
  // OK on an unchanged element leaves the database as it was.
  if (e == c[row]) return false;
  if (warnDuplicate && h->typeName(e) != h->typeName(c[row])) warnOfNamesake(*h, e);
  std::string text = what + " " + named(e);
  commit({.text = std::move(text),
          .op = Change::Op::Replace,
          .kind = h->kind().index,
          .rows = {row},
          .elements = only(std::move(e)),
          .currentAfter = row});
  return true;
}

void DanEditor::copyAndAdd() {
  const KindHandler* h = boxHandler();
  if (!h) return;
  const auto& c = boxCollection();
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(c.size())) return;
  if (auto e = h->copyAndAdd(ui_, c[currentIndex_])) appendNew(*h, std::move(*e), "копирование");
}

void DanEditor::remove() {
  const KindHandler* h = boxHandler();
  if (!h) return;
  auto& c = boxCollection();
  if (c.empty()) return;
  if (ui_.message(kWarning, "Удалить текущий элемент ?", Ui::Icon::Question, Ui::Buttons::YesNo) != Ui::Answer::Yes)
    return;
  const int i = currentIndex_;
  if (i < 0 || i >= static_cast<int>(c.size())) return;
  commit({.text = "удаление " + named(c[i]),
          .op = Change::Op::Remove,
          .kind = h->kind().index,
          .rows = {i},
          .elements = {},
          .currentAfter = std::max(i - 1, 0)});
}

bool DanEditor::removeRows(std::vector<int> rows) {
  const KindHandler* h = boxHandler();
  if (!h || h->kind().index != listKind_) return false;
  auto& c = boxCollection();
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::erase_if(rows, [&](int r) { return r < 0 || r >= static_cast<int>(c.size()); });
  if (rows.empty()) return false;
  const std::string question = rows.size() == 1 ? "Удалить элемент " + named(c[rows.front()]) + "?"
                                                : "Удалить выбранные элементы (" + std::to_string(rows.size()) + ")?";
  if (ui_.message(kWarning, question, Ui::Icon::Question, Ui::Buttons::YesNo) != Ui::Answer::Yes) return false;
  std::string text = rows.size() == 1 ? "удаление " + named(c[rows.front()])
                                      : "удаление элементов: " + std::to_string(rows.size());
  // The element after the first one deleted, as in every list; the last when none is after it.
  const int left = static_cast<int>(c.size() - rows.size());
  const int after = std::clamp(rows.front(), 0, std::max(0, left - 1));
  commit({.text = std::move(text),
          .op = Change::Op::Remove,
          .kind = h->kind().index,
          .rows = std::move(rows),
          .elements = {},
          .currentAfter = after});
  return true;
}

bool DanEditor::setCell(const FamilyTable& table, int element, int column, std::string_view utf8) {
  const auto& c = collections_[table.handler().kind().index];
  if (element < 0 || element >= static_cast<int>(c.size())) return false;
  const auto value = incomingText(utf8);
  if (!value) {
    const auto& columns = table.columns();
    const std::string caption = column >= 0 && column < static_cast<int>(columns.size()) ? columns[column].caption : "";
    ui_.message(kWarning, "Строка " + std::to_string(element + 1) + ", столбец «" + caption + "»: " + refusedText(utf8) + ". Ничего не изменено.",
                Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
  try {
    return replaceElement(element, table.withCell(c[element], column, *value), "изменение");
  } catch (const CellError& e) {
    ui_.message(kWarning, e.what(), Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
}

namespace {
// The first line names every field of the family as the dump and the CSV export name them, and nothing
// else: a copy of an export's rows. A header of some fields or of captions is the table's own paste.
bool storedValuesHeader(const FamilyTable& table, std::string_view text) {
  const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  std::vector<std::string> all, needed;
  try {
    all = csvColumns(table.handler(), nullptr);
    needed = csvColumns(table.handler(), table.family().empty() ? nullptr : &table.family());
  } catch (const ExchangeError&) {
    return false;
  }
  std::vector<TabbedRow> rows;
  try {
    rows = splitTabbed(line);
  } catch (const PasteError&) {
    return false;  // the paste says why
  }
  if (rows.empty()) return false;
  const std::vector<std::string>& header = rows[0].cells;
  for (const auto& cell : header)
    if (std::find(all.begin(), all.end(), cell) == all.end()) return false;
  for (const auto& n : needed)
    if (std::find(header.begin(), header.end(), n) == header.end()) return false;
  return true;
}

// The namesakes a table or a paste brought, once: they went in, as Add lets them.
std::string namesakesText(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  constexpr size_t kNamed = 10;
  std::string text = "Названия типов уже были в базе или повторяются: ";
  for (size_t k = 0; k < names.size() && k < kNamed; ++k) text += (k ? ", «" : "«") + printable(names[k]) + "»";
  if (names.size() > kNamed) text += " и ещё " + std::to_string(names.size() - kNamed);
  return text + ". Элементы добавлены; их можно отредактировать или удалить.";
}
}  // namespace

// A value no list holds (a code or a unit) is what a copy of an element with one gives back, or a slip
// in a spreadsheet: the user says which, seeing them.
bool DanEditor::agreeToUnknownCodes(const std::vector<UnknownCode>& unknown) {
  constexpr size_t kNamed = 5;
  std::string text = "Значений нет в списках своих столбцов: " + std::to_string(unknown.size()) + ".";
  for (size_t k = 0; k < unknown.size() && k < kNamed; ++k)
    text += "\nСтрока " + std::to_string(unknown[k].row) + ", столбец «" + unknown[k].column + "»: «" +
            printable(unknown[k].value) + "»";
  if (unknown.size() > kNamed) text += "\n… и ещё " + std::to_string(unknown.size() - kNamed);
  text += "\nТакие значения сохраняются как есть и отмечаются в таблице; неизвестные коды находит и «Проверить». "
          "Вставить строки?";
  return ui_.message(kWarning, text, Ui::Icon::Question, Ui::Buttons::YesNo) == Ui::Answer::Yes;
}

bool DanEditor::paste(const FamilyTable& table, std::string_view text) {
  const KindHandler* h = boxHandler();
  if (!h || h != &table.handler()) return false;
  try {
    // A copy of stored values (a CSV export's rows, field names over them) goes in as the CSV import takes it.
    if (storedValuesHeader(table, text)) {
      CsvImport read = quillon::importCsv(*h, text, boxCollection(), table.family().empty() ? nullptr : &table.family());
      if (read.elements.empty()) {
        ui_.message(kWarning, "В буфере обмена нет строк для вставки.", Ui::Icon::Warning, Ui::Buttons::Ok);
        return false;
      }
      addElements(std::move(read.elements), "вставка");
      if (!read.namesakes.empty()) ui_.message(kWarning, namesakesText(read.namesakes), Ui::Icon::Warning, Ui::Buttons::Ok);
      return true;
    }
    std::vector<UnknownCode> unknown;
    std::vector<std::string> namesakes;
    auto added = table.pasted(text, boxCollection(), &unknown, &namesakes);
    if (added.empty()) {
      ui_.message(kWarning, "В буфере обмена нет строк для вставки.", Ui::Icon::Warning, Ui::Buttons::Ok);
      return false;
    }
    if (!unknown.empty() && !agreeToUnknownCodes(unknown)) return false;
    addElements(std::move(added), "вставка");
    if (!namesakes.empty()) ui_.message(kWarning, namesakesText(namesakes), Ui::Icon::Warning, Ui::Buttons::Ok);
    return true;
  } catch (const std::runtime_error& e) {  // a cell of the table, or of stored values
    ui_.message(kWarning, std::string("Ничего не вставлено. ") + e.what(), Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  } catch (const std::exception& e) {
    if (!outOfMemory(e)) throw;
    ui_.message(kWarning, "Ничего не вставлено. Не хватает памяти, чтобы прочитать строки.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
}

namespace {
// The export's types, in the order the chosen one is told by.
enum ExportType { kPlainCsv, kExcelCsv, kBook };
std::vector<Ui::Filter> exportFilters() {
  return {{"CSV (*.csv)", "*.csv"},
          {"CSV для Excel: UTF-8 с меткой, «;» (*.csv)", "*.csv"},
          {"Книга Excel (*.xlsx)", "*.xlsx"},
          {"Все файлы (*.*)", "*.*"}};
}
// A table is read by its contents, whatever the type chosen.
std::vector<Ui::Filter> importFilters() {
  return {{"Таблицы (*.csv *.xlsx *.ods)", "*.csv;*.xlsx;*.ods"},
          {"CSV (*.csv)", "*.csv"},
          {"Книга Excel (*.xlsx)", "*.xlsx"},
          {"Таблица OpenDocument (*.ods)", "*.ods"},
          {"Все файлы (*.*)", "*.*"}};
}
// Larger than any database's table: refused before it is read.
constexpr std::uintmax_t kCsvFileLimit = std::uintmax_t(512) << 20;

// A name fit for a file: the characters no file name may hold made "-".
std::string fileNameOf(std::string name) {
  for (char& c : name)
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20) c = '-';
  return name;
}

// What the file at `path` is, for the question before it is replaced: one of the program's own files
// (told by its contents), or the one the editor holds (`openPath`). Nothing for any other file.
std::optional<std::string> ownFileText(const std::string& path, const std::string& openPath) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  if (const auto id = identifyFile(path)) return fileType(id->format).described(id->signature);
  if (!openPath.empty() && sameFile(path, openPath)) return std::string("файл, открытый в редакторе");
  return std::nullopt;
}
}  // namespace

bool DanEditor::exportCsv(const FamilyTable& table, const std::vector<int>& shown, const std::vector<int>& selected) {
  const std::vector<int>* chosenRows = &shown;
  if (selected.size() > 1 && selected.size() < shown.size()) {
    switch (ui_.message("Экспорт",
                        "Записать только выбранные строки (" + std::to_string(selected.size()) + ")?\n«Нет» — все строки таблицы (" +
                            std::to_string(shown.size()) + ").",
                        Ui::Icon::Question, Ui::Buttons::YesNoCancel)) {
      case Ui::Answer::Yes: chosenRows = &selected; break;
      case Ui::Answer::No: break;
      default: return false;
    }
  }
  const std::vector<int>& elements = *chosenRows;
  const auto& c = collections_[table.handler().kind().index];
  std::vector<const Element*> rows;
  for (const int i : elements)
    if (i >= 0 && i < static_cast<int>(c.size())) rows.push_back(&c[i]);
  if (rows.empty()) {
    ui_.message(kWarning, "В таблице нет строк для записи.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
  // A name of its own type: the family's, or the database's with the CSV extension.
  std::string name;
  for (const SubgroupSpec& s : table.handler().declaration().subgroups)
    if (!table.family().empty() && s.family && table.family() == s.family) name = s.text;
  if (name.empty())
    name = currentPath_.empty() ? table.handler().kind().listText
                                : std::filesystem::path(currentPath_).stem().string();
  const std::string open = saveAllowed_ ? currentPath_ : std::string();
  const auto asks = [&open](const std::string& path) { return ownFileText(path, open).has_value(); };
  std::optional<Ui::ChosenFile> chosen;
  for (;;) {
    chosen = ui_.chooseSaveFileOfType({exportFilters(), fileNameOf(name) + ".csv", asks});
    if (!chosen) return false;
    const auto what = ownFileText(chosen->path, open);
    if (!what) break;
    // Asked with No as the default: a slip of the key must not turn a database into a table.
    const std::string file = std::filesystem::path(chosen->path).filename().string();
    if (ui_.message(kWarning,
                    "Файл «" + file + "» — " + *what + ". Заменить его " +
                        (chosen->filter == kBook ? "книгой Excel?" : "таблицей CSV?"),
                    Ui::Icon::Warning, Ui::Buttons::YesNoDefaultNo) == Ui::Answer::Yes)
      break;
  }
  const std::string* family = table.family().empty() ? nullptr : &table.family();
  std::string text;
  try {
    if (chosen->filter == kBook)
      exportXlsx(table.handler(), rows, family, [&](std::string_view piece) { text += piece; });
    else
      text = quillon::exportCsv(table.handler(), rows, family, chosen->filter == kExcelCsv ? CsvStyle::Excel : CsvStyle::Plain);
  } catch (const std::runtime_error& e) {  // a refused value, or the book's temp file
    showError(e.what());
    return false;
  }
  return guard_.writeOther(ui_, chosen->path, [&] { return writeFileOrReport(ui_, chosen->path, text); });
}

// A CSV file chosen, read whole; nothing, with a message ending in `action` where it cannot be.
std::optional<std::pair<std::string, std::string>> DanEditor::readCsvFile(const std::string& action) {
  const auto path = ui_.chooseOpenFile(importFilters());
  if (!path) return std::nullopt;
  std::error_code ec;
  if (const auto size = std::filesystem::file_size(*path, ec); !ec && size > kCsvFileLimit) {
    showError("Файл " + *path + " слишком велик для таблицы (" + std::to_string(size >> 20) +
              " МБ): загружается не больше 512 МБ. " + action);
    return std::nullopt;
  }
  auto bytes = readFileOrReport(ui_, *path);
  if (!bytes) return std::nullopt;
  return std::pair{*path, std::move(*bytes)};
}

bool DanEditor::importCsv(const FamilyTable& table) {
  const KindHandler* h = boxHandler();
  if (!h || h != &table.handler()) return false;
  const auto file = readCsvFile("Ничего не добавлено.");
  if (!file) return false;
  const auto& [path, bytes] = *file;
  CsvImport read;
  try {
    read = quillon::importCsv(*h, bytes, boxCollection(), table.family().empty() ? nullptr : &table.family());
  } catch (const ExchangeError& e) {
    ui_.message(kWarning, "Ничего не добавлено из " + path + ".\n" + e.what(), Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  } catch (const std::exception& e) {
    if (!outOfMemory(e)) throw;
    ui_.message(kWarning, "Ничего не добавлено из " + path + ".\n" + kNoMemory, Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
  if (read.elements.empty()) {
    ui_.message(kWarning, "В файле " + path + " нет строк с элементами.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
  const size_t n = read.elements.size();
  // Named as what the file is, told by its contents.
  const TableFile type = tableFileOf(bytes);
  const std::string what = type == TableFile::Xlsx ? "книги Excel" : type == TableFile::Ods ? "таблицы OpenDocument" : "CSV";
  addElements(std::move(read.elements), "импорт " + what);
  if (!read.note.empty() || !read.namesakes.empty())
    ui_.message("Импорт " + what,
                "Добавлено элементов: " + std::to_string(n) + (read.note.empty() ? "." : "; " + read.note + ".") +
                    (read.namesakes.empty() ? "" : "\n" + namesakesText(read.namesakes)),
                read.namesakes.empty() ? Ui::Icon::Information : Ui::Icon::Warning, Ui::Buttons::Ok);
  return true;
}

namespace {
std::string shownName(const std::string& cp1251) { return "«" + printable(cp1251ToUtf8(cp1251)) + "»"; }
std::string place(int index) { return "№ " + std::to_string(index + 1); }

// The compare window's lines of what changed from `older` to `newer`; the list shows `newer`, or `older`
// (an update not yet applied), and a line names the element of it that it is about.
// An added element's place is told `removed` places earlier, where as many before it are to go.
DiffCount changeLines(const KindHandler& h, const std::vector<Element>& older, const std::vector<Element>& newer,
                      bool listIsNewer, Review& r, int removed = 0) {
  return diffElements(h, older, newer, [&](RecordChange&& c) {
    const int shown = listIsNewer ? c.newIndex : c.oldIndex;
    switch (c.change) {
      case RecordChange::Change::Added:
        r.lines.push_back({"Добавлен " + place(c.newIndex - removed) + " " + shownName(c.name), listIsNewer ? c.newIndex : -1});
        return;
      case RecordChange::Change::Removed:
        if (listIsNewer)
          r.lines.push_back({"Удалён " + shownName(c.name) + " (" + place(c.oldIndex) + " в файле)", -1});
        else
          r.lines.push_back({"Удалён " + place(c.oldIndex) + " " + shownName(c.name), c.oldIndex});
        return;
      case RecordChange::Change::Changed: break;
    }
    for (const FieldChange& f : c.fields)
      r.lines.push_back({"Изменён " + place(shown) + " " + shownName(c.name) + ": " + shownChange(f, "→", kNone), shown});
  });
}

std::string counted(const DiffCount& n) {
  return "добавлено " + std::to_string(n.added) + ", удалено " + std::to_string(n.removed) + ", изменено " +
         std::to_string(n.changed);
}
}  // namespace

std::unique_ptr<EditorUpdate> DanEditor::prepareUpdate(const FamilyTable& table) {
  const KindHandler* h = boxHandler();
  if (!h || h != &table.handler()) return nullptr;
  const auto chosen = readCsvFile("Ничего не изменено.");
  if (!chosen) return nullptr;
  const auto& [path, bytes] = *chosen;
  const std::string file = std::filesystem::path(path).filename().string();
  auto u = std::make_unique<EditorUpdate>();
  CsvImport read;
  try {
    read = updateFromCsv(*h, bytes, boxCollection(), table.family().empty() ? nullptr : &table.family(), false);
  } catch (const ExchangeError& e) {
    ui_.message(kWarning, "Ничего не изменено по файлу " + path + ".\n" + e.what(), Ui::Icon::Warning, Ui::Buttons::Ok);
    return nullptr;
  } catch (const std::exception& e) {
    if (!outOfMemory(e)) throw;
    ui_.message(kWarning, "Ничего не изменено по файлу " + path + ".\n" + kNoMemory, Ui::Icon::Warning, Ui::Buttons::Ok);
    return nullptr;
  }
  rebuildList();  // the lines name places in the list of this kind
  u->review.caption = "Обновление из файла " + file;
  DiffCount n = changeLines(*h, boxCollection(), read.elements, false, u->review);
  // The same lines and the removals of the missing ones among them, in the list's order (the lines
  // of added elements, which name no place, last).
  u->missing = std::move(read.missing);
  u->withMissing.caption = u->review.caption;
  if (!u->missing.empty()) {
    Review lines;
    changeLines(*h, boxCollection(), read.elements, false, lines, static_cast<int>(u->missing.size()));
    const auto& c = boxCollection();
    size_t next = 0;
    const auto removalsBefore = [&](int element) {
      for (; next < u->missing.size() && (element < 0 || u->missing[next] < element); ++next) {
        const int at = u->missing[next];
        u->withMissing.lines.push_back(
            {"Удалён " + place(at) + " " + shownName(std::string(h->typeName(c[static_cast<size_t>(at)]))), at});
      }
    };
    for (ReviewLine& l : lines.lines) {
      removalsBefore(l.element);
      u->withMissing.lines.push_back(std::move(l));
    }
    removalsBefore(-1);
  }
  if (n.same() && u->missing.empty()) {
    ui_.message("Обновление", "Файл «" + file + "» ничего не меняет: элементы уже такие.", Ui::Icon::Information,
                Ui::Buttons::Ok);
    return nullptr;
  }
  u->review.caption += ": " + counted(n);
  DiffCount all = n;
  all.removed += static_cast<int64_t>(u->missing.size());
  u->withMissing.caption += ": " + counted(all);
  u->kind = h->kind().index;
  u->elements = std::move(read.elements);
  u->file = file;
  u->note = read.note.empty() ? std::string() : "Файл прочитан: " + read.note + ".";
  if (!read.namesakes.empty()) u->note += (u->note.empty() ? "" : "\n") + namesakesText(read.namesakes);
  return u;
}

void DanEditor::applyUpdate(EditorUpdate& u) {
  if (u.kind < 0 || u.kind >= static_cast<int>(collections_.size())) return;
  if (u.deleteMissing && !u.missing.empty()) {
    // The missing ones stand at their places in the list the update leaves.
    std::vector<Element> kept;
    kept.reserve(u.elements.size() - u.missing.size());
    size_t next = 0;
    for (size_t i = 0; i < u.elements.size(); ++i) {
      if (next < u.missing.size() && static_cast<size_t>(u.missing[next]) == i) {
        ++next;
        continue;
      }
      kept.push_back(std::move(u.elements[i]));
    }
    u.elements = std::move(kept);
  }
  const int size = static_cast<int>(u.elements.size());
  commit({.text = "обновление из файла " + u.file,
          .op = Change::Op::Whole,
          .kind = u.kind,
          .rows = {},
          .elements = std::move(u.elements),
          .currentAfter = std::max(0, std::min(currentIndex_, size - 1))});
  u.kind = -1;
  if (!u.note.empty()) ui_.message("Обновление", u.note, Ui::Icon::Information, Ui::Buttons::Ok);
}

void DanEditor::addElements(std::vector<Element> elements, const std::string& what) {
  const KindHandler* h = boxHandler();
  if (!h || elements.empty()) return;
  const int first = static_cast<int>(boxCollection().size());
  const int n = static_cast<int>(elements.size());
  commit({.text = what + ": " + std::to_string(n),
          .op = Change::Op::Insert,
          .kind = h->kind().index,
          .rows = rowsFrom(first, n),
          .elements = std::move(elements),
          .currentAfter = first});
}

void DanEditor::deleteAllAnalogs() {
  if (elementCount() <= 0) return;
  if (ui_.message(kWarning, "Удалить все аналоги ?", Ui::Icon::Question, Ui::Buttons::YesNo) != Ui::Answer::Yes)
    return;
  const KindHandler* h = boxHandler();
  if (!h || !h->clearsAnalogs()) return;
  auto& c = boxCollection();
  Change s{.text = "удаление всех аналогов",
           .op = Change::Op::Replace,
           .kind = h->kind().index,
           .rows = {},
           .elements = {},
           .currentAfter = currentIndex_};
  for (size_t i = 0; i < c.size(); ++i) {
    Element cleared = c[i];
    h->clearAnalog(cleared);
    if (cleared == c[i]) continue;
    s.rows.push_back(static_cast<int>(i));
    s.elements.push_back(std::move(cleared));
  }
  if (s.rows.empty()) return;
  commit(std::move(s));
}

int DanEditor::findFrom(const std::string& text, int first) const {
  const KindHandler* h = kindAt(listKind_);
  const int n = elementCount();
  if (!h || text.empty() || n == 0) return -1;
  const std::string upper = cp1251Upper(text);
  const auto& c = collections_[listKind_];
  const int start = first >= 0 && first < n ? first : 0;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    if (containsFolded(h->typeName(c[i]), upper)) return i;
  }
  return -1;
}

// The line being typed for may be the current one already: the search starts on it.
void DanEditor::search(const std::string& text) {
  if (const int i = findFrom(text, currentIndex_); i >= 0) currentIndex_ = i;
}

bool DanEditor::findNext(const std::string& text) {
  if (text.empty()) return false;
  const int i = findFrom(text, currentIndex_ + 1);
  if (i < 0) {
    ui_.message("Поиск", "«" + cp1251ToUtf8(text) + "» не найдено", Ui::Icon::Information, Ui::Buttons::Ok);
    return false;
  }
  currentIndex_ = i;
  return true;
}

// Closed, the file is free for another editor.
bool DanEditor::requestClose() {
  if (!confirmDiscard()) return false;
  guard_.release();
  return true;
}

void DanEditor::setVersionText(std::string text) { headerEdited_ |= assignEdited(versionText_, std::move(text)); }

void DanEditor::setSignatureText(std::string text) { headerEdited_ |= assignEdited(signatureText_, std::move(text)); }

void DanEditor::setCodeText(std::string text) { headerEdited_ |= assignEdited(codeText_, std::move(text)); }

namespace {
DatabaseHeader headerOf(const LoadResult& file) {
  DatabaseHeader h;
  h.versionTag = file.db.versionTag;
  h.signature = file.db.signature;
  h.databaseCode = file.db.databaseCode;
  return h;
}
}  // namespace

std::optional<Review> DanEditor::check() {
  const KindHandler* h = boxHandler();
  if (!h) {
    ui_.message(kWarning, "Не выбран вид элементов.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return std::nullopt;
  }
  rebuildList();  // the lines name places in the list of this kind
  const std::vector<Problem> problems = checkElements(*h, boxCollection(), nullptr);
  if (problems.empty()) {
    ui_.message("Проверка", "Ошибок не найдено.", Ui::Icon::Information, Ui::Buttons::Ok);
    return std::nullopt;
  }
  Review r{"Проверка: найдено ошибок " + std::to_string(problems.size()), {}};
  for (const Problem& p : problems)
    r.lines.push_back({place(p.index) + " " + shownName(p.name) + ": " + describe(p, true), p.index});
  return r;
}

// The header as the boxes hold it now, as Save would write it.
DatabaseHeader DanEditor::boxHeader() const {
  DatabaseHeader h;
  h.versionTag = versionText_;
  h.signature = signatureText_;
  h.databaseCode = leadingInteger(codeText_);
  return h;
}

std::optional<Review> DanEditor::compareWithFile() {
  const KindHandler* h = boxHandler();
  if (!h) {
    ui_.message(kWarning, "Не выбран вид элементов.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return std::nullopt;
  }
  std::string path;
  const auto file = readOfKind(*h, {}, &path);
  if (!file) return std::nullopt;
  const LoadResult& other = *file;
  rebuildList();
  Review r{"Сравнение с файлом " + path, {}};
  const std::vector<FieldChange> header = diffDatabaseHeaders(headerOf(other), boxHeader());
  for (const FieldChange& f : header) r.lines.push_back({"Заголовок: " + shownChange(f, "→", kNone), -1});
  DiffCount n = changeLines(*h, other.db.elements, boxCollection(), true, r);
  n.header = static_cast<int64_t>(header.size());
  if (n.same()) {
    ui_.message("Сравнение", "Различий нет.", Ui::Icon::Information, Ui::Buttons::Ok);
    return std::nullopt;
  }
  r.caption += ": " + counted(n) + (n.header ? ", изменён заголовок" : "");
  return r;
}

void DanEditor::openFound(int element) {
  if (element < 0 || element >= elementCount()) return;
  currentIndex_ = element;
  edit();
}

std::optional<LoadResult> DanEditor::readOfKind(const KindHandler& h, const std::string& role, std::string* path) {
  const auto chosen = ui_.chooseOpenFile(fileFilters(databaseFileType()), role);
  if (!chosen) return std::nullopt;
  *path = *chosen;
  const auto bytes = readFileOrReport(ui_, *chosen);
  if (!bytes) return std::nullopt;
  return loadOfKind(h, *bytes, *chosen);
}

std::optional<LoadResult> DanEditor::loadOfKind(const KindHandler& h, const std::string& bytes, const std::string& name) {
  const auto* chosen = &name;
  LoadResult other;
  try {
    const FileKind fileKind = readFileKind(bytes);
    if (fileKind.signature != h.kind().signature) {
      showError("Файл " + *chosen + " не является базой данных вида «" + h.kind().listText + "».");
      return std::nullopt;
    }
    other = loadDatabase(bytes, h);
  } catch (const ArchiveError& e) {
    reportNotOfType(ui_, *chosen, databaseFileType(), e.message(*chosen));
    return std::nullopt;
  }
  if (other.error) {
    reportArchiveError(ui_, *other.error, *chosen);
    return std::nullopt;
  }
  return other;
}

struct EditorMerge::State {
  MergeResult result;
  std::vector<std::optional<MergeSide>> chosen;
  std::vector<Element> theirs;
  int kind = -1;
  std::string from;  // the other file's name, UTF-8
  std::optional<FileStamp> openFile;  // theirs is the open file as it stands on disk: this stamp
};

EditorMerge::EditorMerge() : state_(std::make_unique<State>()) {}
EditorMerge::~EditorMerge() = default;

std::optional<MergeSide> EditorMerge::chosen(size_t conflict) const {
  return conflict < state_->chosen.size() ? state_->chosen[conflict] : std::nullopt;
}

std::vector<size_t> EditorMerge::ofRecord(size_t conflict) const {
  const auto& all = state_->result.conflicts;
  if (conflict >= all.size()) return {};
  std::vector<size_t> out;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].record == all[conflict].record) out.push_back(i);
  return out;
}

void EditorMerge::choose(const std::vector<size_t>& conflicts, MergeSide side) {
  std::vector<std::pair<size_t, std::optional<MergeSide>>> was;
  for (const size_t i : conflicts) {
    if (i >= state_->chosen.size() || state_->chosen[i] == side) continue;
    was.emplace_back(i, state_->chosen[i]);
    state_->chosen[i] = side;
  }
  if (!was.empty()) undo_.push_back(std::move(was));
}

bool EditorMerge::undoChoice() {
  if (undo_.empty()) return false;
  for (const auto& [i, side] : undo_.back()) state_->chosen[i] = side;
  undo_.pop_back();
  return true;
}

bool EditorMerge::settled() const {
  return std::all_of(state_->chosen.begin(), state_->chosen.end(), [](const auto& c) { return c.has_value(); });
}

namespace {
// The shown form of a top-level field of `e`: its caption and code table.
FieldShown shownOf(const KindHandler& h, const Element& e, const std::string& field) {
  const FieldRoles roles(h, e);
  for (const FieldValue& v : fieldValues(h, e))
    if (v.field && field == v.field && v.index < 0) return roles.shown(v);
  return {};
}
}  // namespace

std::unique_ptr<EditorMerge> DanEditor::merge() {
  const KindHandler* h = boxHandler();
  if (!h) {
    ui_.message(kWarning, "Не выбран вид элементов.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return nullptr;
  }
  std::string basePath, theirsPath;
  auto base = readOfKind(*h, "Общий предок", &basePath);
  if (!base) return nullptr;
  auto theirs = readOfKind(*h, "Файл другого участника", &theirsPath);
  if (!theirs) return nullptr;
  return mergeOf(*h, *base, std::move(*theirs), theirsPath, std::nullopt);
}

void DanEditor::mergeRecovered(const std::string& base) {
  const KindHandler* h = boxHandler();
  if (!h || !saveAllowed_) return;
  FileStamp stamp;
  const auto bytes = readFileOrReport(ui_, currentPath_, &stamp);
  if (!bytes) return;
  auto ancestor = loadOfKind(*h, base, "копия рядом с журналом восстановления");
  if (!ancestor) return;
  auto theirs = loadOfKind(*h, *bytes, currentPath_);
  if (!theirs) return;
  pendingMerge_ = mergeOf(*h, *ancestor, std::move(*theirs), currentPath_, stamp);
}

std::unique_ptr<EditorMerge> DanEditor::takeMerge() { return std::move(pendingMerge_); }

std::unique_ptr<EditorMerge> DanEditor::mergeOf(const KindHandler& kind, const LoadResult& base, LoadResult theirs,
                                                const std::string& theirsPath, std::optional<FileStamp> openFile) {
  const KindHandler* h = &kind;
  rebuildList();  // the lines name places in the list of this kind
  std::unique_ptr<EditorMerge> m(new EditorMerge);
  EditorMerge::State& st = *m->state_;
  const auto& ours = boxCollection();
  st.result = mergeElements(*h, base.db.elements, ours, theirs.db.elements);
  mergeHeaderMembers(databaseFileType().id, databaseHeaderMembers(headerOf(base)), databaseHeaderMembers(boxHeader()),
                     databaseHeaderMembers(headerOf(theirs)), st.result);
  st.theirs = std::move(theirs.db.elements);
  st.kind = h->kind().index;
  st.from = std::filesystem::path(theirsPath).filename().string();
  st.openFile = openFile;
  st.chosen.assign(st.result.conflicts.size(), std::nullopt);
  if (st.result.conflicts.empty()) {
    commitMerge(*m);
    return nullptr;
  }
  m->caption_ = "Объединение с файлом " + theirsPath + ": конфликтов " + std::to_string(st.result.conflicts.size());
  for (const MergeConflict& c : st.result.conflicts) {
    EditorMerge::Line line;
    if (c.record == MergeConflict::kHeader) {
      line.record = "Заголовок";
      line.field = shownField(FieldChange{c.caption, c.field, std::nullopt, std::nullopt});
      line.base = shownFieldValue(c.base, std::nullopt, kNone);
      line.ours = shownFieldValue(c.ours, std::nullopt, kNone);
      line.theirs = shownFieldValue(c.theirs, std::nullopt, kNone);
      m->lines_.push_back(std::move(line));
      continue;
    }
    const MergedRecord& r = st.result.records.at(c.record);
    line.element = r.ours;
    line.record = (r.ours >= 0 ? place(r.ours) + " " : std::string()) + shownName(c.name);
    if (c.namesakes) {
      // Which of the namesakes BASE's record became is not known: the lines say what each side holds.
      line.field = "вся запись: одноимённые не различить";
      line.base = "есть";
      line.ours = c.ours ? "есть" : "нет";
      line.theirs = c.theirs ? "есть" : "нет";
    } else if (c.field.empty()) {
      line.field = "вся запись";
      line.base = "есть";
      line.ours = c.ours ? "изменена" : "удалена";
      line.theirs = c.theirs ? "изменена" : "удалена";
    } else {
      line.field = shownField(FieldChange{c.caption, c.field});
      const Element& e = r.ours >= 0 ? ours[r.ours] : st.theirs.at(r.theirs);
      const FieldShown shown = shownOf(*h, e, c.field);
      const auto value = [&shown](const std::optional<json::Value>& v) {
        return shownFieldValue(v, v ? shown.text(*v) : std::nullopt, kNone);
      };
      line.base = value(c.base);
      line.ours = value(c.ours);
      line.theirs = value(c.theirs);
    }
    m->lines_.push_back(std::move(line));
  }
  return m;
}

bool DanEditor::applyMerge(EditorMerge& m) {
  if (!m.settled() || !kindAt(m.state_->kind)) return false;
  commitMerge(m);
  return true;
}

void DanEditor::commitMerge(EditorMerge& m) {
  EditorMerge::State& st = *m.state_;
  const KindHandler& h = *kindAt(st.kind);
  for (size_t i = 0; i < st.chosen.size(); ++i)
    if (st.chosen[i]) settle(st.result, i, *st.chosen[i]);
  // Theirs was the open file on disk: what stands there now is in the list, and Save may write over it.
  if (st.openFile) {
    diskStamp_ = st.openFile;
    proposedName_.clear();
  }
  auto& ours = collections_[st.kind];
  std::vector<Element> merged = mergedElements(h, st.result, ours, st.theirs);
  // What the open database gains, counted as the compare window would show it.
  const DiffCount n = diffElements(h, ours, merged, [](RecordChange&&) {});
  // The header boxes as the merge leaves them; they are no step, so they are set as typing sets them.
  std::string version = versionText_, signature = signatureText_, code = codeText_;
  for (const auto& [member, value] : st.result.header) {
    if (member == "versionTag" && value.isString()) version = utf8ToCp1251Lossy(value.str());
    if (member == "signature" && value.isString()) signature = utf8ToCp1251Lossy(value.str());
    if (member == "databaseCode" && value.isInt() && value.integer() != leadingInteger(codeText_))
      code = std::to_string(value.integer());
  }
  const bool header = version != versionText_ || signature != signatureText_ || code != codeText_;
  if (n.same() && !header) {
    ui_.message("Объединение", "Из файла «" + st.from + "» взять нечего: открытая база уже содержит все его изменения.",
                Ui::Icon::Information, Ui::Buttons::Ok);
    return;
  }
  if (!n.same()) {
    const int size = static_cast<int>(merged.size());
    commit({.text = "объединение с файлом " + st.from,
            .op = Change::Op::Whole,
            .kind = st.kind,
            .rows = {},
            .elements = std::move(merged),
            .currentAfter = std::max(0, std::min(currentIndex_, size - 1))});
  }
  setVersionText(std::move(version));
  setSignatureText(std::move(signature));
  setCodeText(std::move(code));
  ui_.message("Объединение",
              "Из файла «" + st.from + "» взято записей: " + std::to_string(n.added + n.removed + n.changed) +
                  " (добавлено " + std::to_string(n.added) + ", удалено " + std::to_string(n.removed) +
                  ", изменено " + std::to_string(n.changed) + ")" + (header ? ", изменён заголовок" : "") + ".",
              Ui::Icon::Information, Ui::Buttons::Ok);
}

}  // namespace quillon
