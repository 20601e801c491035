#pragma once
// The price list (dialog 179 "Прайс лист") without its widgets.
#include <string>
#include <vector>

#include "formats/price_file.h"
#include "ui/file_messages.h"

namespace quillon {

class Ui;
struct FormDecl;

const std::vector<std::string>& priceCategories();  // UTF-8, list 1147 in index order
const FormDecl& priceItemForm();                    // dialog 180

enum PriceControl : int { kPriceElement = 1009, kPricePrice = 1085, kPriceStandard = 1090 };

class PriceEditor {
 public:
  explicit PriceEditor(Ui& ui);

  bool open();  // 1150
  bool openPath(const std::string& path);
  bool save();  // 1002: always asks for the name
  void chooseCategory(int category);  // 1147
  void add();     // 1003
  void edit();    // 1015
  void remove();  // 1022
  bool requestClose();

  void setVersionText(std::string text);        // 1016
  void setSpecificationText(std::string text);  // 1017
  // The selected row of list view 1145, however it was selected; -1 for none.
  void setCurrentRow(int row) { currentRow_ = row; }

  const std::string& versionText() const { return versionText_; }
  const std::string& specificationText() const { return specificationText_; }
  const std::vector<PriceItem>& items() const { return items_; }
  int currentCategory() const { return currentCategory_; }
  int currentRow() const { return currentRow_; }
  bool modified() const { return modified_; }
  unsigned listRevision() const { return listRevision_; }

  // The rows shown: the current category's items, the last in the list on top.
  int rowCount() const { return static_cast<int>(rows_.size()); }
  const PriceItem& itemAt(int row) const { return items_[rows_[row]]; }

 private:
  bool confirmDiscard();
  void refill();
  bool rowExists(int row) const { return row >= 0 && row < rowCount(); }

  Ui& ui_;
  std::vector<PriceItem> items_;
  std::vector<size_t> rows_;  // item index of each shown row
  std::string versionText_, specificationText_;
  int currentCategory_ = 0;
  int currentRow_ = -1;
  bool modified_ = false;
  unsigned listRevision_ = 0;
  std::optional<PartialLoad> partial_;  // the open file was not read to its end
};

}  // namespace quillon
