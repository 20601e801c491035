#pragma once
// The colour-code editor (dialog 131 "Кодировка") without its widgets. As a document it opens (1001),
// saves (Ctrl+S), saves as (1002), closes and restores; its own are the commands on the entries.
#include <string>
#include <vector>

#include "core/document/document.h"
#include "core/engine/element.h"
#include "core/formats/code_file.h"

namespace quillon {

class Ui;

class CodeEditor final : private DocumentContent, public Document {
 public:
  // Steps go to `history`, or to a list of the editor's own when none is given.
  explicit CodeEditor(Ui& ui, History* history = nullptr);

  void chooseFamily(int buttonId);     // 1019, 1020, 1115
  void add();                          // 1003
  void edit();                         // 1015
  void remove();                       // 1022
  bool clear();                        // 1018

  void setVersionText(std::string text) { edited(versionText_, std::move(text)); }    // 1016
  void setSignatureText(std::string text) { edited(signatureText_, std::move(text)); }  // 1017
  void setCurrentIndex(int index) { currentIndex_ = index; }

  const std::string& versionText() const { return versionText_; }
  const std::string& signatureText() const { return signatureText_; }
  const std::vector<Element>& entries() const { return entries_; }
  std::string listLine(int row) const { return codeListLine(entries_[row]); }
  int currentIndex() const { return currentIndex_; }
  unsigned listRevision() const { return listRevision_; }

 private:
  void change(ListEdit::Op op, int row, Element e, const std::string& what, int currentAfter);

  bool hasList(int32_t list) const override { return list == 0; }
  std::vector<Element>& items(int32_t) override { return entries_; }
  void encode(int32_t list, const Element& item, ArchiveWriter& out) const override;
  Element decode(int32_t list, ArchiveReader& in) const override;
  int32_t current() const override { return currentIndex_; }
  void shown(const ListEdit& edit, bool forward) override;
  std::vector<std::string> header() const override { return {versionText_, signatureText_}; }
  bool setHeader(const std::vector<std::string>& texts) override;
  bool takes(const std::string& path, const std::string& bytes) override;
  std::optional<std::string> refusesBase(const std::string& bytes) const override;
  Loaded load(const std::string& bytes, bool quiet) override;
  void startNew() override;
  bool maySave() override;
  std::string fileBytes() const override;

  Ui& ui_;
  std::vector<Element> entries_;
  std::string versionText_, signatureText_;
  int currentIndex_ = 0;
  unsigned listRevision_ = 0;
};

}  // namespace quillon
