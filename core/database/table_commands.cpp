#include "core/database/table_commands.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "core/database/dan_editor.h"
#include "core/database/editor_common.h"
#include "core/exchange/element_csv.h"
#include "core/sheets/spreadsheet.h"
#include "core/formats/formats.h"
#include "core/kinds/kinds.h"
#include "core/table/family_table.h"
#include "core/ui/file_messages.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

// A table read from outside may need more memory than there is: its command stops before it changes
// anything, and says so. Memory ran out: an allocation refused, or a string grown past its most.
constexpr const char* kNoMemory = "Не хватает памяти, чтобы прочитать его.";
bool outOfMemory(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e);
}

}  // namespace

bool DanEditor::setCell(const FamilyTable& table, int element, int column, std::string_view utf8) {
  const auto& c = collections_[table.handler().kind().index];
  if (element < 0 || element >= static_cast<int>(c.size())) return false;
  const auto value = incomingText(utf8);
  if (!value) {
    const auto& columns = table.columns();
    const std::string caption = column >= 0 && column < static_cast<int>(columns.size()) ? columns[column].caption : "";
    ui_.message(kWarning, "Строка " + std::to_string(element + 1) + ", столбец «" + caption + "»: " + refusedText(utf8) + ". Ничего не изменено.",
                Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
  try {
    return replaceElement(element, table.withCell(c[element], column, *value), "изменение");
  } catch (const CellError& e) {
    ui_.message(kWarning, e.what(), Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
}

namespace {
// The first line names every field of the family as the dump and the CSV export name them, and nothing
// else: a copy of an export's rows. A header of some fields or of captions is the table's own paste.
bool storedValuesHeader(const FamilyTable& table, std::string_view text) {
  const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  std::vector<std::string> all, needed;
  try {
    all = csvColumns(table.handler(), nullptr);
    needed = csvColumns(table.handler(), table.family().empty() ? nullptr : &table.family());
  } catch (const ExchangeError&) {
    return false;
  }
  std::vector<TabbedRow> rows;
  try {
    rows = splitTabbed(line);
  } catch (const PasteError&) {
    return false;  // the paste says why
  }
  if (rows.empty()) return false;
  const std::vector<std::string>& header = rows[0].cells;
  for (const auto& cell : header)
    if (std::find(all.begin(), all.end(), cell) == all.end()) return false;
  for (const auto& n : needed)
    if (std::find(header.begin(), header.end(), n) == header.end()) return false;
  return true;
}

// The namesakes a table or a paste brought, once: they went in, as Add lets them.
std::string namesakesText(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  constexpr size_t kNamed = 10;
  std::string text = "Названия типов уже были в базе или повторяются: ";
  for (size_t k = 0; k < names.size() && k < kNamed; ++k) text += (k ? ", «" : "«") + printable(names[k]) + "»";
  if (names.size() > kNamed) text += " и ещё " + std::to_string(names.size() - kNamed);
  return text + ". Элементы добавлены; их можно отредактировать или удалить.";
}
}  // namespace

// A value no list holds (a code or a unit) is what a copy of an element with one gives back, or a slip
// in a spreadsheet: the user says which, seeing them.
bool DanEditor::agreeToUnknownCodes(const std::vector<UnknownCode>& unknown) {
  constexpr size_t kNamed = 5;
  std::string text = "Значений нет в списках своих столбцов: " + std::to_string(unknown.size()) + ".";
  for (size_t k = 0; k < unknown.size() && k < kNamed; ++k)
    text += "\nСтрока " + std::to_string(unknown[k].row) + ", столбец «" + unknown[k].column + "»: «" +
            printable(unknown[k].value) + "»";
  if (unknown.size() > kNamed) text += "\n… и ещё " + std::to_string(unknown.size() - kNamed);
  text += "\nТакие значения сохраняются как есть и отмечаются в таблице; неизвестные коды находит и «Проверить». "
          "Вставить строки?";
  return ui_.message(kWarning, text, Ui::Icon::Question, Ui::Buttons::YesNo) == Ui::Answer::Yes;
}

bool DanEditor::paste(const FamilyTable& table, std::string_view text) {
  const KindHandler* h = boxHandler();
  if (!h || h != &table.handler()) return false;
  try {
    // A copy of stored values (a CSV export's rows, field names over them) goes in as the CSV import takes it.
    if (storedValuesHeader(table, text)) {
      CsvImport read = quillon::importCsv(*h, text, boxCollection(), table.family().empty() ? nullptr : &table.family());
      if (read.elements.empty()) {
        ui_.message(kWarning, "В буфере обмена нет строк для вставки.", Ui::Icon::Warning, Ui::Buttons::Ok);
        return false;
      }
      addElements(std::move(read.elements), "вставка");
      if (!read.namesakes.empty()) ui_.message(kWarning, namesakesText(read.namesakes), Ui::Icon::Warning, Ui::Buttons::Ok);
      return true;
    }
    std::vector<UnknownCode> unknown;
    std::vector<std::string> namesakes;
    const NameIndex& index = names_[static_cast<size_t>(h->kind().index)];
    auto added = table.pasted(text, boxCollection(), &unknown, &namesakes,
                              [&](std::string_view name) { return index.mayHold(name); });
    if (added.empty()) {
      ui_.message(kWarning, "В буфере обмена нет строк для вставки.", Ui::Icon::Warning, Ui::Buttons::Ok);
      return false;
    }
    if (!unknown.empty() && !agreeToUnknownCodes(unknown)) return false;
    addElements(std::move(added), "вставка");
    if (!namesakes.empty()) ui_.message(kWarning, namesakesText(namesakes), Ui::Icon::Warning, Ui::Buttons::Ok);
    return true;
  } catch (const std::runtime_error& e) {  // a cell of the table, or of stored values
    ui_.message(kWarning, std::string("Ничего не вставлено. ") + e.what(), Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  } catch (const std::exception& e) {
    if (!outOfMemory(e)) throw;
    ui_.message(kWarning, "Ничего не вставлено. Не хватает памяти, чтобы прочитать строки.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
}

namespace {
// The export's types, in the order the chosen one is told by.
enum ExportType { kPlainCsv, kExcelCsv, kBook };
std::vector<Ui::Filter> exportFilters() {
  return {{"CSV (*.csv)", "*.csv"},
          {"CSV для Excel: UTF-8 с меткой, «;» (*.csv)", "*.csv"},
          {"Книга Excel (*.xlsx)", "*.xlsx"},
          {"Все файлы (*.*)", "*.*"}};
}
// A table is read by its contents, whatever the type chosen.
std::vector<Ui::Filter> importFilters() {
  return {{"Таблицы (*.csv *.xlsx *.ods)", "*.csv;*.xlsx;*.ods"},
          {"CSV (*.csv)", "*.csv"},
          {"Книга Excel (*.xlsx)", "*.xlsx"},
          {"Таблица OpenDocument (*.ods)", "*.ods"},
          {"Все файлы (*.*)", "*.*"}};
}
// Larger than any database's table: refused before it is read.
constexpr std::uintmax_t kCsvFileLimit = std::uintmax_t(512) << 20;

// A name fit for a file: the characters no file name may hold made "-".
std::string fileNameOf(std::string name) {
  for (char& c : name)
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20) c = '-';
  return name;
}

// What the file at `path` is, for the question before it is replaced: one of the program's own files
// (told by its contents), or the one the editor holds (`openPath`). Nothing for any other file.
std::optional<std::string> ownFileText(const std::string& path, const std::string& openPath) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  if (const auto id = identifyFile(path)) return fileType(id->format).described(id->signature);
  if (!openPath.empty() && sameFile(path, openPath)) return std::string("файл, открытый в редакторе");
  return std::nullopt;
}
}  // namespace

bool DanEditor::exportCsv(const FamilyTable& table, const std::vector<int>& shown, const std::vector<int>& selected) {
  const std::vector<int>* chosenRows = &shown;
  if (selected.size() > 1 && selected.size() < shown.size()) {
    switch (ui_.message("Экспорт",
                        "Записать только выбранные строки (" + std::to_string(selected.size()) + ")?\n«Нет» — все строки таблицы (" +
                            std::to_string(shown.size()) + ").",
                        Ui::Icon::Question, Ui::Buttons::YesNoCancel)) {
      case Ui::Answer::Yes: chosenRows = &selected; break;
      case Ui::Answer::No: break;
      default: return false;
    }
  }
  const std::vector<int>& elements = *chosenRows;
  const auto& c = collections_[table.handler().kind().index];
  std::vector<const Element*> rows;
  for (const int i : elements)
    if (i >= 0 && i < static_cast<int>(c.size())) rows.push_back(&c[i]);
  if (rows.empty()) {
    ui_.message(kWarning, "В таблице нет строк для записи.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
  // A name of its own type: the family's, or the database's with the CSV extension.
  std::string name;
  for (const SubgroupSpec& s : table.handler().declaration().subgroups)
    if (!table.family().empty() && s.family && table.family() == s.family) name = s.text;
  if (name.empty())
    name = currentPath().empty() ? table.handler().kind().listText
                                : std::filesystem::path(currentPath()).stem().string();
  const std::string open = saveAllowed() ? currentPath() : std::string();
  const auto asks = [&open](const std::string& path) { return ownFileText(path, open).has_value(); };
  std::optional<Ui::ChosenFile> chosen;
  for (;;) {
    chosen = ui_.chooseSaveFileOfType({exportFilters(), fileNameOf(name) + ".csv", asks});
    if (!chosen) return false;
    const auto what = ownFileText(chosen->path, open);
    if (!what) break;
    // Asked with No as the default: a slip of the key must not turn a database into a table.
    const std::string file = std::filesystem::path(chosen->path).filename().string();
    if (ui_.message(kWarning,
                    "Файл «" + file + "» — " + *what + ". Заменить его " +
                        (chosen->filter == kBook ? "книгой Excel?" : "таблицей CSV?"),
                    Ui::Icon::Warning, Ui::Buttons::YesNoDefaultNo) == Ui::Answer::Yes)
      break;
  }
  const std::string* family = table.family().empty() ? nullptr : &table.family();
  std::string text;
  try {
    if (chosen->filter == kBook)
      exportXlsx(table.handler(), rows, family, [&](std::string_view piece) { text += piece; });
    else
      text = quillon::exportCsv(table.handler(), rows, family, chosen->filter == kExcelCsv ? CsvStyle::Excel : CsvStyle::Plain);
  } catch (const std::runtime_error& e) {  // a refused value, or the book's temp file
    showError(e.what());
    return false;
  }
  return guard().writeOther(ui_, chosen->path, [&] { return writeFileOrReport(ui_, chosen->path, text); });
}

// A CSV file chosen, read whole; nothing, with a message ending in `action` where it cannot be.
std::optional<std::pair<std::string, std::string>> DanEditor::readCsvFile(const std::string& action) {
  const auto path = ui_.chooseOpenFile(importFilters());
  if (!path) return std::nullopt;
  std::error_code ec;
  if (const auto size = std::filesystem::file_size(*path, ec); !ec && size > kCsvFileLimit) {
    showError("Файл " + *path + " слишком велик для таблицы (" + std::to_string(size >> 20) +
              " МБ): загружается не больше 512 МБ. " + action);
    return std::nullopt;
  }
  auto bytes = readFileOrReport(ui_, *path);
  if (!bytes) return std::nullopt;
  return std::pair{*path, std::move(*bytes)};
}

bool DanEditor::importCsv(const FamilyTable& table) {
  const KindHandler* h = boxHandler();
  if (!h || h != &table.handler()) return false;
  const auto file = readCsvFile("Ничего не добавлено.");
  if (!file) return false;
  const auto& [path, bytes] = *file;
  CsvImport read;
  try {
    read = quillon::importCsv(*h, bytes, boxCollection(), table.family().empty() ? nullptr : &table.family());
  } catch (const ExchangeError& e) {
    ui_.message(kWarning, "Ничего не добавлено из " + path + ".\n" + e.what(), Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  } catch (const std::exception& e) {
    if (!outOfMemory(e)) throw;
    ui_.message(kWarning, "Ничего не добавлено из " + path + ".\n" + kNoMemory, Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
  if (read.elements.empty()) {
    ui_.message(kWarning, "В файле " + path + " нет строк с элементами.", Ui::Icon::Warning, Ui::Buttons::Ok);
    return false;
  }
  const size_t n = read.elements.size();
  // Named as what the file is, told by its contents.
  const TableFile type = tableFileOf(bytes);
  const std::string what = type == TableFile::Xlsx ? "книги Excel" : type == TableFile::Ods ? "таблицы OpenDocument" : "CSV";
  addElements(std::move(read.elements), "импорт " + what);
  if (!read.note.empty() || !read.namesakes.empty())
    ui_.message("Импорт " + what,
                "Добавлено элементов: " + std::to_string(n) + (read.note.empty() ? "." : "; " + read.note + ".") +
                    (read.namesakes.empty() ? "" : "\n" + namesakesText(read.namesakes)),
                read.namesakes.empty() ? Ui::Icon::Information : Ui::Icon::Warning, Ui::Buttons::Ok);
  return true;
}

std::unique_ptr<EditorUpdate> DanEditor::prepareUpdate(const FamilyTable& table) {
  const KindHandler* h = boxHandler();
  if (!h || h != &table.handler()) return nullptr;
  const auto chosen = readCsvFile("Ничего не изменено.");
  if (!chosen) return nullptr;
  const auto& [path, bytes] = *chosen;
  const std::string file = std::filesystem::path(path).filename().string();
  auto u = std::make_unique<EditorUpdate>();
  CsvImport read;
  try {
    read = updateFromCsv(*h, bytes, boxCollection(), table.family().empty() ? nullptr : &table.family(), false);
  } catch (const ExchangeError& e) {
    ui_.message(kWarning, "Ничего не изменено по файлу " + path + ".\n" + e.what(), Ui::Icon::Warning, Ui::Buttons::Ok);
    return nullptr;
  } catch (const std::exception& e) {
    if (!outOfMemory(e)) throw;
    ui_.message(kWarning, "Ничего не изменено по файлу " + path + ".\n" + kNoMemory, Ui::Icon::Warning, Ui::Buttons::Ok);
    return nullptr;
  }
  rebuildList();  // the lines name places in the list of this kind
  u->review.caption = "Обновление из файла " + file;
  DiffCount n = changeLines(*h, boxCollection(), read.elements, false, u->review);
  // The same lines and the removals of the missing ones among them, in the list's order (the lines
  // of added elements, which name no place, last).
  u->missing = std::move(read.missing);
  u->withMissing.caption = u->review.caption;
  if (!u->missing.empty()) {
    Review lines;
    changeLines(*h, boxCollection(), read.elements, false, lines, static_cast<int>(u->missing.size()));
    const auto& c = boxCollection();
    size_t next = 0;
    const auto removalsBefore = [&](int element) {
      for (; next < u->missing.size() && (element < 0 || u->missing[next] < element); ++next) {
        const int at = u->missing[next];
        u->withMissing.lines.push_back(
            {"Удалён " + place(at) + " " + shownName(std::string(h->typeName(c[static_cast<size_t>(at)]))), at});
      }
    };
    for (ReviewLine& l : lines.lines) {
      removalsBefore(l.element);
      u->withMissing.lines.push_back(std::move(l));
    }
    removalsBefore(-1);
  }
  if (n.same() && u->missing.empty()) {
    ui_.message("Обновление", "Файл «" + file + "» ничего не меняет: элементы уже такие.", Ui::Icon::Information,
                Ui::Buttons::Ok);
    return nullptr;
  }
  u->review.caption += ": " + counted(n);
  DiffCount all = n;
  all.removed += static_cast<int64_t>(u->missing.size());
  u->withMissing.caption += ": " + counted(all);
  u->kind = h->kind().index;
  u->elements = std::move(read.elements);
  u->file = file;
  u->note = read.note.empty() ? std::string() : "Файл прочитан: " + read.note + ".";
  if (!read.namesakes.empty()) u->note += (u->note.empty() ? "" : "\n") + namesakesText(read.namesakes);
  return u;
}

void DanEditor::applyUpdate(EditorUpdate& u) {
  if (u.kind < 0 || u.kind >= static_cast<int>(collections_.size())) return;
  if (u.deleteMissing && !u.missing.empty()) {
    // The missing ones stand at their places in the list the update leaves.
    std::vector<Element> kept;
    kept.reserve(u.elements.size() - u.missing.size());
    size_t next = 0;
    for (size_t i = 0; i < u.elements.size(); ++i) {
      if (next < u.missing.size() && static_cast<size_t>(u.missing[next]) == i) {
        ++next;
        continue;
      }
      kept.push_back(std::move(u.elements[i]));
    }
    u.elements = std::move(kept);
  }
  const int size = static_cast<int>(u.elements.size());
  commit({.text = "обновление из файла " + u.file,
          .op = ListEdit::Op::Whole,
          .list = u.kind,
          .rows = {},
          .items = std::move(u.elements),
          .currentAfter = std::max(0, std::min(currentIndex_, size - 1))});
  u.kind = -1;
  if (!u.note.empty()) ui_.message("Обновление", u.note, Ui::Icon::Information, Ui::Buttons::Ok);
}

}  // namespace quillon
