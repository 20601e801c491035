#include "colourcode/code_editor.h"

#include "archive/codec.h"
#include "ui/ask_save.h"
#include "ui/code_table.h"
#include "ui/file_messages.h"
#include "ui/dialog_model.h"
#include "ui/ui.h"

namespace quillon {
namespace {

constexpr const char* kCodeFileKind = "базой кодировок";

std::vector<Ui::Filter> codeFilters() { return {{"Кодировка (*.cod)", "*.cod"}, {"Все файлы (*.*)", "*.*"}}; }

FormDecl entryForm(int id, const char* caption, bool band3, const std::vector<std::pair<int, const char*>>& radios) {
  using T = ControlDecl::Type;
  FormDecl f{id, caption, {{kCodeType, T::Edit, "Тип"}}};
  f.controls.push_back({kCodeBand1, T::Combo, "1 Полоска", bandColours()});
  f.controls.push_back({kCodeBand2, T::Combo, "2 Полоска", bandColours()});
  if (band3) f.controls.push_back({kCodeBand3, T::Combo, "3 Полоска", bandColours()});
  f.controls.push_back({kCodeGroup, T::Combo, "Группа", tableItems(codeGroups())});
  for (const auto& [rid, label] : radios) f.controls.push_back({rid, T::Radio, label});
  return f;
}

std::vector<std::vector<std::string>> pictureNames(int dialog, const std::vector<std::vector<bool>>& rows) {
  std::vector<std::vector<std::string>> out;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<std::string> row;
    for (size_t c = 0; c < rows[r].size(); ++c)
      row.push_back(rows[r][c] ? std::to_string(dialog) + "-" + std::to_string(r) + "-" + std::to_string(c) : "");
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

const std::vector<std::string>& bandColours() {
  static const std::vector<std::string> colours = {"Синий",   "Серый",     "Желтый",  "Белый",  "Зеленый",
                                                   "Черный",  "Оранжевый", "Красный", "Голубой"};
  return colours;
}

const CodeTable& codeGroups() {
  static const CodeTable groups = {{"G1", "Группа 1"}, {"G2", "Группа 2"}, {"G3", "Группа 3"}};
  return groups;
}

const std::vector<CodeFamily>& codeFamilies() {
  static const std::vector<CodeFamily> families = {
      {1019, "Стабилитроны", "SPECIFIC_CODE_STAB",
       entryForm(134, "Стабилитроны", false, {{1013, "1"}, {1014, "2"}, {1114, "3"}, {1192, "4"}}), false, 4,
       "Группа 2", pictureNames(134, {{true, true}, {false, true}, {false, true}, {false, true}})},
      {1020, "Диоды", "SPECIFIC_CODE_DIOD",
       entryForm(136, "Диоды", true,
                 {{1013, "1"}, {1014, "2"}, {1114, "3"}, {1192, "4"}, {1193, "Radio5"}, {1194, "Radio6"},
                  {1195, "Radio7"}, {1196, "Radio8"}, {1197, "Radio9"}, {1198, "Radio10"}, {1199, "Radio11"}}),
       true, 11, "Группа 1",
       pictureNames(136, {{true, true, true}, {true, true, true}, {true, false, false}, {true, false, false}})},
      {1115, "Варикапы", "SPECIFIC_CODE_VAR", entryForm(157, "Варикапы", false, {{1013, "0"}, {1014, "1"}}), false,
       2, "Группа 1", pictureNames(157, {{true, true}, {true, false}})},
  };
  return families;
}

const CodeFamily* codeFamilyBySignature(std::string_view signature) {
  for (const auto& f : codeFamilies())
    if (signature == f.signature) return &f;
  return nullptr;
}

CodeEditor::CodeEditor(Ui& ui, History* history)
    : ui_(ui),
      ownHistory_(history ? nullptr : std::make_unique<UndoList>()),
      history_(history ? history : ownHistory_.get()) {}

CodeEditor::~CodeEditor() = default;

// Done first, then handed to the history as the step that takes it back.
void CodeEditor::change(ItemChange<CodeEntry> c, const std::string& what, int currentAfter) {
  const int before = currentIndex_;
  const std::string& name = c.op == ItemChange<CodeEntry>::Op::Remove ? entries_[c.at].typeName : c.item.typeName;
  std::string text = what + " «" + printable(cp1251ToUtf8(name)) + "»";
  auto shared = std::make_shared<ItemChange<CodeEntry>>(std::move(c));
  const auto step = [this, shared](bool forward, int current) {
    shared->apply(entries_, forward);
    ++listRevision_;
    currentIndex_ = current;
  };
  step(true, currentAfter);
  history_->push(std::make_unique<ActionStep>(std::move(text), [step, before] { step(false, before); },
                                              [step, currentAfter] { step(true, currentAfter); }));
}

bool CodeEditor::confirmDiscard() {
  return quillon::confirmDiscard(ui_, modified(), [this] { return save(); });
}

void CodeEditor::startAfresh() {
  currentIndex_ = 0;
  history_->clear();
  headerEdited_ = false;
  partial_.reset();
  ++listRevision_;
}

bool CodeEditor::open() {
  const auto path = ui_.chooseOpenFile(codeFilters());
  return path && openPath(*path);
}

bool CodeEditor::openPath(const std::string& path) {
  const auto bytes = readFileOrReport(ui_, path);
  if (!bytes) return false;
  // A file whose header cannot be read, or reads as binary data, is not taken at all.
  try {
    ArchiveReader in(*bytes);
    const CodeHeader h = readCodeHeader(in);
    if (binaryText(h.versionTag) || binaryText(h.familySignature)) {
      reportNotOfKind(ui_, path, kCodeFileKind);
      return false;
    }
  } catch (const ArchiveError& e) {
    reportNotOfKind(ui_, path, kCodeFileKind, e.message(path));
    return false;
  }
  if (!confirmDiscard()) return false;
  CodeLoad r = loadCodeFile(*bytes);
  if (!r.file.convertedFrom.empty())
    ui_.message("Внимание",
                "Этот файл от старой версии 2.2.\rБудет произведена автоматическая конвертация\rв новую версию 2.3.\r",
                Ui::Icon::None, Ui::Buttons::Ok);
  versionText_ = r.file.versionTag;
  signatureText_ = r.file.familySignature;
  entries_ = std::move(r.file.entries);
  currentPath_ = path;
  startAfresh();
  if (r.error) partial_ = PartialLoad{path, entries_.size()};
  if (r.error) reportNotOfKind(ui_, path, kCodeFileKind, r.error->message(path));
  return !r.error;
}

// Entries are written in the current layout; under the previous tag the next open would misread them.
bool CodeEditor::tagAllowed() {
  if (versionText_ != kCodePreviousTag) return true;
  reportError(ui_, std::string("Нельзя сохранить файл с версией ") + kCodePreviousTag +
                       ": это версия прежнего формата. Записи сохраняются в текущем формате " + kCodeCurrentTag +
                       ", а файл с прежней версией при следующем открытии был бы прочитан как старый, и все поля "
                       "сместились бы.\nУкажите в поле «Версия» другую версию, например " + kCodeCurrentTag + ".");
  return false;
}

bool CodeEditor::writeTo(const std::string& path) {
  if (!mayOverwrite(ui_, partial_, path) ||
      !writeFileOrReport(ui_, path, saveCodeFile(versionText_, signatureText_, entries_)))
    return false;
  currentPath_ = path;
  history_->markClean();
  headerEdited_ = false;
  partial_.reset();
  return true;
}

bool CodeEditor::save() {
  if (currentPath_.empty()) return saveAs();
  return tagAllowed() && writeTo(currentPath_);
}

bool CodeEditor::saveAs() {
  if (!tagAllowed()) return false;
  const auto path = ui_.chooseSaveFile(codeFilters());
  return path && writeTo(*path);
}

void CodeEditor::chooseFamily(int buttonId) {
  for (const auto& f : codeFamilies())
    if (f.buttonId == buttonId) setSignatureText(f.signature);
}

void CodeEditor::add() {
  const CodeFamily* family = codeFamilyBySignature(signatureText_);
  if (!family) return;
  DialogModel m(family->form);
  m.setInteger(kCodeAppearance, 0);
  m.setText(kCodeGroup, utf8ToCp1251Lossy(family->groupPreset));
  if (!ui_.runDialog(m)) return;
  CodeEntry e;
  e.typeName = m.text(kCodeType);
  e.band1 = m.text(kCodeBand1);
  e.band2 = m.text(kCodeBand2);
  if (family->hasBand3) e.band3 = m.text(kCodeBand3);
  e.appearance = m.integer(kCodeAppearance);
  e.group = codeOf(codeGroups(), m.text(kCodeGroup)).value_or("");
  const int row = static_cast<int>(entries_.size());
  change({ItemChange<CodeEntry>::Op::Insert, static_cast<size_t>(row), std::move(e)}, "добавление", row);
}

void CodeEditor::edit() {
  const CodeFamily* family = codeFamilyBySignature(signatureText_);
  if (!family || currentIndex_ < 0 || currentIndex_ >= static_cast<int>(entries_.size())) return;
  CodeEntry e = entries_[currentIndex_];
  DialogModel m(family->form);
  m.setText(kCodeType, e.typeName);
  m.setText(kCodeBand1, comboShows(bandColours(), e.band1));
  m.setText(kCodeBand2, comboShows(bandColours(), e.band2));
  if (family->hasBand3) m.setText(kCodeBand3, comboShows(bandColours(), e.band3));
  m.setText(kCodeGroup, shownText(codeGroups(), e.group));
  m.setInteger(kCodeAppearance, e.appearance >= 0 && e.appearance < family->radioCount ? e.appearance : -1);
  if (!ui_.runDialog(m)) return;
  e.typeName = m.text(kCodeType);
  e.band1 = m.text(kCodeBand1);
  e.band2 = m.text(kCodeBand2);
  if (family->hasBand3) e.band3 = m.text(kCodeBand3);
  e.appearance = m.integer(kCodeAppearance);
  if (const auto code = codeOf(codeGroups(), m.text(kCodeGroup))) e.group = *code;
  // OK on an unchanged entry leaves the file as it was.
  if (e == entries_[currentIndex_]) return;
  change({ItemChange<CodeEntry>::Op::Replace, static_cast<size_t>(currentIndex_), std::move(e)}, "изменение",
         currentIndex_);
}

void CodeEditor::remove() {
  if (entries_.empty()) return;
  if (ui_.message("Предупреждение", "Удалить текущий элемент ?", Ui::Icon::Question, Ui::Buttons::YesNo) !=
      Ui::Answer::Yes)
    return;
  const int i = currentIndex_;
  if (i < 0 || i >= static_cast<int>(entries_.size())) return;
  change({ItemChange<CodeEntry>::Op::Remove, static_cast<size_t>(i), {}}, "удаление", i > 0 ? i - 1 : 0);
}

bool CodeEditor::clear() {
  if (!confirmDiscard()) return false;
  entries_.clear();
  versionText_.clear();
  signatureText_.clear();
  currentPath_.clear();
  startAfresh();
  return true;
}

bool CodeEditor::requestClose() { return confirmDiscard(); }

void CodeEditor::setVersionText(std::string text) { headerEdited_ |= assignEdited(versionText_, std::move(text)); }

void CodeEditor::setSignatureText(std::string text) { headerEdited_ |= assignEdited(signatureText_, std::move(text)); }

}  // namespace quillon
