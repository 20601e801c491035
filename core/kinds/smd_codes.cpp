// SMD codes: a marking code, its part, and the parameter group the element type carries.
#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/ui/code_table.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::text;

// Apart from "NOT" and "var", each code also stands in one of the three lists below, which decide
// its parameter group and its list line. The codes are compared exactly, so a new row has to be
// spelled the same way in its list.
const CodeTable kType = {{"NOT", "Не задано"},
                         {"zener", "Стабилитрон"},
                         {"zener_dual_ca", "Два стабилитрона с общим анодом"},
                         {"npn_dtr", "Биполярный цифровой транзистор NPN"},
                         {"pnp_dtr", "Биполярный цифровой транзистор PNP"},
                         {"d_pnp_dtr", "Два биполярных цифровых транзистора PNP"},
                         {"d_npn_pnp", "Биполярные цифровые транзисторы NPN и PNP"},
                         {"var", "Варикап"},
                         {"diode_s", "Диод Шоттки"},
                         {"d_diode_s", "Два диода Шоттки"},
                         {"d_diode_s_cc", "Два диода Шоттки с общим катодом"},
                         {"d_diode_s_ca", "Два диода Шоттки с общим анодом"}};
// The first text of a row is the code and the second the name shown in the maker combo. Codes
// differ in their use of capitals, so they have to be written exactly as here.
const CodeTable kMaker = {{"NOT", "Не задано"},
                          {"Agi", "Agilent (was HP)"},
                          {"Fch", "Fairchild"},
                          {"HP", "Hewlett-Packard (Now Agilent)"},
                          {"Inf", "Infineon (was Siemens)"},
                          {"ITT", "ITT Semiconductors"},
                          {"MC", "Mini-Circuits"},
                          {"Mot", "Motorola (now ON Semiconductors)"},
                          {"Nat", "National Semiconductor"},
                          {"Nec", "NEC"},
                          {"NJRC", "New Japan Radio Co"},
                          {"ON", "ON Semiconductors (was Motorola)"},
                          {"Phi", "Philips"},
                          {"Roh", "Rohm"},
                          {"SGS", "SGS-Thompson"},
                          {"Sie", "Siemens (now Infineon)"},
                          {"Sil", "Siliconix (Vishay-Silliconix)"},
                          {"Tem", "Temic Semiconductors"},
                          {"Tfk", "Telefunken (Vishay-Telefunken)"},
                          {"Tok", "Toko Inc."},
                          {"Zet", "Zetex"}};

// These lists are used twice: smdLayout() picks the parameter group by them and listLine() the
// form of the line. A type that is in none of them and is not "var" or "NOT" has no parameters,
// and its line ends after the second " - ".
const std::vector<std::string> kZener = {"zener", "zener_dual_ca"};
const std::vector<std::string> kDigital = {"npn_dtr", "pnp_dtr", "d_pnp_dtr", "d_npn_pnp"};
const std::vector<std::string> kSchottky = {"diode_s", "d_diode_s", "d_diode_s_cc", "d_diode_s_ca"};

// Only the group of the element's type is read, written and kept: what the dialog shows on Edit is
// what the file holds.
Layout smdLayout() {
  // elementType stands before the choose that depends on it. A "zener" record has three fields in
  // its group, "npn_dtr" four, "var" one and "diode_s" three; "NOT" matches no group, so such a
  // record ends with elementType.
  return {text("code"), text("partName"), text("maker"), text("pinoutPicture"), text("caseName"), text("elementType"),
          layout::choose("elementType",
                         {{kZener, {text("zenerVoltage"), text("zenerPower"), text("zenerTolerance")}},
                          {kDigital, {text("dtrUceMax"), text("dtrIcMax"), text("dtrR1"), text("dtrR2")}},
                          {{"var"}, {text("varCapacitance")}},
                          {kSchottky,
                           {text("schottkyReverseVoltage"), text("schottkyForwardCurrent"),
                            text("schottkyMaxFrequency")}}})};
}

// Assembled in three steps: the common edits, the package buttons, then the type combo with the
// four parameter groups. The form declares all the groups whatever the type, while the layout
// decides which of them belongs to the record.
FormDecl smdForm() {
  std::vector<ControlDecl> c = {
      edit(1374, "Код", "code"),
      edit(1375, "Наименование", "partName"),
      combo(1093, "Фирма производитель", "maker", kMaker, "Не задано"),
      edit(1147, "Назначение выводов", "pinoutPicture"),
      picture(1376, 1147),
      edit(1137, "Корпус", "caseName"),
      picture(1269, 1137),
  };
  // Captions for the case edit: each button passes 1137, the number of the caseName edit above.
  // The numbers are not continuous (1464 is followed by 1469), so they are listed and not
  // computed.
  const std::pair<int, const char*> packages[] = {
      {1456, "SOT-23"}, {1457, "SOD-323"}, {1458, "SOD-110"}, {1459, "SOT-346"}, {1460, "SOT-89"}, {1461, "SOT-363"},
      {1462, "SOT-416"}, {1463, "SC-59"},  {1464, "SC-70"},   {1469, "SOT-323"}, {1470, "SOT-457"}, {1471, "SC-75"}};
  for (size_t i = 0; i < std::size(packages); ++i) {
    // Breaks the twelve buttons into two rows of six; the second begins with "SOT-416". Adding
    // packages means choosing a new index here.
    if (i == 6) c.push_back(nextRow());
    c.push_back(captionInto(packages[i].first, packages[i].second, 1137));
  }
  // The groups stand in pairs, each pair within one line(). Where two end() follow each other, the
  // first closes the group and the second the line, so dropping one would shift the nesting of
  // everything after it.
  const ControlDecl groups[] = {
      combo(1009, "Тип элемента", "elementType", kType, "Не задано"),
      line(),
      group("Стабилитрон"),
      edit(1377, "Номинальное напряжение стабилизации, В:", "zenerVoltage"),
      edit(1378, "Максимально допустимая рассеиваемая мощность, Вт:", "zenerPower"),
      edit(1379, "Разброс напряжения стабилизации, %:", "zenerTolerance"),
      end(),
      group("Биполярный цифровой транзистор"),
      edit(1066, "Uк-э, макс, В:", "dtrUceMax"),
      edit(1381, "Iк, макс, А:", "dtrIcMax"),
      edit(1237, "R1, кОм:", "dtrR1"),
      edit(1238, "R2, кОм:", "dtrR2"),
      end(),
      end(),
      line(),
      group("Варикап"),
      edit(1465, "Емкость, пФ", "varCapacitance"),
      end(),
      group("Диод Шоттки"),
      edit(1466, "Максимальное обратное напряжение, В", "schottkyReverseVoltage"),
      edit(1467, "Прямой ток, А", "schottkyForwardCurrent"),
      edit(1468, "Для частот до, ГГц", "schottkyMaxFrequency"),
      end(),
      end(),
  };
  for (const auto& g : groups) c.push_back(g);
  return {258, "SMD коды", std::move(c)};
}

// An exact comparison, so capitals matter; an empty list gives false.
bool among(const std::vector<std::string>& codes, const std::string& code) {
  for (const auto& c : codes)
    if (c == code) return true;
  return false;
}

// For the units in the list line: the source holds UTF-8, while the line is put together in
// CP1251.
std::string u(const char* utf8) { return utf8ToCp1251Lossy(utf8); }

// Joins code, part name and type, then the parameters of the type's group. A zener with code "Z1",
// part "P1" and values 5.1, 0.3 and 5 gives "Z1 - P1 - Стабилитрон, 5.1 В, 0.3 Вт, 5 %". Empty
// fields are not skipped, so their separators and units still appear.
std::string listLine(const KindHandler& k, const Element& e) {
  const auto field = [&](const char* name) { return k.field(e, name); };
  const std::string type = field("elementType");
  std::string line = field("code") + " - " + field("partName") + " - ";
  // Looked up once for all branches, but added only in those that know the type.
  const std::string shown = shownText(kType, type);
  if (type == "NOT") {
    line += shown;
  } else if (among(kZener, type)) {
    line += shown + ", " + field("zenerVoltage") + u(" В, ") + field("zenerPower") + u(" Вт, ") +
            field("zenerTolerance") + " %";
  } else if (among(kDigital, type)) {
    // Digital transistors show the type name alone; their voltage, current and resistors are seen
    // only in the dialog.
    line += shown;
  } else if (type == "var") {
    line += shown + ", " + field("varCapacitance") + u(" пФ");
  } else if (among(kSchottky, type)) {
    // The current comes before the voltage, though the record holds the voltage first.
    line += shown + ", " + field("schottkyForwardCurrent") + u(" А, ") + field("schottkyReverseVoltage") + u(" В, ") +
            field("schottkyMaxFrequency") + u(" ГГц");
  }
  return line;
}

}  // namespace

// There are no subgroups, although the layout has groups: the choice follows elementType, which
// the user sets in the dialog, so one form serves all types.
KindSpec smdCodesSpec() {
  return {
      .signature = "SPECIFIC_DAN_SMD_CODES",
      .listText = "SMD коды",
      .currentTag = "TSR15",
      .previousTag = "TSR14",
      .layout = smdLayout(),
      .forms = {{.form = smdForm(), .duplicateTest = false}},  // equal codes are normal: no duplicate test
      .listLine = listLine,
  };
}

}  // namespace quillon::kinds
