// Packages: a name, an analog and a standard, and Add from the picture files of a folder.
#include "core/engine/kind_spec.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {

KindSpec korpusSpec() {
  using namespace form;
  using layout::added;
  using layout::text;
  const BatchAdd batch{.flag = 1324, .button = 1003, .standardCombo = 1091, .nameFields = {"caseName"}};
  return {
      .signature = "SPECIFIC_DAN_KORPUS",
      .listText = "Корпуса",
      .currentTag = "TSR39",
      .previousTag = "TSR38",
      .layout = {text("caseName"), text("standard"), added(text("analog"))},
      .forms = {{.form = {193, "Корпуса",
                          withBatchGroup({edit(1009, "Наименование", "caseName"), edit(1188, "Аналог", "analog"),
                                          combo(1090, "Стандарт", "standard", standardTable(), "Отечественные")},
                                         batch, "Отечественные")},
                 .batch = batch}},
      .analogField = "analog",
  };
}

}  // namespace quillon::kinds
