#pragma once
// The price list (dialog 179 "Прайс лист") without its widgets. As a document it opens (1150), saves
// (Ctrl+S), saves as (1002), closes and restores; its own are the categories and the commands on the items.
#include <string>
#include <vector>

#include "core/document/plain_document.h"
#include "core/formats/price_file.h"

namespace quillon {

class PriceEditor final : public PlainDocument {
 public:
  // Steps go to `history`, or to a list of the editor's own when none is given. Undone or redone, a step
  // shows the category it was done in.
  explicit PriceEditor(Ui& ui, History* history = nullptr);

  void chooseCategory(int category);  // 1147
  void add();     // 1003
  void edit();    // 1015
  void remove();  // 1022

  void setVersionText(std::string text) { edited(versionText_, std::move(text)); }    // 1016
  void setSpecificationText(std::string text) { edited(nameText_, std::move(text)); }  // 1017
  // The selected row of list view 1145, however it was selected; -1 for none.
  void setCurrentRow(int row) { currentRow_ = row; }

  const std::string& versionText() const { return versionText_; }
  const std::string& specificationText() const { return nameText_; }
  const std::vector<Element>& items() const { return items_; }
  int currentCategory() const { return currentCategory_; }
  int currentRow() const { return currentRow_; }
  unsigned listRevision() const { return listRevision_; }

  // The rows shown: the current category's items, the last in the list on top.
  int rowCount() const { return static_cast<int>(rows_.size()); }
  const Element& itemAt(int row) const { return items_[rows_[row]]; }

 private:
  void refill();
  bool rowExists(int row) const { return row >= 0 && row < rowCount(); }
  void change(ListEdit::Op op, size_t at, Element item, const std::string& what, int rowAfter);

  // A step's list is the category it was done in; the items of every category are one list.
  bool hasList(int32_t list) const override;
  int32_t current() const override { return currentRow_; }
  void shown(const ListEdit& edit, bool forward) override;
  void listReset() override;

  std::vector<size_t> rows_;  // item index of each shown row
  int currentCategory_ = 0;
  int currentRow_ = -1;
  unsigned listRevision_ = 0;
};

}  // namespace quillon
