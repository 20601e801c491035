#pragma once
// One open file of an editor: its path and stamp, its lock, its recovery journal, its undo history, open,
// save, save as, close and restore, and `commit`, the one door through which every change of its lists
// passes. The editor keeps its own commands and state, and tells the document about them through
// DocumentContent.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/archive/archive.h"
#include "core/archive/file_stamp.h"
#include "core/document/list_edit.h"
#include "core/ui/file_guard.h"
#include "core/ui/file_messages.h"
#include "core/ui/history.h"

namespace quillon {

struct FileType;
class Journal;
struct RecoveredJournal;
class Ui;

// What a document asks of the editor it serves.
class DocumentContent {
 public:
  virtual ~DocumentContent() = default;

  // The lists edits go to: whether `list` is one, and its items.
  virtual bool hasList(int32_t list) const = 0;
  virtual std::vector<Element>& itemsOf(int32_t list) = 0;
  // An item as the journal holds it, and back (throws ArchiveError for one that does not read).
  virtual void encode(int32_t list, const Element& item, ArchiveWriter& out) const = 0;
  virtual Element decode(int32_t list, ArchiveReader& in) const = 0;
  // The current line, which an undo goes back to.
  virtual int32_t current() const = 0;
  // An edit applied one way: the current line set from it, and the views told.
  virtual void shown(const ListEdit& edit, bool forward) = 0;

  // The texts of the header boxes, as the journal keeps them; a restore sets them again, refusing
  // (false) texts that are not this editor's.
  virtual std::vector<std::string> header() const = 0;
  virtual bool setHeader(const std::vector<std::string>& texts) = 0;

  // Whether the file read at `path` is one this editor opens; says why not.
  virtual bool takes(const std::string& path, const std::string& bytes) = 0;
  // The same, quietly, for the bytes a recovery starts from: why not, in words for "не восстановлены: …".
  virtual std::optional<std::string> refusesBase(const std::string& bytes) const = 0;
  // The state taken from a file's bytes (`quiet`: a recovery, which says what it does itself). How far it
  // read when it stops short.
  struct Loaded {
    std::optional<ArchiveError> error;
    size_t records = 0;
  };
  virtual Loaded load(const std::string& bytes, bool quiet) = 0;
  // A new file: nothing in it.
  virtual void startNew() = 0;
  // Before a name is asked for a save: whether the state may be saved at all (says why not).
  virtual bool maySave() { return true; }
  // Before a save writes: whether there is anything to write (says why not).
  virtual bool writable() { return true; }
  // The file's bytes as a save writes them; may throw when there is nothing to write.
  virtual std::string fileBytes() const = 0;
  // The restore's changes are all made again.
  virtual void restored() {}
  // After a restore onto the copy kept with the journal: "Объединить…" of that copy (`base`) with the file
  // on disk, for an editor that merges.
  virtual bool mergesRecovered() const { return false; }
  virtual void mergeRecovered(const std::string& base) { (void)base; }
  // How a recovery names a file never saved ("новый файл").
  virtual std::string newFileName() const { return "новый файл"; }
};

// The base of every editor of a file; the editor is its own content.
class Document {
 public:
  // Steps go to `history`, or to a list of the document's own when none is given. The editor calls begin()
  // once its state is made.
  Document(Ui& ui, const FileType& type, DocumentContent& content, History* history = nullptr);
  // A journal with changes left unsaved (the program ended without asking) stays to be recovered.
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The one door: `edit` done, on the journal's disk before the list shows it, and handed to the history
  // as the step that undoes and redoes it. Its current line before is the content's now.
  void commit(ListEdit edit);

  // The open dialog, then openPath.
  bool open();
  // The file at `path` taken, its lock held, its unsaved changes of an earlier run offered first.
  bool openPath(const std::string& path);
  // To the open file; asks for a name when there is none.
  bool save();
  // Asks for the name, offering `proposed` if any.
  bool saveAs(const std::string& proposed = {});
  // Before the state is dropped: "Сохранить изменения?" when modified; the journal ends.
  bool confirmDiscard();
  // A new file: the content cleared, the history and the lock dropped.
  void reset();
  // 1, Escape, the close box: false keeps the editor open. Closed, the file is free for another editor.
  bool requestClose();
  // The changes of a journal left by an editor that did not end it, made again onto `base` (the bytes
  // journalBase gave): they are the undo history again, and the file on disk is untouched until Save.
  // `changedOnDisk`: the file was changed by someone else since, so a save will ask. False, with a
  // message, for a journal that does not replay.
  bool restore(const RecoveredJournal& j, const std::string& base, bool changedOnDisk);

  // A header box typed into: the text set, and the document modified when it changed.
  void edited(std::string& box, std::string text);
  // The header boxes' texts into the journal, when they changed since they last went there.
  void flushHeader();

  // The file last opened or saved; empty for none.
  const std::string& currentPath() const { return path_; }
  // The open file as this editor last read or wrote it; nothing for a new one.
  const std::optional<FileStamp>& diskStamp() const { return stamp_; }
  // The open file is held by another editor: Save does not write onto it.
  bool readOnly() const { return guard_.readOnly(); }
  bool modified() const { return headerEdited_ || !history_->isClean(); }
  History& history() { return *history_; }
  // The step before the current state taken back, and done again.
  void undo() { history_->undo(); }
  void redo() { history_->redo(); }
  const FileType& type() const { return type_; }
  // After a restore onto the copy kept with the journal, for an editor that merges: "Объединить…" of that
  // copy (`base`) with the file on disk.
  bool mergesRecovered() const { return content_.mergesRecovered(); }
  void mergeRecovered(const std::string& base) { content_.mergeRecovered(base); }
  // The lock of the open file, for a file written beside it (an export).
  FileGuard& guard() { return guard_; }
  // The recovery journal's file; empty while nothing is journalled.
  const std::string& journalFile() const;
  // The file on disk, as `stamp` says, is in the state now (a merge took it in): Save writes over it
  // without asking, and Сохранить как… offers it again.
  void adoptDiskFile(std::optional<FileStamp> stamp) {
    stamp_ = std::move(stamp);
    proposedName_.clear();
  }

 protected:
  // The editor's state is made: the journal starts from it.
  void begin();

 private:
  class EditStep;
  void play(ListEdit& edit, bool forward, uint64_t serial, bool fresh);
  void journal(const ListEdit& edit, bool forward, uint64_t serial, bool fresh);
  void enter(ListEdit edit);
  ListEdit decoded(const EncodedEdit& e);
  bool take(const std::string& path, const std::string& bytes, const FileStamp& stamp, bool quiet);
  bool writeTo(const std::string& path);
  void rebaseJournal();

  Ui& ui_;
  const FileType& type_;
  DocumentContent& content_;
  std::unique_ptr<History> ownHistory_;
  History* history_;
  std::string path_;
  std::optional<FileStamp> stamp_;
  FileGuard guard_;
  bool headerEdited_ = false;  // a header box typed into since the last open or save
  std::optional<PartialLoad> partial_;  // the open file was not read to its end
  std::string proposedName_;  // what Сохранить как… offers while the open file is another program's
  std::unique_ptr<Journal> journal_;
};

}  // namespace quillon
