#include "database/kinds/kinds.h"

namespace quillon {

const KindHandler* kindHandler(int kindIndex) {
  switch (kindIndex) {
    case 0: return &stabKind();
    default: return nullptr;
  }
}

const KindHandler* handlerBySignature(std::string_view signature) {
  const ElementKind* k = kindBySignature(signature);
  return k ? kindHandler(k->index) : nullptr;
}

}  // namespace quillon
