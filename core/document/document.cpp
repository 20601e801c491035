#include "core/document/document.h"

#include "core/archive/file_io.h"
#include "core/document/journal.h"
#include "core/document/offer.h"
#include "core/formats/file_type.h"
#include "core/formats/type_messages.h"
#include "core/ui/ask_save.h"
#include "core/ui/ui.h"

namespace quillon {

// The step the history holds: the edit itself, run forward to redo and backward to undo.
class Document::EditStep final : public Step {
 public:
  EditStep(Document& d, ListEdit edit, uint64_t serial) : Step(edit.text), d_(d), edit_(std::move(edit)), serial_(serial) {}
  void undo() override { d_.play(edit_, false, serial_, false); }
  void redo() override { d_.play(edit_, true, serial_, false); }
  void firstDo() { d_.play(edit_, true, serial_, true); }

 private:
  Document& d_;
  ListEdit edit_;
  uint64_t serial_;
};

Document::Document(Ui& ui, const FileType& type, DocumentContent& content, History* history)
    : ui_(ui),
      type_(type),
      content_(content),
      ownHistory_(history ? nullptr : std::make_unique<UndoList>()),
      history_(history ? history : ownHistory_.get()),
      journal_(std::make_unique<Journal>(type.name)) {
  journal_->setBaseWriter([this] { return content_.fileBytes(); });
}

void Document::begin() { rebaseJournal(); }

Document::~Document() {
  if (!modified()) journal_->end();
}

const std::string& Document::journalFile() const { return journal_->file(); }

void Document::rebaseJournal() { journal_->rebase(path_, stamp_, content_.header()); }

void Document::flushHeader() {
  journal_->header(content_.header());
  tellJournalTrouble(ui_, *journal_);
}

void Document::edited(std::string& box, std::string text) { headerEdited_ |= assignEdited(box, std::move(text)); }

void Document::commit(ListEdit edit) {
  edit.currentBefore = content_.current();
  enter(std::move(edit));
}

// Every change enters the history here, done by the same run that does it again after an undo.
void Document::enter(ListEdit edit) {
  auto step = std::make_unique<EditStep>(*this, std::move(edit), journal_->nextSerial());
  step->firstDo();
  history_->push(std::move(step));
}

// Doing, undoing and redoing all come here.
void Document::play(ListEdit& edit, bool forward, uint64_t serial, bool fresh) {
  journal(edit, forward, serial, fresh);
  applyEdit(edit, content_.itemsOf(edit.list), forward);
  content_.shown(edit, forward);
}

// The edit as it is about to be applied in that direction, on the journal's disk before the list shows it.
void Document::journal(const ListEdit& e, bool forward, uint64_t serial, bool fresh) {
  flushHeader();
  journal_->record(serial, forward, fresh, [&](EncodedEdit& js) {
    using Op = ListEdit::Op;
    js.text = forward ? e.text : "отмена: " + e.text;
    js.list = e.list;
    js.currentBefore = forward ? e.currentBefore : e.currentAfter;
    js.currentAfter = forward ? e.currentAfter : e.currentBefore;
    ArchiveWriter w;
    const auto write = [&](const Element& item) {
      w.clear();
      content_.encode(e.list, item, w);
      return std::string(w.bytes());
    };
    // A change of the whole list holds what it changes, not the list.
    if (e.op == Op::Whole || e.op == Op::Splice) {
      spliceStep(js, content_.itemsOf(e.list), e.items, write);
      return;
    }
    js.rows = e.rows;
    js.op = e.op == Op::Replace ? Op::Replace : (e.op == Op::Insert) == forward ? Op::Insert : Op::Remove;
    // What an insert puts in and a swap swaps in are held by the edit; a remove needs only its rows.
    if (js.op != Op::Remove) {
      js.items.reserve(e.items.size());
      for (const Element& item : e.items) js.items.push_back(write(item));
    }
  });
  tellJournalTrouble(ui_, *journal_);
}

// A journal's edit made an edit of the lists again; one that does not fit them is damage, or a journal of
// another build.
ListEdit Document::decoded(const EncodedEdit& s) {
  using Op = ListEdit::Op;
  const auto damaged = [] { return ArchiveError(ArchiveError::Kind::Generic); };
  if (!content_.hasList(s.list)) throw damaged();
  const std::vector<Element>& list = content_.itemsOf(s.list);
  const auto read = [&](const std::string& bytes) {
    ArchiveReader in(bytes);
    return content_.decode(s.list, in);
  };
  ListEdit e{.text = s.text, .op = s.op, .list = s.list, .rows = {}, .items = {},
             .currentBefore = s.currentBefore, .currentAfter = s.currentAfter};
  if (s.op == Op::Splice) {
    e.op = Op::Whole;
    e.items = splicedList(s, list, read);
    return e;
  }
  const size_t limit = s.op == Op::Insert ? list.size() + s.rows.size() : list.size();
  for (size_t k = 0; k < s.rows.size(); ++k)
    if (s.rows[k] < 0 || static_cast<size_t>(s.rows[k]) >= limit || (k > 0 && s.rows[k] <= s.rows[k - 1]))
      throw damaged();
  if (s.op == Op::Whole ? !s.rows.empty() : s.op != Op::Remove && s.items.size() != s.rows.size())
    throw damaged();
  if (s.op == Op::Remove && !s.items.empty()) throw damaged();
  e.rows = s.rows;
  e.items.reserve(s.items.size());
  for (const std::string& r : s.items) e.items.push_back(read(r));
  return e;
}

bool Document::confirmDiscard() {
  if (!quillon::confirmDiscard(ui_, modified(), [this] { return save(); })) return false;
  // Saved, or given up: nothing of it is to be recovered.
  journal_->end();
  return true;
}

void Document::reset() {
  content_.startNew();
  path_.clear();
  stamp_.reset();
  guard_.release();
  history_->clear();
  headerEdited_ = false;
  partial_.reset();
  proposedName_.clear();
  rebaseJournal();
}

bool Document::requestClose() {
  if (!confirmDiscard()) return false;
  guard_.release();
  return true;
}

bool Document::open() {
  const auto path = ui_.chooseOpenFile(fileFilters(type_));
  return path && openPath(*path);
}

bool Document::openPath(const std::string& path) {
  FileStamp stamp;
  auto bytes = readFileOrReport(ui_, path, &stamp);
  if (!bytes || !content_.takes(path, *bytes)) return false;
  auto opening = guard_.prepareOpen(ui_, path);
  if (!opening || !confirmDiscard()) return false;
  opening->done();
  AfterRestore after{.saveAs = [this](const std::string& proposed) { return saveAs(proposed); }, .merge = {}};
  if (content_.mergesRecovered()) after.merge = [this](const std::string& base) { content_.mergeRecovered(base); };
  const auto restorer = [this](const RecoveredJournal& j, const std::string& base, bool changed) {
    return restore(j, base, changed);
  };
  if (recoverOnOpen(ui_, path, restorer, after)) return true;
  // The bytes the stamp was taken of become the journal's copy while they are read, so that the first
  // change need not read the file again.
  const auto read = std::make_shared<const std::string>(std::move(*bytes));
  journal_->keepBase(path, stamp, read);
  return take(path, *read, stamp, false);
}

// The file's bytes taken as the open file. `quiet`: a recovery, which says what it does itself.
bool Document::take(const std::string& path, const std::string& bytes, const FileStamp& stamp, bool quiet) {
  DocumentContent::Loaded r = content_.load(bytes, quiet);
  path_ = path;
  stamp_ = stamp;
  history_->clear();
  headerEdited_ = false;
  partial_.reset();
  proposedName_.clear();
  if (r.error) partial_ = PartialLoad{path, r.records};
  rebaseJournal();
  if (r.error && !quiet) reportNotOfType(ui_, path, type_, r.error->message(path));
  return !r.error;
}

bool Document::restore(const RecoveredJournal& j, const std::string& base, bool changedOnDisk) {
  const std::string shown = j.path.empty() ? content_.newFileName() : j.path;
  const auto refuse = [&](const std::string& why) {
    reportError(ui_, "Изменения файла «" + shown + "» не восстановлены: " + why + ".");
    return false;
  };
  if (auto why = content_.refusesBase(base)) return refuse(*why);
  // The file's own stamp when it is what the journal began from; else the journal's, so that Save sees
  // the file on disk is not the one these changes were made to.
  FileStamp stamp = j.stamp.value_or(FileStamp{});
  if (!changedOnDisk && j.stamp) stamp = {base.size(), j.stamp->modified, contentHash(base)};
  // The file is this editor's again (or, when another editor holds it now, read-only here).
  if (!j.path.empty())
    if (auto opening = guard_.prepareOpen(ui_, j.path)) opening->done();
  take(j.path, base, stamp, true);
  if (j.path.empty()) {
    stamp_.reset();
  } else if (changedOnDisk) {
    stamp_ = j.stamp;
    // Another program's file: Сохранить как… offers a name beside it, not the file itself.
    proposedName_ = recoveredName(j.path);
  } else if (auto now = stampFile(j.path)) {
    stamp_ = now;
  }
  rebaseJournal();
  journal_->hold();
  try {
    replayFrames(
        j, *history_, [&](const EncodedEdit& s) { enter(decoded(s)); },
        [&](const std::vector<std::string>& texts) {
          if (!content_.setHeader(texts)) throw ArchiveError(ArchiveError::Kind::Generic);
          flushHeader();
        });
  } catch (const ArchiveError&) {
    journal_->release();
    // Nothing half-restored is left to be mistaken for the file.
    journal_->end();
    reset();
    return refuse("журнал повреждён");
  }
  journal_->release();
  content_.restored();
  return true;
}

bool Document::writeTo(const std::string& path) {
  if (!content_.writable()) return false;
  const auto write = [&] {
    FileStamp stamp;
    if (!mayOverwrite(ui_, partial_, path)) return false;
    std::string bytes = content_.fileBytes();
    if (!writeFileOrReport(ui_, path, bytes, &stamp)) return false;
    path_ = path;
    stamp_ = stamp;
    history_->markClean();
    headerEdited_ = false;
    partial_.reset();
    proposedName_.clear();
    journal_->keepBase(path, stamp, std::make_shared<const std::string>(std::move(bytes)));
    rebaseJournal();
    return true;
  };
  return guard_.save(ui_, path, path_, stamp_, write, [this] { return saveAs(); });
}

bool Document::save() {
  if (path_.empty()) return saveAs();
  return content_.maySave() && writeTo(path_);
}

bool Document::saveAs(const std::string& proposed) {
  if (!content_.maySave()) return false;
  const auto path = chooseSaveName(ui_, fileFilters(type_), proposed.empty() ? proposedName_ : proposed);
  return path && writeTo(*path);
}

}  // namespace quillon
