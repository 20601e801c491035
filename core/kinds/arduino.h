#pragma once
// Arduino boards and modules: the record with its information items, pins and sketch lines, the seven
// module types with their parameter dialogs, and the element dialog CDanArduino (260).
#include <string>
#include <string_view>
#include <vector>

#include "core/ui/form.h"

namespace quillon {

struct ArduinoKey {
  const char* key;
  int control;
  const char* label;  // UTF-8, beside the control (a check box's own text unless `checkText` is set)
  bool flag;
  const char* line;  // UTF-8, what the information line shows before the value or the yes/no text
  const char* yes = " Есть";
  const char* no = " Нет";
  const char* checkText = nullptr;  // a check box whose text differs from the label beside it
};

struct ArduinoModule {
  const char* code;          // the element's moduleCode
  const char* subgroupText;  // UTF-8, the line of the subgroup whose Add makes such modules
  int subgroupCode;
  FormDecl form;  // the parameter dialog
  std::vector<ArduinoKey> keys;  // in the order the items are created
};

// The seven module types in subgroup order.
const std::vector<ArduinoModule>& arduinoModules();
const ArduinoModule* arduinoModule(std::string_view code);

namespace arduino {
enum : int {
  kName = 1085,
  kPicture = 1216,
  kPicturePicker = 1393,
  kSizeX = 1394,
  kSizeY = 1395,
  kInfo = 1145,
  kParameters = 1397,
  kPins = 1401,
  kClearPin = 1402,
  kAddPin = 1403,
  kSymbol = 1228,
  kPurpose = 1227,
  kNextInverted = 1357,
  kNextPwm = 1384,
  kSketch = 1405,
  kSketchText = 1406,
  kClearSketch = 1408,
  kAddSketch = 1407,
  kSketchLineEdit = 1410,  // in CEditSketch
};
const FormDecl& sketchForm();  // 263
// Indentation shown before a sketch line is bounded at this many levels, however deep a file nests.
constexpr int kMaxShownDepth = 16;
// The sketch as list 1405 shows it: nested after opening and editing, flat after adding.
std::vector<std::string> sketchLines(const std::vector<std::string>& lines, bool nested);
}  // namespace arduino

}  // namespace quillon
