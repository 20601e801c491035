/*
 * Gathers the separately declared element kinds into one table and looks them up by position or
 * signature. The first call to elementKinds() runs every spec function and wraps each result in a
 * KindHandler; later calls return a view of the same static table, so pointers from the two
 * lookups stay valid while the program runs. Both lookups go through that call, so either may
 * trigger the build.
 */
#include "core/kinds/kinds.h"

#include <vector>

namespace quillon {

// Each kind's declaration, in the file named after it.
namespace kinds {
KindSpec stabSpec(), diodSpec(), tranzSpec(), varSpec(), korpusSpec(), dergpredSpec(), optpSpec(), fotoalemSpec(),
    msSpec(), pinSpec(), pereklSpec(), mkSpec(), smdCodesSpec(), arduinoSpec(), cnSpec();
}  // namespace kinds

std::span<const KindHandler> elementKinds() {
  static const std::vector<KindHandler> table = [] {
    using namespace kinds;
    // The rows, in the kind list's order.
    KindSpec (*const rows[])() = {stabSpec, diodSpec,   tranzSpec, varSpec,      korpusSpec,  dergpredSpec,
                                  optpSpec, fotoalemSpec, msSpec,   pinSpec,     pereklSpec, mkSpec,
                                  smdCodesSpec, arduinoSpec, cnSpec};
    std::vector<KindHandler> t;
    t.reserve(std::size(rows));
    // size() is read before the new row goes in, so it equals the row's index: 0 for stabSpec, 1
    // for diodSpec.
    for (auto* row : rows) t.emplace_back(row(), static_cast<int>(t.size()));
    return t;
  }();
  return table;
}

const KindHandler* kindAt(int index) {
  const auto all = elementKinds();
  return index >= 0 && index < static_cast<int>(all.size()) ? &all[index] : nullptr;
}

const KindHandler* kindBySignature(std::string_view signature) {
  for (const KindHandler& k : elementKinds())
    if (signature == k.kind().signature) return &k;
  return nullptr;
}

}  // namespace quillon
