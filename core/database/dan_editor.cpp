#include "core/database/dan_editor.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "core/database/editor_common.h"
#include "core/formats/formats.h"
#include "core/formats/database_file.h"
#include "core/formats/type_messages.h"
#include "core/kinds/kinds.h"
#include "core/recovery/journal.h"
#include "core/recovery/offer.h"
#include "core/ui/ask_save.h"
#include "core/ui/file_messages.h"
#include "core/ui/ui.h"

namespace quillon {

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

}  // namespace quillon
