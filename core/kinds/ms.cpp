// Microcircuits: the record, the types (each a subgroup), and the editor CCms with the parameter dialogs of
// three types and the delay dialog of the corrector.
#include "core/kinds/ms.h"

#include <tuple>

#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/kinds/pin_panel.h"
#include "core/ui/code_table.h"
#include "core/ui/dialog_model.h"
#include "core/ui/ui.h"

namespace quillon::kinds {
namespace {

using namespace form;
using layout::integer;
using layout::text;
using layout::texts;

// These three codes are shared by the layout, the subforms and the subgroup list. Taking them from
// one constant keeps a type's record block, dialog and list entry in step.
constexpr const char* kKsc = "MS_KSC";
constexpr const char* kUnch = "MS_UNCH";
constexpr const char* kStabiliz = "MS_STABILIZ";

// The symbols the memory slots keep beside the purposes they show.
enum : int { kSlot1Symbol = -2, kSlot2Symbol = -3 };

// The two integers belong to the check boxes of makeKscForm and the eight texts to its edits. They
// are joined by name, so a rename has to be made in both functions.
Layout kscBlock() {
  Layout l = {integer("lumaDelay"), integer("transientImprovement")};
  for (auto& n : texts({"lumaInput", "lumaOutput", "transferGain", "lumaBandwidth", "colourDiffInput",
                        "colourDiffOutput", "colourDiffTransient", "apertureCorrection"}))
    l.push_back(std::move(n));
  return l;
}

Layout unchBlock() {
  Layout l = {integer("noiseReduction"), integer("thermalProtection"), integer("shortCircuitProtection"),
              integer("externalGainControl")};
  for (auto& n : texts({"speakerImpedance", "outputPower", "harmonicDistortion", "voltageGain", "frequencyRange",
                        "outputNoise", "channelSeparation"}))
    l.push_back(std::move(n));
  return l;
}

// currentUnit is kept last, though the dialog shows it beside outputCurrentMax. regulatorKind and
// voltageKind hold codes from the two tables below.
Layout stabilizerBlock() {
  return texts({"inputVoltageMin", "inputVoltageMax", "outputVoltageMin", "outputVoltageMax", "outputCurrentMax",
                "dropoutVoltage", "ambientTemperature", "regulatorKind", "voltageKind", "currentUnit"});
}

// The arrays mirror the four rows of makeDelayForm. jumpers has 12 items because each row has
// three boxes, stored column by column: 0 to 3 for a, 4 to 7 for b, 8 to 11 for c.
Layout delayBlock() {
  return {text("delayPicture"),
          layout::array("jumpers", 12, integer(nullptr)),
          layout::array("pinVoltageFrom", 4, text(nullptr)),
          layout::array("pinVoltageTo", 4, text(nullptr)),
          layout::array("delayTime", 4, text(nullptr)),
          text("s1DelayIncrement")};
}

// msType and hasParams come early because the conditional parts at the end test them. Moving
// either one behind those parts would put the test before its value.
Layout msLayout() {
  Layout l = texts({"typeName", "analog", "standard", "msType", "caseName", "diagramPicture", "casePicture"});
  l.push_back(integer("hasParams"));
  l.push_back(layout::countOf("functions"));
  l.push_back(layout::countOf("pins"));
  l.push_back(layout::listApart("functions", {text(nullptr)}));
  l.push_back(layout::listApart("pins", {text("symbol"), text("purpose"), integer("inverted")}));
  // Two conditions are nested: hasParams must be set, and msType then selects the block. A
  // stabilizer with hasParams at 0 has no stabilizer block, and a type outside the three codes has
  // no block to select, which is why prepare puts the flag back to 0 for such types.
  l.push_back(layout::whenSet(
      "hasParams",
      {layout::choose("msType", {{{kKsc}, kscBlock()}, {{kUnch}, unchBlock()}, {{kStabiliz}, stabilizerBlock()}})}));
  // The delay data depends on the type alone. An "MS_KSC" record has it even when hasParams is 0,
  // and it follows the parameter block when there is one.
  l.push_back(layout::whenCode("msType", {kKsc}, delayBlock()));
  return l;
}

// The stabilizer's two coded fields: the parameter dialog shows the texts, the record keeps the codes.
const CodeTable kRegulatorKind = {{"LIN", "Линейные"}, {"REG", "Регулируемые"}, {"IMP", "Импульсные"}};
const CodeTable kVoltageKind = {
    {"NOT", "Нет"}, {"POL", "Положительного напряжения"}, {"OTR", "Отрицательного напряжения"}, {"NAP", "Напряжения"}};
enum : int { kRegulatorCombo = 1093, kVoltageCombo = 1094 };

// The header has seven labels to fill the first row of grid(7). Each later row must also add
// exactly seven cells, here one number, three check boxes and three edits, or everything after it
// shifts sideways.
FormDecl makeDelayForm() {
  std::vector<ControlDecl> c = {edit(1282, "Рисунок", "delayPicture"), picture(1281, 1282), grid(7),
                                label(""),  label("Перемычки a"), label("b"), label("c"),
                                label("Напряжение на выводе от"), label("до"), label("Время задержки")};
  static const char* const kRows[] = {"1", "2", "3", "4"};
  for (int r = 0; r < 4; ++r) {
    const std::string n = kRows[r];
    c.push_back(label(kRows[r]));
    for (int col = 0; col < 3; ++col) {
      // The same offset, col * 4 + r, gives both the control number and the array index. For
      // column b in the third row, col is 1 and r is 2, so the offset is 6: control 1289, jumpers
      // item 6, label "Перемычка b3". The boxes take 1283 to 1294, just below the first voltage
      // edit at 1295.
      ControlDecl box = check(1283 + col * 4 + r, "");
      // The std::string comes first so that + appends. Adding the char from "abc"[col] to a bare
      // literal would move a pointer instead.
      box.label = std::string("Перемычка ") + "abc"[col] + n;
      c.push_back(item(std::move(box), "jumpers", col * 4 + r));
    }
    // The edits get no field name of their own, as item() below binds each one to an array
    // element. In the last row, r = 3, the numbers are 1298, 1302 and 1229, all bound to index 3
    // of their arrays.
    ControlDecl from = edit(1295 + r, "", nullptr), to = edit(1299 + r, "", nullptr), time = edit(1226 + r, "", nullptr);
    // The visible caption is empty because the grid's header and row number already say what the
    // cell is; the label spells out the same in words, with the row.
    from.label = "Напряжение на выводе от, строка " + n;
    to.label = "Напряжение на выводе до, строка " + n;
    time.label = "Время задержки, строка " + n;
    c.push_back(item(std::move(from), "pinVoltageFrom", r));
    c.push_back(item(std::move(to), "pinVoltageTo", r));
    c.push_back(item(std::move(time), "delayTime", r));
  }
  c.push_back(end());
  // Added after end(), so it stands below the grid: it is one value for the whole circuit, not one
  // for each row.
  c.push_back(edit(1303, "При замыкании S1 время задержки увеличивается на, нс", "s1DelayIncrement"));
  return {243, "Время задержки", std::move(c)};
}

FormDecl makeKscForm() {
  return {245,
          "Установка параметров",
          {check(1308, "Задержка ярк. сигнала", "lumaDelay"),
           check(1309, "Улучшение цвет. переходов", "transientImprovement"),
           edit(1310, "Вход сигнала яркости, В", "lumaInput"),
           edit(1311, "Выходной сигнал яркости, В", "lumaOutput"),
           edit(1312, "Коэффициент передачи, дБ", "transferGain"),
           edit(1313, "Полоса частот вых. сигн. ярк., МГц", "lumaBandwidth"),
           edit(1314, "Вход цветоразностного сигнала, В", "colourDiffInput"),
           edit(1315, "Выход цветоразностного сигнала, В", "colourDiffOutput"),
           edit(1316, "Время переходного процесса цветоразностного сигнала, нс", "colourDiffTransient"),
           edit(1317, "Апертурная коррекция: внешний каскад (через каскад задержки), нс", "apertureCorrection")}};
}

FormDecl makeUnchForm() {
  return {248,
          "Установка параметров",
          {check(1337, "Включение/Выключение режима БШН", "noiseReduction"),
           check(1334, "Термозащита", "thermalProtection"),
           check(1335, "Защита от коротких замыканий", "shortCircuitProtection"),
           check(1336, "Регулируемый извне коэффициент усиления", "externalGainControl"),
           edit(1338, "Импеданс громкоговорителя, Ом", "speakerImpedance"),
           edit(1339, "Выходная мощность, Вт", "outputPower"),
           edit(1340, "Полный коэффициент гармоник, %", "harmonicDistortion"),
           edit(1341, "Коэффициент усиления по напряжению, дБ", "voltageGain"),
           edit(1342, "Частотный диапазон, кГц", "frequencyRange"),
           edit(1343, "Напряжение выходных шумов, мкВ", "outputNoise"),
           edit(1344, "Переходные затухания между каналами, дБ", "channelSeparation")}};
}

// The unit combo shares a line with the current it qualifies. It offers plain texts without a code
// table, unlike the two combos below, whose texts stand for codes such as "LIN" for "Линейные".
FormDecl makeStabilizerForm() {
  return {253,
          "Установка параметров",
          {edit(1085, "Входное минимальное напряжение, В", "inputVoltageMin"),
           edit(1133, "Входное максимальное напряжение, В", "inputVoltageMax"),
           edit(1131, "Выходное минимальное напряжение, В", "outputVoltageMin"),
           edit(1134, "Выходное максимальное напряжение, В", "outputVoltageMax"),
           line(),
           edit(1135, "Максимальный выходной ток", "outputCurrentMax"),
           textCombo(1138, "Единица тока", "currentUnit", {"А", "мА"}, "А"),
           end(),
           edit(1136, "Падение напряжения вход-выход, В", "dropoutVoltage"),
           edit(1355, "Температура окружающей среды, *C", "ambientTemperature"),
           codeOnConfirm(combo(kRegulatorCombo, "Тип", "regulatorKind", kRegulatorKind, "Линейные")),
           label("СТАБИЛИЗАТОРЫ"),
           codeOnConfirm(combo(kVoltageCombo, "Напряжение", "voltageKind", kVoltageKind, "Нет"))}};
}

// Declares the editor that all types share; what differs by type is in the subforms at the end.
// The controls only have numbers here, and prepare gives the check box and memory buttons their
// behaviour.
KindForm makeEditorForm() {
  std::vector<ControlDecl> c = {
      edit(ms::kType, "Тип", "typeName"),
      edit(ms::kAnalog, "Аналог", "analog"),
      combo(ms::kStandard, "Стандарт", "standard", standardTable(), "Отечественные"),
      button(ms::kDelay, "Время задержки"),
      edit(ms::kCase, "Корпус", "caseName"),
      picture(ms::kCasePicker, ms::kCase),
      group("Установка параметров"),
      check(ms::kHasParams, "Параметры", "hasParams"),
      button(ms::kSetParams, "Установить"),
      end(),
      edit(ms::kDiagram, "Функциональная схема", "diagramPicture"),
      picture(ms::kDiagramPicker, ms::kDiagram),
      edit(ms::kCasePicture, "Внешний вид корпуса", "casePicture"),
      picture(ms::kCasePicturePicker, ms::kCasePicture),
  };
  for (auto& p : pins::functionPanel()) c.push_back(std::move(p));
  c.push_back(rightColumn());
  for (auto& p : pins::pinPanel()) c.push_back(std::move(p));
  c.push_back(group("Выводы"));
  c.push_back(grid(8));
  // Takes every button that pins::pinButtons() lists, so a button added there also appears in this
  // editor.
  for (const auto& b : pins::pinButtons()) c.push_back(pins::pinButtonControl(b.id));
  c.push_back(end());
  c.push_back(end());
  // Builds the same group twice from a row of title and control numbers. The destructuring order
  // is title, to, from, slot; swapping to and from in a row would exchange the two buttons.
  for (const auto& [title, to, from, slot] :
       {std::tuple{"Память 1", ms::kToMemory1, ms::kFromMemory1, ms::kMemory1},
        std::tuple{"Память 2", ms::kToMemory2, ms::kFromMemory2, ms::kMemory2}}) {
    c.push_back(group(title));
    c.push_back(button(to, "В память"));
    c.push_back(button(from, "Из памяти"));
    // The slot has no field name, so it is not part of the record. It is read-only because its
    // text must stay paired with the symbol stored along with it.
    c.push_back(readOnly(edit(slot, title, nullptr)));
    c.push_back(end());
  }
  KindForm f{.form = {223, "Микросхемы", std::move(c)}, .captionFromFamily = true};
  // The parameters of three types, and the delay data of the colour transient corrector.
  f.subforms = {{.form = makeKscForm(), .opener = ms::kSetParams, .codes = {kKsc}},
                {.form = makeUnchForm(), .opener = ms::kSetParams, .codes = {kUnch}},
                {.form = makeStabilizerForm(), .opener = ms::kSetParams, .codes = {kStabiliz}},
                {.form = makeDelayForm(), .opener = ms::kDelay, .codes = {kKsc}}};
  return f;
}

// Makes a line such as the type name, " - " and "УНЧ". With an unknown msType the lookup gives a
// null pointer and the line ends after the dash.
std::string listLine(const KindHandler& k, const Element& e) {
  const SubgroupSpec* type = k.subgroupOfFamily(k.field(e, "msType"));
  // The subgroup text is UTF-8 in this source, so it is converted to code page 1251 before being
  // joined to the name. Leaving out the conversion would mix two encodings in one string.
  return std::string(k.typeName(e)) + " - " + (type ? utf8ToCp1251Lossy(type->text) : std::string());
}

// The editor's own buttons: the parameters check box that only some types take, and the memory slots.
void prepare(Ui& ui, DialogModel& m, const KindForm&) {
  // Sets the button from the value the element already has. The action below runs only on a change
  // of the check box, so without this line the button would not reflect the flag when the dialog
  // opens.
  m.setEnabled(ms::kSetParams, m.integer(ms::kHasParams) != 0);
  // The types with parameters are those whose dialog "Установить" opens.
  m.setAction(ms::kHasParams, [&ui, typeHasParams = m.hasAction(ms::kSetParams)](DialogModel& d) {
    // typeHasParams was worked out once, when prepare created this action. The sub-dialog actions
    // must therefore be in the model before prepare runs, or every type would be treated as having
    // no parameters.
    if (typeHasParams) {
      d.setEnabled(ms::kSetParams, d.integer(ms::kHasParams) != 0);
      return;
    }
    ui.message("Внимание",
               "Для данного типа микросхем ввод параметров не возможен!!!\r"
               "В текущий момент произведена реализация для следующих типов:\r"
               "- Корректор цветовых переходов;\r- Стабилизаторы;\r- УНЧ;\r",
               Ui::Icon::Warning, Ui::Buttons::Ok);
    // Takes back the user's tick after the message. Leaving it would keep hasParams set for a type
    // that has no parameter block in msLayout.
    d.setInteger(ms::kHasParams, 0);
    d.setEnabled(ms::kSetParams, false);
  });
  // Attaches the panels' behaviour. The memory actions below work on the panel's current purpose
  // and symbol, not directly on the list of pins.
  pins::installPanels(ui, m);
  for (const auto& [to, from, slot, symbol] : {std::tuple{ms::kToMemory1, ms::kFromMemory1, ms::kMemory1, kSlot1Symbol},
                                               std::tuple{ms::kToMemory2, ms::kFromMemory2, ms::kMemory2, kSlot2Symbol}}) {
    // Copies both halves of the current pin, purpose and symbol, and replaces what the slot held.
    // The numbers are captured by value because the loop's tuples are gone by the time a button is
    // pressed.
    m.setAction(to, [slot = slot, symbol = symbol](DialogModel& d) {
      d.setText(slot, d.text(pins::kPurpose));
      d.setText(symbol, d.text(pins::kSymbol));
    });
    // The reverse copy overwrites both panel fields without asking and leaves the slot as it was,
    // so one stored pin can be reused many times.
    m.setAction(from, [slot = slot, symbol = symbol](DialogModel& d) {
      d.setText(pins::kPurpose, d.text(slot));
      d.setText(pins::kSymbol, d.text(symbol));
    });
  }
}

}  // namespace

// The third value of each subgroup is the code kept in msType, through which listLine finds the
// text. A new type without parameters needs only a row here. One with parameters also needs a
// block in msLayout, a subform in makeEditorForm with its code, and a mention in the message that
// prepare shows. The rows are not sorted by their number: 32 follows 14.
KindSpec msSpec() {
  return {
      .signature = "SPECIFIC_DAN_MS",
      .listText = "Микросхемы",
      .currentTag = "TSR22",
      .previousTag = "TSR21",
      .messageEndsLine = false,
      // Each subgroup is a type: its text titles the editor and ends the element's list line.
      .subgroups = {{"Видеодемодулятор", 12, "MS_VD"},
                    {"Декодер цветности PAL", 13, "MS_DC_PAL"},
                    {"Декодер цветности SECAM", 14, "MS_DC_SECAM"},
                    {"Цифровой декодер цветности SECAM", 32, "MS_DIGITAL_DC_SECAM"},
                    {"Декодер цветности NTSC", 22, "MS_DC_NTSC"},
                    {"Декодер цветности PAL/NTSC", 23, "MS_DC_PAL_NTSC"},
                    {"Цифровой декодер цветности MUSE-NTSC", 33, "MS_DIGITAL_DC_MUSE_NTSC"},
                    {"Корректор сигнала яркости", 15, "MS_KSY"},
                    {"Корректор цветовых переходов", 16, kKsc},
                    {"Синхропроцессор", 17, "MS_S_CPU"},
                    {"Выходной каскад кадровой развертки", 18, "MS_OUT_K"},
                    {"Приемник ИК сигналов системы ДУ", 19, "MS_IN_IK"},
                    {"Передатчик команд ИК системы ДУ", 24, "MS_OUT_IK"},
                    {"Схема управления импульсным ИП с мощным транзистором", 20, "MS_SU_IIP_MT"},
                    {"Цифровая линия задержки на одну строку", 21, "MS_DIG_LINE_DEL_FROM_1_STR"},
                    {"УНЧ", 25, kUnch},
                    {"Стереодекодер звуковых сигналов", 28, "MS_SDZS"},
                    {"Переключатель видеосигналов", 29, "MS_PVS"},
                    {"Переключатель аудиосигналов", 30, "MS_PAS"},
                    {"Переключатель аудио и видеосигналов", 31, "MS_PAVS"},
                    {"Переключатель RGB сигналов", 34, "MS_PRGB"},
                    {"Переключатель диапазонов селектора каналов", 35, "MS_PDSK"},
                    {"Идентификатор видеосигнала", 36, "MS_IVS"},
                    {"ЦАП", 37, "MS_DAC"},
                    {"АЦП", 38, "MS_ADC"},
                    {"Программируемый счетчик", 39, "MS_PRG_SCHET"},
                    {"Стабилизаторы", 40, kStabiliz},
                    {"Преобразователь форматов", 41, "MS_PREOB_FORMAT"},
                    {"Цифровой комбинированный фильтр", 42, "MS_CIF_COMB_FILT"}},
      .layout = msLayout(),
      .forms = {makeEditorForm()},
      .familyField = "msType",
      .listLine = listLine,
      .prepare = prepare,
  };
}

}  // namespace quillon::kinds
