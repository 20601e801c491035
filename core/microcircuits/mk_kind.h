#pragma once
// Microcontrollers: the record, its file (with the conversion of the previous layout) and the editor
// Cmk (dialog 254) with its parameter and clock dialogs.
#include "database/declared_kind.h"

namespace quillon {

const KindHandler& mkKind();

namespace mk {
enum : int {
  kParameters = 1306,  // opens CParametrMk
  kClock = 1364,       // opens CTaktMk
  kParametersForm = 256,
  kClockForm = 257,
};
const FormDecl& editorForm();  // 254
}  // namespace mk

}  // namespace quillon
