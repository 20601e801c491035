#pragma once
// The colour-code editor (dialog 131 "Кодировка") without its widgets. As a document it opens (1001),
// saves (Ctrl+S), saves as (1002), closes and restores; its own are the commands on the entries.
#include <string>
#include <vector>

#include "core/document/plain_document.h"
#include "core/formats/code_file.h"

namespace quillon {

class CodeEditor final : public PlainDocument {
 public:
  // Steps go to `history`, or to a list of the editor's own when none is given.
  explicit CodeEditor(Ui& ui, History* history = nullptr);

  void chooseFamily(int buttonId);     // 1019, 1020, 1115
  void add();                          // 1003
  void edit();                         // 1015
  void remove();                       // 1022
  bool clear();                        // 1018

  void setVersionText(std::string text) { edited(versionText_, std::move(text)); }  // 1016
  void setSignatureText(std::string text) { edited(nameText_, std::move(text)); }   // 1017
  void setCurrentIndex(int index) { currentIndex_ = index; }

  const std::string& versionText() const { return versionText_; }
  const std::string& signatureText() const { return nameText_; }
  const std::vector<Element>& entries() const { return items_; }
  std::string listLine(int row) const { return codeListLine(items_[row]); }
  int currentIndex() const { return currentIndex_; }
  unsigned listRevision() const { return listRevision_; }

 private:
  void change(ListEdit::Op op, int row, Element e, const std::string& what, int currentAfter);

  int32_t current() const override { return currentIndex_; }
  void shown(const ListEdit& edit, bool forward) override;
  void reading(const PlainHeader& header, bool quiet) override;
  void listReset() override;
  bool maySave() override;

  int currentIndex_ = 0;
  unsigned listRevision_ = 0;
};

}  // namespace quillon
