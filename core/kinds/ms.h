#pragma once
// The control numbers of the microcircuit editor CCms (dialog 223).

namespace quillon {

namespace ms {
// Controls of dialog 223 that tests and the widgets refer to.
enum : int {
  kType = 1009,
  kAnalog = 1188,
  kStandard = 1090,
  kDelay = 1280,
  kCase = 1085,
  kCasePicker = 1269,
  kHasParams = 1306,
  kSetParams = 1307,
  kDiagram = 1251,
  kDiagramPicker = 1268,
  kCasePicture = 1304,
  kCasePicturePicker = 1305,
  kToMemory1 = 1270,
  kFromMemory1 = 1271,
  kMemory1 = 1272,
  kToMemory2 = 1273,
  kFromMemory2 = 1275,
  kMemory2 = 1274,
};
}  // namespace ms

}  // namespace quillon
