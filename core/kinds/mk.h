#pragma once
// The control numbers of the microcontroller editor Cmk (dialog 254) and its sub-dialogs.

namespace quillon {

namespace mk {
enum : int {
  kParameters = 1306,  // opens CParametrMk
  kClock = 1364,       // opens CTaktMk
  kParametersForm = 256,
  kClockForm = 257,
};
}  // namespace mk

}  // namespace quillon
