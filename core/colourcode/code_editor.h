#pragma once
// The colour-code editor (dialog 131 "Кодировка") without its widgets.
#include <memory>
#include <string>
#include <vector>

#include "core/archive/file_stamp.h"
#include "core/engine/element.h"
#include "core/formats/code_file.h"
#include "core/ui/file_guard.h"
#include "core/ui/file_messages.h"
#include "core/ui/form.h"
#include "core/ui/history.h"

namespace quillon {

class DialogModel;
class Journal;
struct RecoveredJournal;
class Ui;

class CodeEditor {
 public:
  // Steps go to `history`, or to a list of the editor's own when none is given.
  explicit CodeEditor(Ui& ui, History* history = nullptr);
  ~CodeEditor();

  bool open();                         // 1001
  bool openPath(const std::string& path);
  bool save();                         // Ctrl+S: to the open file; asks for a name only when there is none
  bool saveAs(const std::string& proposed = {});  // 1002: asks for the name, offering `proposed` if any
  void chooseFamily(int buttonId);     // 1019, 1020, 1115
  void add();                          // 1003
  void edit();                         // 1015
  void remove();                       // 1022
  bool clear();                        // 1018
  bool requestClose();                 // 1, Escape, close box
  // The step before the current state taken back, and done again.
  void undo() { history_->undo(); }
  void redo() { history_->redo(); }
  History& history() { return *history_; }

  // The changes of a journal left by an editor that did not end it, made again onto `base` (the bytes
  // journalBase gave); false, with a message, for one that does not replay.
  bool restore(const RecoveredJournal& j, const std::string& base, bool changedOnDisk);
  // The header boxes' texts into the recovery journal, when they changed since they last went there.
  void flushHeader();
  const std::string& journalFile() const;

  void setVersionText(std::string text);    // 1016
  void setSignatureText(std::string text);  // 1017
  void setCurrentIndex(int index) { currentIndex_ = index; }

  const std::string& versionText() const { return versionText_; }
  const std::string& signatureText() const { return signatureText_; }
  // The file last opened or saved; empty for none.
  const std::string& currentPath() const { return currentPath_; }
  // The open file as this editor last read or wrote it; nothing for a new one.
  const std::optional<FileStamp>& diskStamp() const { return diskStamp_; }
  // The open file is held by another editor: Save does not write onto it.
  bool readOnly() const { return guard_.readOnly(); }
  const std::vector<Element>& entries() const { return entries_; }
  std::string listLine(int row) const { return codeListLine(entries_[row]); }
  int currentIndex() const { return currentIndex_; }
  bool modified() const { return headerEdited_ || !history_->isClean(); }
  unsigned listRevision() const { return listRevision_; }

 private:
  bool confirmDiscard();
  void startAfresh();
  bool tagAllowed();
  bool writeTo(const std::string& path);
  // A change of one entry and the step that takes it back; see the source.
  void commitChange(ItemChange<Element> c, std::string text, int after);
  std::vector<std::string> headerTexts() const;
  void rebaseJournal();
  bool load(const std::string& path, const std::string& bytes, const FileStamp& stamp, bool quiet);
  void change(ItemChange<Element> c, const std::string& what, int currentAfter);

  Ui& ui_;
  std::vector<Element> entries_;
  std::string versionText_, signatureText_;
  std::string currentPath_;
  std::optional<FileStamp> diskStamp_;
  FileGuard guard_;
  int currentIndex_ = 0;
  bool headerEdited_ = false;  // version or signature typed since the last open or save
  std::unique_ptr<History> ownHistory_;
  History* history_;
  unsigned listRevision_ = 0;
  std::optional<PartialLoad> partial_;  // the open file was not read to its end
  std::unique_ptr<Journal> journal_;
  std::string proposedName_;  // what Сохранить как… offers while the open file is another program's
};

}  // namespace quillon
