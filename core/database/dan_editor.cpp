/*
 * Keeps one list of elements per kind and runs the user's commands on them. The signature text
 * picks the kind the commands act on, while listKind_ remembers the kind the displayed list was
 * last built for; the two can differ after the signature is edited. A command checks its input,
 * asks its questions and hands a ListEdit to commit(); shown() then brings the name index, the
 * current row and the list revision up to date. Loading and starting anew fill or empty the lists
 * directly, so they must update the index and call rebuildList() themselves.
 */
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
#include "core/document/journal.h"
#include "core/document/offer.h"
#include "core/ui/ask_save.h"
#include "core/ui/file_messages.h"
#include "core/ui/ui.h"

namespace quillon {
// DocumentContent is the first base, so it exists when *this is passed to Document, but the
// members do not yet: nothing may call back into the content before the body runs. Both vectors
// get one slot per kind, which lets a kind index subscript either.
DanEditor::DanEditor(Ui& ui, History* history)
    : Document(ui, databaseFileType(), *this, history), ui_(ui), collections_(kindCount()), names_(kindCount()) {
  begin();
}

DanEditor::~DanEditor() = default;

const KindHandler* DanEditor::listHandler() const { return kindAt(listKind_); }

// A list number in a step is a kind index, so a list exists exactly when the kind has a handler.
// encode() and decode() use that handler unchecked and need a number accepted here.
bool DanEditor::hasList(int32_t list) const { return kindAt(list) != nullptr; }

void DanEditor::encode(int32_t list, const Element& item, ArchiveWriter& out) const { kindAt(list)->write(out, item); }

Element DanEditor::decode(int32_t list, ArchiveReader& in) const { return kindAt(list)->read(in, false); }

// What the views are told is worked out here alone.
void DanEditor::shown(const ListEdit& e, bool forward) {
  // Comes before the early return below, because the index of a kind must follow its list even
  // when that list is not the one displayed.
  indexNames(e, forward);
  currentIndex_ = forward ? e.currentAfter : e.currentBefore;
  const ListChange shown = shownInList(e, forward);
  const KindHandler* k = boxHandler();
  // A row-by-row change makes sense to a view only if the edited list, the displayed list and the
  // kind named by the signature are one and the same. Otherwise the view would apply the rows to
  // another kind's list, so it is told to start over.
  if (shown.kind == ListChange::Kind::Reset || !k || e.list != listKind_ || k->kind().index != listKind_) {
    rebuildList();
    return;
  }
  // The revision and the change go together: lastChange_ describes just the step to this revision,
  // so a view further behind cannot catch up with it.
  ++listRevision_;
  lastChange_ = shown;
}

namespace {
// What the index keeps of an element: its type name (none for an element without values).
std::string_view nameOf(const Element& e) { return e.size() ? e.text(0) : std::string_view(); }
}  // namespace

// Every change of a list comes through shown(), after it is applied: what went out and what came in are
// there to see.
void DanEditor::indexNames(const ListEdit& e, bool forward) {
  using Op = ListEdit::Op;
  NameIndex& names = names_[static_cast<size_t>(e.list)];
  const std::vector<Element>& c = collections_[static_cast<size_t>(e.list)];
  // These two can touch many rows at once, so the names are read afresh from the list, which
  // already has its new contents.
  if (e.op == Op::Whole || e.op == Op::Splice) {
    names.rebuild(c.size(), [&](size_t i) { return nameOf(c[i]); });
    return;
  }
  // Names going out: a replacement either way, a removal done, or an insertion undone. For an
  // insertion done, true != true fails and nothing is taken out; undone, true != false holds. The
  // elements that left are read from e.items, as the list no longer has them.
  if (e.op == Op::Replace || (e.op == Op::Insert) != forward)
    for (const Element& out : e.items) names.remove(nameOf(out));
  // The mirror case: names coming in by a replacement, an insertion done or a removal undone. The
  // rows are positions in the list as it stands after the change.
  if (e.op == Op::Replace || (e.op == Op::Insert) == forward)
    for (int32_t row : e.rows) names.add(nameOf(c[static_cast<size_t>(row)]));
}

bool DanEditor::holds(const KindHandler& h, std::string_view name) const {
  const size_t k = static_cast<size_t>(h.kind().index);
  // A no from the index is final and spares the walk; a yes is only a maybe, so the list is
  // compared name by name. The index is filled from text(0), so this relies on typeName() giving
  // the same text.
  if (!names_[k].mayHold(name)) return false;
  for (const auto& other : collections_[k])
    if (h.typeName(other) == name) return true;
  return false;
}

// The order must match header(): version, signature, code. Any other number of texts is refused
// before a box is touched.
bool DanEditor::setHeader(const std::vector<std::string>& texts) {
  if (texts.size() != 3) return false;
  setVersionText(texts[0]);
  setSignatureText(texts[1]);
  setCodeText(texts[2]);
  return true;
}

std::string DanEditor::fileBytes() const {
  const KindHandler* h = boxHandler();
  if (!h) throw std::runtime_error("no kind");
  // Takes the list of the kind the signature names, not of listKind_, so the header written and
  // the records under it are of one kind.
  return saveDatabase(versionText_, signatureText_, leadingInteger(codeText_), collections_[h->kind().index], *h);
}

std::string DanEditor::named(const Element& e) const {
  const KindHandler* h = boxHandler();
  return "«" + printable(cp1251ToUtf8(h ? std::string(h->typeName(e)) : std::string())) + "»";
}

// Looked up afresh on each call, since the user may type over the signature at any time. Null
// means the text names no known kind, and commands then do nothing.
const KindHandler* DanEditor::boxHandler() const { return kindBySignature(signatureText_); }

// Uses the handler unchecked: call it only after boxHandler() gave one.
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
  // The kind comes from the signature text, so callers set that first. Dropping lastChange_ keeps
  // a view from applying an old step to the new list.
  listKind_ = k ? k->kind().index : -1;
  ++listRevision_;
  lastChange_ = {};
}

void DanEditor::showError(const std::string& text) { reportError(ui_, text); }

void DanEditor::setSubgroupsOf(const ElementKind& kind) {
  subgroupTexts_.clear();
  for (const auto& s : kind.subgroups) subgroupTexts_.emplace_back(s.text);
  if (kind.subgroups.empty()) {
    // subgroupCode_ is kept too, and add() goes on passing it to the handler.
    subgroupPosition_ = -1;  // the code stays as it was
  } else {
    subgroupPosition_ = 0;
    subgroupCode_ = kind.subgroups[0].code;
  }
}


void DanEditor::startNew() {
  // Lists and name indexes are emptied together, for all kinds; a name left behind would make
  // later lookups walk the list for nothing. The code text, the chosen kind and its subgroups are
  // not touched.
  for (auto& c : collections_) c.clear();
  for (auto& n : names_) n.clear();
  versionText_.clear();
  signatureText_.clear();
  currentIndex_ = 0;
  rebuildList();
}

bool DanEditor::chooseKind(int kindIndex) {
  const KindHandler* handler = kindAt(kindIndex);
  if (!handler) return false;
  // Asked before anything is changed, so a refusal leaves the kind, the subgroups and the list as
  // they were.
  if (!confirmDiscard()) return false;
  const ElementKind& kind = handler->kind();
  currentKind_ = kindIndex;
  setSubgroupsOf(kind);
  reset();
  // Assigned directly rather than through setSignatureText(), so it does not pass through edited()
  // as a user's typing does. It has to precede rebuildList(), which reads it.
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
  reset();
  return true;
}

// Reads only the file's kind, not its elements, and tells the user why a file is refused. load()
// counts on a yes from here: it uses the handler for the signature without a null check.
bool DanEditor::takes(const std::string& path, const std::string& bytes) {
  FileKind fileKind;
  try {
    fileKind = readFileKind(bytes);
  } catch (const ArchiveError& e) {
    reportNotOfType(ui_, path, databaseFileType(), e.message(path));
    return false;
  }
  if (!kindBySignature(fileKind.signature)) {
    showError("Файл " + path + " не является базой данных известного вида: спецификация \"" +
              shownFileText(fileKind.signature) + "\" не соответствует ни одному виду элементов.");
    return false;
  }
  return true;
}

// The same two tests as in takes(), but the reason is returned instead of shown; nullopt means the
// base is accepted.
std::optional<std::string> DanEditor::refusesBase(const std::string& bytes) const {
  FileKind fileKind;
  try {
    fileKind = readFileKind(bytes);
  } catch (const ArchiveError&) {
    return "исходный файл не читается как база данных";
  }
  if (!kindBySignature(fileKind.signature)) return "база данных неизвестного вида";
  return std::nullopt;
}

// A database of a known kind taken as the open file. `quiet`: a recovery, which says what it does itself.
DocumentContent::Loaded DanEditor::load(const std::string& bytes, bool quiet) {
  const FileKind fileKind = readFileKind(bytes);
  const KindHandler* handler = kindBySignature(fileKind.signature);
  const ElementKind* kind = &handler->kind();
  // Read before any member changes, so if this throws, the editor still holds its former state.
  LoadResult r = loadDatabase(bytes, *handler);
  if (!r.db.convertedFrom.empty() && !quiet)
    ui_.message("Внимание", handler->conversionMessage(), Ui::Icon::None, Ui::Buttons::Ok);
  currentKind_ = kind->index;
  setSubgroupsOf(*kind);
  versionText_ = r.db.versionTag;
  signatureText_ = fileKind.signature;
  // An old header without a code holds 0; the box must not keep the code of the file opened before.
  codeText_ = std::to_string(r.db.databaseCode.value_or(0));
  // Only this kind's list is replaced. The change does not go through commit() and shown(), so the
  // index is rebuilt by hand just below.
  collections_[kind->index] = std::move(r.db.elements);
  const auto& c = collections_[kind->index];
  names_[kind->index].rebuild(c.size(), [&](size_t i) { return nameOf(c[i]); });
  currentIndex_ = 0;
  rebuildList();
  // A read error travels with the number of elements now in the list, so the caller can tell how
  // much was taken.
  return {r.error, collections_[kind->index].size()};
}

void DanEditor::restored() {
  const int size = elementCount();
  // Brings the current row back into the list: row 7 of 5 elements becomes 4. For an empty list
  // min gives -1 and max turns it into 0.
  currentIndex_ = std::max(0, std::min(currentIndex_, size - 1));
  ++listRevision_;
  lastChange_ = {};
}

bool DanEditor::writable() {
  if (boxHandler()) return true;
  showError("Нечего сохранять: спецификация \"" + shownFileText(signatureText_) +
            "\" не соответствует ни одному виду элементов, который программа умеет сохранять.");
  return false;
}

// Records are always written in the current layout: under the previous tag the next open would convert
// them as old ones and shift every field.
bool DanEditor::maySave() {
  const ElementKind* k = boxHandler() ? &boxHandler()->kind() : nullptr;
  // Passes when the signature names no kind (writable() reports that), when the kind has no
  // previous tag, or when the version is a different one.
  if (!k || !*k->previousTag || versionText_ != k->previousTag) return true;
  showError(std::string("Нельзя сохранить базу с версией ") + k->previousTag + ": это версия прежнего формата. " +
            "Элементы записываются в текущем формате " + k->currentTag +
            ", а файл с прежней версией при следующем открытии был бы прочитан как старый, и все поля "
            "сместились бы.\nУкажите в поле «Версия» другую версию, например " + k->currentTag + ".");
  return false;
}
// Only warns and stops nothing. It has to run before the commit, or the search would find the new
// element itself.
void DanEditor::warnOfNamesake(const KindHandler& h, const Element& e) {
  if (!h.duplicateTested(e)) return;
  if (holds(h, h.typeName(e)))
    ui_.message(kWarning, "Введенный элемент в базе данных уже существует!!!\rСледует отредактировать его или удалить.",
                Ui::Icon::Warning, Ui::Buttons::Ok);
}

void DanEditor::appendNew(const KindHandler& h, Element e, const std::string& what) {
  warnOfNamesake(h, e);
  // The size before the insertion is the row the element will get: with 10 elements it goes to row
  // 10, the new last one.
  const int row = static_cast<int>(collections_[h.kind().index].size());
  std::string text = what + " " + named(e);
  commit({.text = std::move(text),
          .op = ListEdit::Op::Insert,
          .list = h.kind().index,
          .rows = {row},
          .items = only(std::move(e)),
          .currentAfter = row});
}

void DanEditor::add() {
  const KindHandler* h = boxHandler();
  if (!h) return;
  auto added = h->addSeveral(ui_, subgroupCode_);
  if (!added) return;
  // Outside a batch each element becomes a step of its own, with its own namesake warning. A batch
  // is a single step, and namesakes are dropped from it without a message.
  if (!added->batch) {
    for (auto& e : added->elements) appendNew(*h, std::move(e), "добавление");
    return;
  }
  auto& c = collections_[h->kind().index];
  // Those the index may hold are looked for in the list in one walk; the others are surely new.
  std::unordered_set<std::string_view> names, doubtful;
  for (const auto& e : added->elements)
    if (names_[h->kind().index].mayHold(h->typeName(e))) doubtful.insert(h->typeName(e));
  if (!doubtful.empty())
    for (const auto& e : c)
      if (doubtful.count(h->typeName(e))) names.insert(h->typeName(e));
  std::vector<Element> fresh;
  // insert() fails both for a name found in the list and for one met earlier in the batch. With B
  // in the list, a batch A, B, A leaves one A.
  for (auto& e : added->elements)
    if (names.insert(h->typeName(e)).second) fresh.push_back(std::move(e));
  if (fresh.empty()) {
    // Also when nothing was added, the last element becomes current.
    currentIndex_ = c.empty() ? 0 : static_cast<int>(c.size()) - 1;
    return;
  }
  // With 10 elements in the list and 3 fresh ones, the rows are 10 to 12 and row 12 becomes
  // current.
  const int first = static_cast<int>(c.size());
  const int n = static_cast<int>(fresh.size());
  commit({.text = "добавление из папки: " + std::to_string(n),
          .op = ListEdit::Op::Insert,
          .list = h->kind().index,
          .rows = rowsFrom(first, n),
          .items = std::move(fresh),
          .currentAfter = first + n - 1});
}

void DanEditor::edit() {
  const KindHandler* h = boxHandler();
  if (!h) return;
  auto& c = boxCollection();
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(c.size())) return;
  // The dialog works on a copy, so cancelling it leaves the list alone, and replaceElement() can
  // still compare the old with the new.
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
  // Only a changed name is tested: with the old one the search would find the very element being
  // replaced.
  if (warnDuplicate && h->typeName(e) != h->typeName(c[row])) warnOfNamesake(*h, e);
  std::string text = what + " " + named(e);
  commit({.text = std::move(text),
          .op = ListEdit::Op::Replace,
          .list = h->kind().index,
          .rows = {row},
          .items = only(std::move(e)),
          .currentAfter = row});
  return true;
}

void DanEditor::copyAndAdd() {
  const KindHandler* h = boxHandler();
  if (!h) return;
  const auto& c = boxCollection();
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(c.size())) return;
  // The copy goes to the end of the list, not next to its source, and gets the same namesake
  // warning as an added element.
  if (auto e = h->copyAndAdd(ui_, c[currentIndex_])) appendNew(*h, std::move(*e), "копирование");
}

void DanEditor::remove() {
  const KindHandler* h = boxHandler();
  if (!h) return;
  auto& c = boxCollection();
  if (c.empty()) return;
  if (ui_.message(kWarning, "Удалить текущий элемент ?", Ui::Icon::Question, Ui::Buttons::YesNo) != Ui::Answer::Yes)
    return;
  // Read and checked after the question, so the row used is the one current when the answer
  // arrives.
  const int i = currentIndex_;
  if (i < 0 || i >= static_cast<int>(c.size())) return;
  // Makes the element before the removed one current, or row 0 when the first goes; removeRows()
  // moves to the following one instead.
  commit({.text = "удаление " + named(c[i]),
          .op = ListEdit::Op::Remove,
          .list = h->kind().index,
          .rows = {i},
          .items = {},
          .currentAfter = std::max(i - 1, 0)});
}

bool DanEditor::removeRows(std::vector<int> rows) {
  const KindHandler* h = boxHandler();
  // The rows come from the displayed list, so they mean nothing if the signature now names another
  // kind.
  if (!h || h->kind().index != listKind_) return false;
  auto& c = boxCollection();
  // Sorted, without repeats and within the list, so that the question states the true count and
  // rows.front() is the topmost row removed.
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
  // Removing rows 3 and 5 of 10 leaves 8, and row 3 is now the former row 4. Removing rows 8 and 9
  // also leaves 8, so 8 is cut to 7. An emptied list gives 0.
  const int after = std::clamp(rows.front(), 0, std::max(0, left - 1));
  commit({.text = std::move(text),
          .op = ListEdit::Op::Remove,
          .list = h->kind().index,
          .rows = std::move(rows),
          .items = {},
          .currentAfter = after});
  return true;
}

// No namesake is looked for here, unlike in add(); the elements all go in as given.
void DanEditor::addElements(std::vector<Element> elements, const std::string& what) {
  const KindHandler* h = boxHandler();
  if (!h || elements.empty()) return;
  const int first = static_cast<int>(boxCollection().size());
  const int n = static_cast<int>(elements.size());
  commit({.text = what + ": " + std::to_string(n),
          .op = ListEdit::Op::Insert,
          .list = h->kind().index,
          .rows = rowsFrom(first, n),
          .items = std::move(elements),
          .currentAfter = first});
}

void DanEditor::deleteAllAnalogs() {
  if (elementCount() <= 0) return;
  if (ui_.message(kWarning, "Удалить все аналоги ?", Ui::Icon::Question, Ui::Buttons::YesNo) != Ui::Answer::Yes)
    return;
  const KindHandler* h = boxHandler();
  if (!h || !h->clearsAnalogs()) return;
  auto& c = boxCollection();
  ListEdit s{.text = "удаление всех аналогов",
           .op = ListEdit::Op::Replace,
           .list = h->kind().index,
           .rows = {},
           .items = {},
           .currentAfter = currentIndex_};
  // Only elements that clearing really changes enter the step. rows and items grow together, so
  // each item belongs to the row at the same position.
  for (size_t i = 0; i < c.size(); ++i) {
    Element cleared = c[i];
    h->clearAnalog(cleared);
    if (cleared == c[i]) continue;
    s.rows.push_back(static_cast<int>(i));
    s.items.push_back(std::move(cleared));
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
  // A start outside the list means the top. This is how findNext() wraps: on the last of 5 lines
  // it passes 5, which becomes 0.
  const int start = first >= 0 && first < n ? first : 0;
  for (int k = 0; k < n; ++k) {
    // Visits each line once: with 5 lines and start 3 the order is 3, 4, 0, 1, 2.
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
  // The current line is tried last, so when it is the sole match it is found again and the result
  // is true, without the message.
  const int i = findFrom(text, currentIndex_ + 1);
  if (i < 0) {
    ui_.message("Поиск", "«" + cp1251ToUtf8(text) + "» не найдено", Ui::Icon::Information, Ui::Buttons::Ok);
    return false;
  }
  currentIndex_ = i;
  return true;
}

// Closed, the file is free for another editor.
}  // namespace quillon
