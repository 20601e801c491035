// Packages and connectors: a name and a standard, and Add from the picture files of a folder.
#include "database/kinds/kinds.h"

namespace quillon {
namespace {

using namespace form;
using layout::added;
using layout::text;

enum : int { kName = 1009, kStandard = 1090, kBatch = 1324, kOpenFolder = 1003, kBatchStandard = 1091 };

// Beside the single-entry controls `c`, the group "Добавить из папки"; ticking "Добавить" hands the
// dialog over from `single` to the batch.
void addBatchGroup(std::vector<ControlDecl>& c, std::vector<int> single, const char* batchStandard) {
  c.insert(c.begin(), {line(), group("")});
  c.push_back(end());
  c.push_back(group("Добавить из папки"));
  ControlDecl box = check(kBatch, "Добавить", nullptr);
  box.enables = {kOpenFolder, kBatchStandard};
  box.disables = std::move(single);
  c.push_back(std::move(box));
  c.push_back(button(kOpenFolder, "Открыть папку"));
  ControlDecl standard = combo(kBatchStandard, "Стандарт", nullptr, standardTable(), batchStandard);
  c.push_back(std::move(standard));
  c.push_back(end());
  c.push_back(end());
}

KindDecl korpusDecl() {
  std::vector<ControlDecl> c = {
      edit(kName, "Наименование", "caseName"),
      edit(1188, "Аналог", "analog"),
      combo(kStandard, "Стандарт", "standard", standardTable(), "Отечественные"),
  };
  addBatchGroup(c, {kName, 1188, kStandard}, "Отечественные");
  return KindDecl{
      4,
      {text("caseName"), text("standard"), added(text("analog"))},
      {},
      "Этот файл от старой версии 3.8.\rБудет произведена автоматическая конвертация\rв новую версию 3.9.\r",
      {{FormDecl{193, "Корпуса", std::move(c)}, -1, nullptr, true,
        BatchAdd{kBatch, kOpenFolder, kBatchStandard, {"caseName"}}}},
      nullptr,
      "analog",
  };
}

KindDecl cnDecl() {
  std::vector<ControlDecl> c = {
      edit(kName, "Наименование", "typeName"),
      combo(kStandard, "Стандарт", "standard", standardTable(), "Зарубежные"),
      edit(1455, "Файл рисунка", "pictureFile"),
  };
  // The batch's standard starts as the single one does: foreign.
  addBatchGroup(c, {kName, kStandard, 1455}, "Зарубежные");
  KindDecl d{
      14,
      {text("typeName"), text("standard"), text("pictureFile")},
      {},
      "Этот файл от старой версии 0.0.\rБудет произведена автоматическая конвертация\rв новую версию 1.0.\r",
      {{FormDecl{271, "Разъемы", std::move(c)}, -1, nullptr, true,
        BatchAdd{kBatch, kOpenFolder, kBatchStandard, {"typeName", "pictureFile"}}}},
  };
  return d;
}

}  // namespace

const KindHandler& korpusKind() {
  static const DeclaredKind kind(korpusDecl());
  return kind;
}

const KindHandler& cnKind() {
  static const DeclaredKind kind(cnDecl());
  return kind;
}

}  // namespace quillon
