// Packages: a name, an analog and a standard, and Add from the picture files of a folder.
#include "engine/kind_spec.h"
#include "ui/code_table.h"

namespace quillon::kinds {

KindSpec korpusSpec() {
  using namespace form;
  using layout::added;
  using layout::text;
  enum : int { kName = 1009, kBatch = 1324, kOpenFolder = 1003, kBatchStandard = 1091 };
  return {
      .signature = "SPECIFIC_DAN_KORPUS",
      .listText = "Корпуса",
      .currentTag = "TSR39",
      .previousTag = "TSR38",
      .layout = {text("caseName"), text("standard"), added(text("analog"))},
      .forms = {{.form = {193, "Корпуса",
                          withBatchGroup({edit(kName, "Наименование", "caseName"), edit(1188, "Аналог", "analog"),
                                          combo(1090, "Стандарт", "standard", standardTable(), "Отечественные")},
                                         kBatch, kOpenFolder, kBatchStandard, "Отечественные")},
                 .batch = {kBatch, kOpenFolder, kBatchStandard, {"caseName"}}}},
      .analogField = "analog",
  };
}

}  // namespace quillon::kinds
