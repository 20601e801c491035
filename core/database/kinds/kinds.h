#pragma once
// The element kinds that have handlers, and the pieces they share.
#include "database/declared_kind.h"

namespace quillon {

const KindHandler& stabKind();
const KindHandler& diodKind();
const KindHandler& tranzKind();
const KindHandler& varKind();
const KindHandler& optpKind();
const KindHandler& fotoKind();
const KindHandler& korpusKind();
const KindHandler& dergpredKind();
const KindHandler& pinKind();
const KindHandler& pereklKind();
const KindHandler& smdKind();
const KindHandler& cnKind();

enum class VoltageButton { LastTwo, LastThree, PointBeforeLast };
// The zener dialog's "00", "000" and "2V7" buttons: box 1050 from the end of the type in box 1009.
void setVoltageFromType(DialogModel& m, VoltageButton button);

}  // namespace quillon
