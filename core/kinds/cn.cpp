// Connectors: a name, a standard and a picture, and Add from the picture files of a folder.
#include "core/engine/kind_spec.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {

KindSpec cnSpec() {
  using namespace form;
  using layout::texts;
  const BatchAdd batch{
      .flag = 1324, .button = 1003, .standardCombo = 1091, .nameFields = {"typeName", "pictureFile"}};
  return {
      .signature = "SPECIFIC_DAN_CN",
      .listText = "Разъемы",
      .currentTag = "TSR10",
      .previousTag = "TSR00",
      .layout = texts({"typeName", "standard", "pictureFile"}),
      // The batch's standard starts as the single one does: foreign.
      .forms = {{.form = {271, "Разъемы",
                          withBatchGroup({edit(1009, "Наименование", "typeName"),
                                          combo(1090, "Стандарт", "standard", standardTable(), "Зарубежные"),
                                          edit(1455, "Файл рисунка", "pictureFile")},
                                         batch, "Зарубежные")},
                 .batch = batch}},
  };
}

}  // namespace quillon::kinds
