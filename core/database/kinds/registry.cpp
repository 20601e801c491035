/*
 * Finds the one handler of an element kind, by its index or by a file signature. The signature is
 * first turned into a kind index, so both ways end in the same switch. Each case number has to
 * equal the index that the kind declares, as 3 does for varicaps.
 */
#include "database/kinds/kinds.h"
#include "arduino/arduino_kind.h"
#include "microcircuits/mk_kind.h"
#include "microcircuits/ms_kind.h"

namespace quillon {

const KindHandler* kindHandler(int kindIndex) {
  switch (kindIndex) {
    case 0: return &stabKind();
    case 1: return &diodKind();
    case 2: return &tranzKind();
    case 3: return &varKind();
    case 4: return &korpusKind();
    case 5: return &dergpredKind();
    case 6: return &optpKind();
    case 7: return &fotoKind();
    case 8: return &msKind();
    case 9: return &pinKind();
    case 10: return &pereklKind();
    case 11: return &mkKind();
    case 12: return &smdKind();
    case 13: return &arduinoKind();
    case 14: return &cnKind();
    default: return nullptr;
  }
}

const KindHandler* handlerBySignature(std::string_view signature) {
  const ElementKind* k = kindBySignature(signature);
  return k ? kindHandler(k->index) : nullptr;
}

}  // namespace quillon
