// Microcircuits: the record, the types, and the editor CCms with its parameter and delay dialogs.
#include "microcircuits/ms_kind.h"

#include "archive/codec.h"
#include "microcircuits/pin_dialogs.h"
#include "ui/ui.h"

namespace quillon {
namespace {

using namespace form;
using layout::integer;
using layout::text;

// These three codes must stay equal to the ones in msTypes(). They select the record block in
// msLayout and the dialog in paramFormOf, so a spelling that differs in one place would cut a type
// off from its parameters.
constexpr const char* kKsc = "MS_KSC";
constexpr const char* kUnch = "MS_UNCH";
constexpr const char* kStabiliz = "MS_STABILIZ";

// Values the editor keeps that no control shows.
enum : int { kParamType = -1, kSlot1Symbol = -2, kSlot2Symbol = -3 };

Layout texts(std::initializer_list<const char*> names) {
  Layout l;
  for (const char* n : names) l.push_back(text(n));
  return l;
}

// Integers come first because they back the two check boxes of makeKscForm; the texts follow.
// Field names are what ties a block to its dialog, so a rename has to be made in both functions.
Layout kscBlock() {
  Layout l = {integer("lumaDelay"), integer("transientImprovement")};
  for (auto& n : texts({"lumaInput", "lumaOutput", "transferGain", "lumaBandwidth", "colourDiffInput",
                        "colourDiffOutput", "colourDiffTransient", "apertureCorrection"}))
    l.push_back(std::move(n));
  return l;
}

// The four integers back the check boxes of makeUnchForm, and the seven texts back its edit
// fields.
Layout unchBlock() {
  Layout l = {integer("noiseReduction"), integer("thermalProtection"), integer("shortCircuitProtection"),
              integer("externalGainControl")};
  for (auto& n : texts({"speakerImpedance", "outputPower", "harmonicDistortion", "voltageGain", "frequencyRange",
                        "outputNoise", "channelSeparation"}))
    l.push_back(std::move(n));
  return l;
}

// All ten fields are text. regulatorKind and voltageKind hold short codes such as "LIN", while
// currentUnit goes through no code table.
Layout stabilizerBlock() {
  return texts({"inputVoltageMin", "inputVoltageMax", "outputVoltageMin", "outputVoltageMax", "outputCurrentMax",
                "dropoutVoltage", "ambientTemperature", "regulatorKind", "voltageKind", "currentUnit"});
}

// The twelve jumpers are three columns of four rows stored column after column, so column b, row 3
// is element 1 * 4 + 2 = 6. makeDelayForm computes the same index, and the other three arrays have
// one element per row.
Layout delayBlock() {
  return {text("delayPicture"),
          layout::array("jumpers", 12, integer(nullptr)),
          layout::array("pinVoltageFrom", 4, text(nullptr)),
          layout::array("pinVoltageTo", 4, text(nullptr)),
          layout::array("delayTime", 4, text(nullptr)),
          text("s1DelayIncrement")};
}

// The order here is the order of the record. Both counts stand before both list bodies, which is
// why the lists are declared apart from their counts, and msType and hasParams come ahead of the
// blocks that depend on them.
Layout msLayout() {
  Layout l = texts({"typeName", "analog", "standard", "msType", "caseName", "diagramPicture", "casePicture"});
  l.push_back(integer("hasParams"));
  l.push_back(layout::countOf("functions"));
  l.push_back(layout::countOf("pins"));
  l.push_back(layout::listApart("functions", {text(nullptr)}));
  l.push_back(layout::listApart("pins", {text("symbol"), text("purpose"), integer("inverted")}));
  // The parameter block depends on hasParams and then on the type, whereas the delay block below
  // depends on the type alone. An MS_KSC record with hasParams at 0 therefore has delay data but
  // no kscBlock.
  l.push_back(layout::whenSet(
      "hasParams",
      {layout::choose("msType", {{{kKsc}, kscBlock()}, {{kUnch}, unchBlock()}, {{kStabiliz}, stabilizerBlock()}})}));
  l.push_back(layout::whenCode("msType", {kKsc}, delayBlock()));
  return l;
}

// The stabilizer's two coded fields: the parameter dialog shows the texts, the record keeps the codes.
const CodeTable kRegulatorKind = {{"LIN", "Линейные"}, {"REG", "Регулируемые"}, {"IMP", "Импульсные"}};
const CodeTable kVoltageKind = {
    {"NOT", "Нет"}, {"POL", "Положительного напряжения"}, {"OTR", "Отрицательного напряжения"}, {"NAP", "Напряжения"}};
enum : int { kRegulatorCombo = 1093, kVoltageCombo = 1094 };

// A code in the table becomes its text, anything else passes unchanged; and back.
std::string toShown(const CodeTable& t, const std::string& v) {
  // An empty result from shownText is taken to mean that the code is not in the table. "LIN"
  // becomes "Линейные", while a value that is already the shown text comes back as it is.
  const std::string shown = shownText(t, v);
  return shown.empty() ? v : shown;
}
std::string toCode(const CodeTable& t, const std::string& v) { return codeOf(t, v).value_or(v); }

// Controls are laid out in list order, and each group, line or grid lasts until its end(). The
// numeric pair given to picture() is the button and the edit field it fills, which openEditor
// later reads as the control's target.
FormDecl makeEditorForm() {
  std::vector<ControlDecl> c = {
      edit(ms::kType, "Тип", "typeName"),
      edit(ms::kAnalog, "Аналог", "analog"),
      only(tableItems(standardTable()), combo(ms::kStandard, "Стандарт", "standard", standardTable())),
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
  for (auto& p : pins::pinPanel()) c.push_back(std::move(p));
  c.push_back(group("Выводы"));
  c.push_back(grid(8));
  for (const auto& b : pins::pinButtons()) c.push_back(pins::pinButtonControl(b.id));
  // Two end() calls are needed: the first closes the eight-column grid of pin buttons, the second
  // the group around it.
  c.push_back(end());
  c.push_back(end());
  for (const auto& [title, to, from, slot] :
       {std::tuple{"Память 1", ms::kToMemory1, ms::kFromMemory1, ms::kMemory1},
        std::tuple{"Память 2", ms::kToMemory2, ms::kFromMemory2, ms::kMemory2}}) {
    // The slot is created with a null field name, so it belongs to no field of the record;
    // openEditor gives the two buttons their actions.
    c.push_back(group(title));
    c.push_back(button(to, "В память"));
    c.push_back(button(from, "Из памяти"));
    c.push_back(readOnly(edit(slot, title, nullptr)));
    c.push_back(end());
  }
  return {223, "Микросхемы", std::move(c)};
}

// The grid has seven columns: the row number, jumpers a to c, the two voltages and the time. The
// seven labels form its heading, and each pass of the loop below must add exactly seven controls
// or the later rows would shift.
FormDecl makeDelayForm() {
  std::vector<ControlDecl> c = {edit(1282, "Рисунок", "delayPicture"), picture(1281, 1282), grid(7),
                                label(""),  label("Перемычки a"), label("b"), label("c"),
                                label("Напряжение на выводе от"), label("до"), label("Время задержки")};
  static const char* const kRows[] = {"1", "2", "3", "4"};
  for (int r = 0; r < 4; ++r) {
    const std::string n = kRows[r];
    c.push_back(label(kRows[r]));
    for (int col = 0; col < 3; ++col) {
      // Control numbers and array elements run in step, column by column. For col = 2 and r = 1
      // the box is 1283 + 8 + 1 = 1292, bound to jumpers element 9 and labelled "Перемычка c2".
      ControlDecl box = check(1283 + col * 4 + r, "");
      // The leading std::string makes each + a concatenation; "abc"[col] is a single char, and
      // adding it to a bare literal would move a pointer instead.
      box.label = std::string("Перемычка ") + "abc"[col] + n;
      c.push_back(item(std::move(box), "jumpers", col * 4 + r));
    }
    // Three separate runs of control numbers, one number per row: 1295 to 1298, 1299 to 1302 and
    // 1226 to 1229. The field name is null at first because item() binds each box to one element
    // of its array.
    ControlDecl from = edit(1295 + r, "", nullptr), to = edit(1299 + r, "", nullptr), time = edit(1226 + r, "", nullptr);
    from.label = "Напряжение на выводе от, строка " + n;
    to.label = "Напряжение на выводе до, строка " + n;
    time.label = "Время задержки, строка " + n;
    c.push_back(item(std::move(from), "pinVoltageFrom", r));
    c.push_back(item(std::move(to), "pinVoltageTo", r));
    c.push_back(item(std::move(time), "delayTime", r));
  }
  c.push_back(end());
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

// Control numbers need to be unique only within one dialog: 1085 is the minimum input voltage here
// and the case field in dialog 223. The two never meet, since this dialog has its own child model.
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
           textCombo(kRegulatorCombo, "Тип", "regulatorKind", tableItems(kRegulatorKind), "Линейные"),
           label("СТАБИЛИЗАТОРЫ"),
           textCombo(kVoltageCombo, "Напряжение", "voltageKind", tableItems(kVoltageKind), "Нет")}};
}

// Each of these four functions builds its form on the first call and then returns the same object.
// Callers keep its address, and the kSetParams action compares addresses to recognise the
// stabilizer, so returning a copy would break that test.
const KindForm& delayKindForm() {
  static const KindForm f{makeDelayForm()};
  return f;
}
const KindForm& kscKindForm() {
  static const KindForm f{makeKscForm()};
  return f;
}
const KindForm& unchKindForm() {
  static const KindForm f{makeUnchForm()};
  return f;
}
const KindForm& stabilizerKindForm() {
  static const KindForm f{makeStabilizerForm()};
  return f;
}

// The parameter dialog of a type, or nullptr for a type without one.
const KindForm* paramFormOf(std::string_view type) {
  // The comparison is by content, as type is a string_view. An empty type matches none of the
  // codes and yields nullptr, which openEditor relies on.
  if (type == kKsc) return &kscKindForm();
  if (type == kUnch) return &unchKindForm();
  if (type == kStabiliz) return &stabilizerKindForm();
  return nullptr;
}

// The blocks an element of `type` carries: its parameters, and the delay data of a corrector.
std::vector<const KindForm*> blockFormsOf(std::string_view type) {
  // MS_KSC gives two forms, its parameters and then the delay form, MS_UNCH and MS_STABILIZ give
  // one, and a type such as MS_DAC gives none.
  std::vector<const KindForm*> out;
  if (const KindForm* p = paramFormOf(type)) out.push_back(p);
  if (type == kKsc) out.push_back(&delayKindForm());
  return out;
}

// The pointer leads into the static table of msTypes(), so it stays valid for the rest of the
// program. An unknown code gives nullptr, which callers must test.
const MsType* typeOfCode(std::string_view code) {
  for (const auto& t : msTypes())
    if (code == t.code) return &t;
  return nullptr;
}

// Adds, edits and copies microcircuit elements along one path: openEditor builds a dialog model,
// the user works on that model, and result turns it back into an element. An element passed in
// stays untouched until the dialog ends with OK, so Cancel needs no undoing.
class MsKind final : public DeclaredKind {
 public:
  // The number 8 also indexes elementKinds() in msTypeOfSubgroup. The single form given last is
  // the one editor() and ms::editorForm() fetch with front().
  MsKind()
      : DeclaredKind(KindDecl{8, msLayout(), {}, "Этот файл от старой версии 2.1.\rБудет произведена автоматическая конвертация\rв новую версию 2.2.", {{makeEditorForm()}}}) {}

  // A type code outside the table leaves the part after the dash empty.
  std::string listLine(const Element& e) const override {
    return std::string(typeName(e)) + " - " + msTypeName(field(e, "msType"));
  }

  std::optional<Element> add(Ui& ui, int subgroupCode) const override {
    // The type and the title come from the subgroup's code, never from a list position.
    const MsType* t = msTypeOfSubgroup(subgroupCode);
    // A subgroup without a type ends here, before a dialog is shown.
    if (!t) return std::nullopt;
    DialogModel m = openEditor(ui, t->name, t->code, nullptr);
    if (!ui.runDialog(m)) return std::nullopt;
    // No control of the dialog holds the type, so it has to come in through the base; without it
    // the new element would have no msType to choose its blocks by.
    json::Object base;
    base.emplace_back("msType", std::string(t->code));
    return result(m, json::Value(std::move(base)), true);
  }

  bool edit(Ui& ui, Element& e) const override {
    DialogModel m = openEditorOn(ui, e);
    if (!ui.runDialog(m)) return false;
    // The old values serve as the base, so msType and whatever else the dialog does not show
    // survive the edit.
    e = result(m, values(e), false);
    return true;
  }

  std::optional<Element> copyAndAdd(Ui& ui, const Element& source) const override {
    DialogModel m = openEditorOn(ui, source);
    if (!ui.runDialog(m)) return std::nullopt;
    return result(m, values(source), true);
  }

 private:
  const KindForm& editor() const { return decl().forms.front(); }

  DialogModel openEditorOn(Ui& ui, const Element& e) const {
    // An unknown code still opens the editor, with an empty caption and no parameter blocks.
    const std::string code = field(e, "msType");
    const MsType* t = typeOfCode(code);
    return openEditor(ui, t ? t->name : "", code, &e);
  }

  // Dialog 223 prepared for an element of `type` (a new one when `from` is null).
  DialogModel openEditor(Ui& ui, const std::string& caption, const std::string& type, const Element* from) const {
    DialogModel m(editor().form);
    m.setCaption(caption);
    // paramType is the type only if it has a parameter dialog, and is empty otherwise. It is kept
    // in the model under a negative number so that the actions below can read it from the model
    // they are given.
    const std::string paramType = paramFormOf(type) ? type : std::string();
    m.setText(kParamType, paramType);
    if (from) {
      fill(m, editor(), *from);
    } else {
      m.setText(ms::kStandard, utf8ToCp1251Lossy("Отечественные"));
    }
    for (const KindForm* f : blockFormsOf(paramType)) {
      // Asking for the child creates the block's model inside the editor's model. result() later
      // stores the blocks it finds there, so only those belonging to this type are prepared.
      DialogModel& block = m.child(f->form);
      if (from) {
        fill(block, *f, *from);
      } else {
        // A new element has nothing to fill from, so controls start from their declared initial
        // text, for example "А" as the unit of current.
        for (const auto& c : f->form.controls)
          if (!c.initial.empty()) block.setText(c.id, utf8ToCp1251Lossy(c.initial));
      }
      for (const auto& c : f->form.controls)
        if (c.type == ControlDecl::Type::Picture)
          block.setAction(c.id, [&ui, target = c.target](DialogModel& d) { choosePicture(ui, d, target); });
    }
    // This must follow fill(), because it reads the check box that fill() has just set. The delay
    // button below depends on the type only and ignores that box.
    m.setEnabled(ms::kSetParams, m.integer(ms::kHasParams) != 0);
    m.setEnabled(ms::kDelay, paramType == kKsc);

    pins::installPanels(ui, m);
    for (const auto& c : editor().form.controls)
      if (c.type == ControlDecl::Type::Picture)
        m.setAction(c.id, [&ui, target = c.target](DialogModel& d) { choosePicture(ui, d, target); });
    // The handlers work on the model passed to them and do not capture m, a local that is returned
    // by value. A captured reference to it could outlive the object. ui is captured by reference
    // and so must outlive the model.
    m.setAction(ms::kHasParams, [&ui](DialogModel& d) {
      if (paramFormOf(d.text(kParamType))) {
        d.setEnabled(ms::kSetParams, d.integer(ms::kHasParams) != 0);
        return;
      }
      // Reached for a type without a parameter dialog: the user is told why, then the tick is
      // taken back and the button stays disabled, so hasParams cannot remain set for such a type.
      ui.message("Внимание",
                 "Для данного типа микросхем ввод параметров не возможен!!!\r"
                 "В текущий момент произведена реализация для следующих типов:\r"
                 "- Корректор цветовых переходов;\r- Стабилизаторы;\r- УНЧ;\r",
                 Ui::Icon::Warning, Ui::Buttons::Ok);
      d.setInteger(ms::kHasParams, 0);
      d.setEnabled(ms::kSetParams, false);
    });
    m.setAction(ms::kSetParams, [&ui](DialogModel& d) {
      // The enabled state is tested here too, so that calling the action on a disabled button
      // changes nothing.
      const KindForm* f = d.enabled(ms::kSetParams) ? paramFormOf(d.text(kParamType)) : nullptr;
      if (!f) return;
      // The dialog runs on a copy of the child model. If it is cancelled, the copy is dropped and
      // the earlier values remain in the editor.
      DialogModel block = d.child(f->form);
      const bool stabilizer = f == &stabilizerKindForm();
      if (stabilizer) {
        // The combos list texts while a stored element has codes, so "REG" must become
        // "Регулируемые" before the dialog is shown. Text that is already in shown form passes
        // through.
        block.setText(kRegulatorCombo, toShown(kRegulatorKind, block.text(kRegulatorCombo)));
        block.setText(kVoltageCombo, toShown(kVoltageKind, block.text(kVoltageCombo)));
      }
      if (!ui.runDialog(block)) return;
      if (stabilizer) {
        // Turned back to codes before the copy replaces the child, because result() stores the
        // child without any conversion of its own here.
        block.setText(kRegulatorCombo, toCode(kRegulatorKind, block.text(kRegulatorCombo)));
        block.setText(kVoltageCombo, toCode(kVoltageKind, block.text(kVoltageCombo)));
      }
      d.child(f->form) = std::move(block);
    });
    m.setAction(ms::kDelay, [&ui](DialogModel& d) {
      if (!d.enabled(ms::kDelay)) return;
      // Works on a copy as the parameter dialog does, but the delay fields have no codes to
      // convert.
      DialogModel block = d.child(delayKindForm().form);
      if (ui.runDialog(block)) d.child(delayKindForm().form) = std::move(block);
    });
    // Each button copies its control numbers into the handler, since the loop variables are gone
    // by the time it is pressed.
    for (const auto& [to, from, slot, symbol] : {std::tuple{ms::kToMemory1, ms::kFromMemory1, ms::kMemory1, kSlot1Symbol},
                                                 std::tuple{ms::kToMemory2, ms::kFromMemory2, ms::kMemory2, kSlot2Symbol}}) {
      // The visible slot shows only the purpose; the symbol travels with it under a negative
      // number that no control has. Both must be copied each way, or a recalled purpose would be
      // paired with another pin's symbol.
      m.setAction(to, [slot = slot, symbol = symbol](DialogModel& d) {
        d.setText(slot, d.text(pins::kPurpose));
        d.setText(symbol, d.text(pins::kSymbol));
      });
      m.setAction(from, [slot = slot, symbol = symbol](DialogModel& d) {
        d.setText(pins::kPurpose, d.text(slot));
        d.setText(pins::kSymbol, d.text(symbol));
      });
    }
    return m;
  }

  // The element the dialog describes, over `base` for what it does not show.
  Element result(const DialogModel& m, const json::Value& base, bool isNew) const {
    // The editor's own fields go over the base first, then each block found goes over the outcome
    // so far, so no step loses what an earlier one stored. isNew is passed once, as the later
    // calls add to an element already made. Blocks are stored whatever hasParams says.
    Element out = store(m, editor(), base, isNew);
    for (const KindForm* f : {&kscKindForm(), &unchKindForm(), &stabilizerKindForm(), &delayKindForm()})
      if (const DialogModel* block = m.findChild(f->form.id)) out = store(*block, *f, values(out), false);
    return out;
  }
};

}  // namespace

// Position in this table has meaning: msTypeOfSubgroup uses a subgroup's position as the index, so
// inserting or moving a row without the same change in the subgroups would assign wrong types.
// Position 0 is MS_VD and position 8 is MS_KSC.
const std::vector<MsType>& msTypes() {
  static const std::vector<MsType> types = {
      {"MS_VD", "Видеодемодулятор"},
      {"MS_DC_PAL", "Декодер цветности PAL"},
      {"MS_DC_SECAM", "Декодер цветности SECAM"},
      {"MS_DIGITAL_DC_SECAM", "Цифровой декодер цветности SECAM"},
      {"MS_DC_NTSC", "Декодер цветности NTSC"},
      {"MS_DC_PAL_NTSC", "Декодер цветности PAL/NTSC"},
      {"MS_DIGITAL_DC_MUSE_NTSC", "Цифровой декодер цветности MUSE-NTSC"},
      {"MS_KSY", "Корректор сигнала яркости"},
      {"MS_KSC", "Корректор цветовых переходов"},
      {"MS_S_CPU", "Синхропроцессор"},
      {"MS_OUT_K", "Выходной каскад кадровой развертки"},
      {"MS_IN_IK", "Приемник ИК сигналов системы ДУ"},
      {"MS_OUT_IK", "Передатчик команд ИК системы ДУ"},
      {"MS_SU_IIP_MT", "Схема управления импульсным ИП с мощным транзистором"},
      {"MS_DIG_LINE_DEL_FROM_1_STR", "Цифровая линия задержки на одну строку"},
      {"MS_UNCH", "УНЧ"},
      {"MS_SDZS", "Стереодекодер звуковых сигналов"},
      {"MS_PVS", "Переключатель видеосигналов"},
      {"MS_PAS", "Переключатель аудиосигналов"},
      {"MS_PAVS", "Переключатель аудио и видеосигналов"},
      {"MS_PRGB", "Переключатель RGB сигналов"},
      {"MS_PDSK", "Переключатель диапазонов селектора каналов"},
      {"MS_IVS", "Идентификатор видеосигнала"},
      {"MS_DAC", "ЦАП"},
      {"MS_ADC", "АЦП"},
      {"MS_PRG_SCHET", "Программируемый счетчик"},
      {"MS_STABILIZ", "Стабилизаторы"},
      {"MS_PREOB_FORMAT", "Преобразователь форматов"},
      {"MS_CIF_COMB_FILT", "Цифровой комбинированный фильтр"},
  };
  return types;
}

const MsType* msTypeOfSubgroup(int subgroupCode) {
  // A negative position is ruled out before the cast to size_t, which would turn it into a huge
  // number. With 29 rows, positions 0 to 28 give a type and anything else gives nullptr.
  const int at = subgroupPosition(elementKinds()[8], subgroupCode);
  return at >= 0 && static_cast<size_t>(at) < msTypes().size() ? &msTypes()[at] : nullptr;
}

std::string msTypeName(std::string_view code) {
  const MsType* t = typeOfCode(code);
  return t ? utf8ToCp1251Lossy(t->name) : std::string();
}

namespace ms {
// The downcast holds because msKind() returns a MsKind, which derives from DeclaredKind.
const FormDecl& editorForm() { return static_cast<const DeclaredKind&>(msKind()).decl().forms.front().form; }
const FormDecl& delayForm() { return delayKindForm().form; }
const FormDecl& kscForm() { return kscKindForm().form; }
const FormDecl& unchForm() { return unchKindForm().form; }
const FormDecl& stabilizerForm() { return stabilizerKindForm().form; }
}  // namespace ms

const KindHandler& msKind() {
  static const MsKind kind;
  return kind;
}

}  // namespace quillon
