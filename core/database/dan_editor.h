#pragma once
// The database editor (dialog 140 "Данные") without its widgets: the state, the commands, and the
// questions and messages it asks the Ui for. The widgets show this state and forward the user's input.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/editor_review.h"
#include "core/database/merge_session.h"
#include "core/database/name_index.h"
#include "core/database/table_commands.h"
#include "core/document/document.h"
#include "core/engine/element.h"
#include "core/ui/list_change.h"

namespace quillon {

class FamilyTable;
class KindHandler;
struct UnknownCode;
struct ElementKind;
class Ui;
struct LoadResult;
struct DatabaseHeader;

// As a document it opens (1001 "Открыть базу"), saves as (1002), closes and restores; Save (1356) is its own.
class DanEditor final : private DocumentContent, public Document {
 public:
  // Steps go to `history`, or to a list of the editor's own when none is given.
  explicit DanEditor(Ui& ui, History* history = nullptr);
  ~DanEditor() override;

  // Commands, one per control. Those that can fail or be cancelled say whether they went through.
  bool chooseKind(int kindIndex);  // list 1147
  void chooseSubgroup(int position);  // list 1145
  bool clear();                       // 1018 "Очистить"
  // 1356 "Сохранить": onto the open file only; a new database has none.
  bool save() { return saveAllowed() && Document::save(); }
  void add();                         // 1003
  void edit();                        // 1015, double click
  void copyAndAdd();                  // 1086
  void remove();                      // 1022
  void deleteAllAnalogs();            // 1209
  // Several rows of the list at once, after one question naming how many.
  bool removeRows(std::vector<int> rows);
  // Elements of the shown kind added at the end of the list as one step (a paste, an import); the first
  // of them becomes current. `what` names the step ("вставка", ...).
  void addElements(std::vector<Element> elements, const std::string& what);
  // The element of `row` replaced by `e` as one step named `what` (a cell edited in the table); an
  // unchanged element is no step. A type name another element has already is warned about, as on Add.
  bool replaceElement(int row, Element e, const std::string& what);
  // A cell of the table of the shown family set as the user typed it (UTF-8, taken as incomingText takes
  // it), through the form's store path; a value the cell cannot take is refused with a message naming the
  // row and column, and changes nothing.
  bool setCell(const FamilyTable& table, int element, int column, std::string_view utf8);
  // Rows pasted into that table (UTF-8 tab-separated text) added as one step, or nothing, with a message
  // naming the row and column at fault. Values of code columns that no list holds go in as they are once
  // the user agrees to a question that names them.
  bool paste(const FamilyTable& table, std::string_view text);
  // "Экспорт…": the rows `shown` (positions in the kind's collection, in the table's order), or only
  // those of them `selected` when the user says so, written to a file chosen, as CSV (plain or for Excel)
  // or an Excel book as its type says; the family's columns, or every family's when the table has none.
  // "Импорт…": the rows of a file chosen (CSV, a book or an ods table, told by its contents) added as one
  // step, or nothing with a message naming the row and column at fault.
  bool exportCsv(const FamilyTable& table, const std::vector<int>& shown, const std::vector<int>& selected);
  bool importCsv(const FamilyTable& table);
  // "Обновить элементы по названию типа": the rows of a CSV file chosen update the elements of the table's
  // family that have their type names (see updateFromCsv); nothing: cancelled, refused or nothing to
  // change, each said in a message. `applyUpdate` then makes it one step, without the missing elements
  // where `deleteMissing` was set.
  std::unique_ptr<EditorUpdate> prepareUpdate(const FamilyTable& table);
  void applyUpdate(EditorUpdate& u);
  // Search by the type name, in any case, by any part of it, wrapping past the last line (Windows-1251
  // texts). `search` as 1442 is typed: the first match from the current line on; none leaves it.
  // `findNext` for 1443 "Поиск", Enter in 1442 and F3: the first match after the current line; none
  // leaves it and says "не найдено". An empty text finds nothing.
  void search(const std::string& text);
  bool findNext(const std::string& text);
  // "Проверить": the problems of the list's elements. "Сравнить с файлом…": what changed from a file
  // chosen to the list (the file is the older). Nothing to show (no kind, none found, cancelled, a file
  // that cannot be read) says so in a message and gives nothing.
  std::optional<Review> check();
  std::optional<Review> compareWithFile();
  // A line of a review activated: the element becomes current and its dialog opens.
  void openFound(int element);
  // "Объединить…": the common ancestor and the other person's file chosen, both databases of the shown
  // kind, merged into the list (OURS). Without conflicts it is applied at once as one step, said in a
  // message; conflicts come back for a window to settle and `applyMerge`. Nothing: done, cancelled, or a
  // file refused with a message.
  std::unique_ptr<EditorMerge> merge();
  // The merge as settled, one step; false, changing nothing, while a conflict has no side.
  bool applyMerge(EditorMerge& m);
  // After a restore onto the copy kept with the journal: "Объединить…" with that copy (`base`) as the
  // common ancestor and the open file as it now stands on disk as theirs. Conflicts wait in `takeMerge`
  // for a window; once applied, Save writes over the file without asking.
  void mergeRecovered(const std::string& base) override;
  std::unique_ptr<EditorMerge> takeMerge();


  // User edits of the header boxes (Windows-1251 texts).
  void setVersionText(std::string text) { edited(versionText_, std::move(text)); }
  void setSignatureText(std::string text) { edited(signatureText_, std::move(text)); }
  void setCodeText(std::string text) { edited(codeText_, std::move(text)); }
  void setCurrentIndex(int index) { currentIndex_ = index; }

  // What the widgets show.
  const std::string& versionText() const { return versionText_; }
  const std::string& signatureText() const { return signatureText_; }
  const std::string& codeText() const { return codeText_; }
  bool saveAllowed() const { return !currentPath().empty(); }
  int currentKind() const { return currentKind_; }  // -1: none selected
  const std::vector<std::string>& subgroupTexts() const { return subgroupTexts_; }
  int subgroupPosition() const { return subgroupPosition_; }
  int subgroupCode() const { return subgroupCode_; }

  // The element list: the collection of the kind it was last built for.
  int elementCount() const;
  std::string listLine(int row) const;  // Windows-1251
  int currentIndex() const { return currentIndex_; }
  // Bumped on every rebuild of the list, so that a view knows to reset.
  unsigned listRevision() const { return listRevision_; }
  // What the step to the current revision did to the list.
  ListChange lastListChange() const { return lastChange_; }

  const std::vector<Element>& collection(int kindIndex) const { return collections_[kindIndex]; }
  // The kind the list shows (-1: none) and its handler.
  int listKind() const { return listKind_; }
  const KindHandler* listHandler() const;

 private:
  const KindHandler* boxHandler() const;
  std::vector<Element>& boxCollection();
  void rebuildList();
  void setSubgroupsOf(const ElementKind& kind);

  bool hasList(int32_t list) const override;
  std::vector<Element>& itemsOf(int32_t list) override { return collections_[static_cast<size_t>(list)]; }
  void encode(int32_t list, const Element& item, ArchiveWriter& out) const override;
  Element decode(int32_t list, ArchiveReader& in) const override;
  int32_t current() const override { return currentIndex_; }
  void shown(const ListEdit& edit, bool forward) override;
  std::vector<std::string> header() const override { return {versionText_, signatureText_, codeText_}; }
  bool setHeader(const std::vector<std::string>& texts) override;
  bool takes(const std::string& path, const std::string& bytes) override;
  std::optional<std::string> refusesBase(const std::string& bytes) const override;
  Loaded load(const std::string& bytes, bool quiet) override;
  void startNew() override;
  bool maySave() override;
  bool writable() override;
  std::string fileBytes() const override;
  void restored() override;
  bool mergesRecovered() const override { return true; }
  std::string newFileName() const override { return "новая база"; }
  std::string named(const Element& e) const;  // «type name», UTF-8
  // A database of the shown kind read whole; nothing, with a message, for any other file or a cancel.
  // `role` titles the dialog, naming the file asked for ("": the dialog's own title).
  std::optional<LoadResult> readOfKind(const KindHandler& h, const std::string& role, std::string* path);
  std::optional<LoadResult> loadOfKind(const KindHandler& h, const std::string& bytes, const std::string& name);
  std::unique_ptr<EditorMerge> mergeOf(const KindHandler& h, const LoadResult& base, LoadResult theirs,
                                       const std::string& theirsPath, std::optional<FileStamp> openFile);
  void commitMerge(EditorMerge& m);
  DatabaseHeader boxHeader() const;
  bool agreeToUnknownCodes(const std::vector<UnknownCode>& unknown);
  // A CSV file chosen and read whole: its path and bytes.
  std::optional<std::pair<std::string, std::string>> readCsvFile(const std::string& action);
  void appendNew(const KindHandler& h, Element e, const std::string& what);
  // The warning Add gives when the kind forbids namesakes and one is held already; the element goes in.
  void warnOfNamesake(const KindHandler& h, const Element& e);
  // Whether the kind's collection holds an element of that type name.
  bool holds(const KindHandler& h, std::string_view name) const;
  // The names of the kind's collection after `edit` went in one way.
  void indexNames(const ListEdit& edit, bool forward);
  bool replaceElement(int row, Element e, const std::string& what, bool warnDuplicate);
  void showError(const std::string& text);
  int findFrom(const std::string& text, int first) const;  // -1: no match

  Ui& ui_;
  std::vector<std::vector<Element>> collections_;  // one per kind, in the table's order
  std::vector<NameIndex> names_;                   // the type names of each, kept with every change
  std::string versionText_, signatureText_, codeText_;
  int currentKind_ = -1;
  std::vector<std::string> subgroupTexts_;
  int subgroupPosition_ = -1;
  int subgroupCode_ = -1;
  int listKind_ = -1;
  int currentIndex_ = 0;
  unsigned listRevision_ = 0;
  ListChange lastChange_;
  std::unique_ptr<EditorMerge> pendingMerge_;
};

}  // namespace quillon
