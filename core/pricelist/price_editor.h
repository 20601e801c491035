#pragma once
// The price list (dialog 179 "Прайс лист") without its widgets.
#include <memory>
#include <string>
#include <vector>

#include "core/archive/file_stamp.h"
#include "core/engine/element.h"
#include "core/formats/price_file.h"
#include "core/ui/file_guard.h"
#include "core/ui/file_messages.h"
#include "core/ui/history.h"

namespace quillon {

class Journal;
struct RecoveredJournal;
class Ui;

class PriceEditor {
 public:
  // Steps go to `history`, or to a list of the editor's own when none is given.
  explicit PriceEditor(Ui& ui, History* history = nullptr);
  ~PriceEditor();

  bool open();  // 1150
  bool openPath(const std::string& path);
  bool save();    // Ctrl+S: to the open file; asks for a name only when there is none
  bool saveAs(const std::string& proposed = {});  // 1002: asks for the name, offering `proposed` if any
  void chooseCategory(int category);  // 1147
  void add();     // 1003
  void edit();    // 1015
  void remove();  // 1022
  bool requestClose();
  // The step before the current state taken back, and done again, in the category it was done in.
  void undo() { history_->undo(); }
  void redo() { history_->redo(); }
  History& history() { return *history_; }

  // The changes of a journal left by an editor that did not end it, made again onto `base` (the bytes
  // journalBase gave); false, with a message, for one that does not replay.
  bool restore(const RecoveredJournal& j, const std::string& base, bool changedOnDisk);
  // The header boxes' texts into the recovery journal, when they changed since they last went there.
  void flushHeader();
  const std::string& journalFile() const;

  void setVersionText(std::string text);        // 1016
  void setSpecificationText(std::string text);  // 1017
  // The selected row of list view 1145, however it was selected; -1 for none.
  void setCurrentRow(int row) { currentRow_ = row; }

  const std::string& versionText() const { return versionText_; }
  const std::string& specificationText() const { return specificationText_; }
  // The file last opened or saved; empty for none.
  const std::string& currentPath() const { return currentPath_; }
  // The open file as this editor last read or wrote it; nothing for a new one.
  const std::optional<FileStamp>& diskStamp() const { return diskStamp_; }
  // The open file is held by another editor: Save does not write onto it.
  bool readOnly() const { return guard_.readOnly(); }
  const std::vector<Element>& items() const { return items_; }
  int currentCategory() const { return currentCategory_; }
  int currentRow() const { return currentRow_; }
  bool modified() const { return headerEdited_ || !history_->isClean(); }
  unsigned listRevision() const { return listRevision_; }

  // The rows shown: the current category's items, the last in the list on top.
  int rowCount() const { return static_cast<int>(rows_.size()); }
  const Element& itemAt(int row) const { return items_[rows_[row]]; }

 private:
  bool confirmDiscard();
  void refill();
  bool writeTo(const std::string& path);
  bool rowExists(int row) const { return row >= 0 && row < rowCount(); }
  // A change of one item and the step that takes it back; see the source.
  void commitChange(ItemChange<Element> c, std::string text, int after);
  std::vector<std::string> headerTexts() const;
  void rebaseJournal();
  bool load(const std::string& path, const std::string& bytes, const FileStamp& stamp, bool quiet);
  void change(ItemChange<Element> c, const std::string& what, int rowAfter);

  Ui& ui_;
  std::vector<Element> items_;
  std::vector<size_t> rows_;  // item index of each shown row
  std::string versionText_, specificationText_;
  std::string currentPath_;
  std::optional<FileStamp> diskStamp_;
  FileGuard guard_;
  int currentCategory_ = 0;
  int currentRow_ = -1;
  bool headerEdited_ = false;  // version or specification typed since the last open or save
  std::unique_ptr<History> ownHistory_;
  History* history_;
  unsigned listRevision_ = 0;
  std::optional<PartialLoad> partial_;  // the open file was not read to its end
  std::unique_ptr<Journal> journal_;
  std::string proposedName_;  // what Сохранить как… offers while the open file is another program's
};

}  // namespace quillon
