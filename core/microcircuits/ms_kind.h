#pragma once
// Microcircuits: the record with its function and pin lists and the blocks of three types, the
// microcircuit types, and the editor CCms (dialog 223) with its parameter dialogs.
#include <string>
#include <string_view>
#include <vector>

#include "database/declared_kind.h"

namespace quillon {

struct MsType {
  const char* code;
  const char* name;  // UTF-8
};
// The 29 types in subgroup order.
const std::vector<MsType>& msTypes();
// The type of a subgroup code of the database editor, or nullptr for a code that is no microcircuit type.
const MsType* msTypeOfSubgroup(int subgroupCode);
// The name of a type code (Windows-1251); empty for a code outside the table.
std::string msTypeName(std::string_view code);

const KindHandler& msKind();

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
const FormDecl& editorForm();      // 223
const FormDecl& delayForm();       // 243 CMsTime
const FormDecl& kscForm();         // 245 CParamMsKSC
const FormDecl& unchForm();        // 248 CParamMsUNCH
const FormDecl& stabilizerForm();  // 253 CParamMsStabiliz
}  // namespace ms

}  // namespace quillon
