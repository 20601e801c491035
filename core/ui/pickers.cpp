/*
 * Asks the user for picture files and turns the chosen UTF-8 paths into bare Windows-1251 names
 * held as a control's text in the dialog model. A single choice fills a box directly. A batch
 * packs its names into one string under the button, each closed by a zero byte, and batchNames
 * splits that string again.
 */
#include "core/ui/pickers.h"

#include "core/archive/codec.h"
#include "core/ui/dialog_model.h"
#include "core/ui/ui.h"

namespace quillon {

void choosePicture(Ui& ui, DialogModel& m, int target) {
  const auto path = ui.chooseOpenFile({{"Рисунок (*.gif)", "*.gif"}, {"Все файлы (*.*)", "*.*"}});
  if (!path) {
    m.setText(target, {});
    return;
  }
  std::string name = *path;
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  // Only the last extension goes: "a.b.gif" gives "a.b". A dot in first place stays, as cutting
  // there would leave no name.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  // The handbook looks the picture up by this name: a '?' in place of a letter would name no file.
  auto bytes = utf8ToCp1251(name);
  if (!bytes) {
    ui.message("Quillon",
               "Имя файла \"" + name +
                   "\" содержит знаки, которых нет в кодировке Windows-1251, и не может быть сохранено. "
                   "Переименуйте рисунок. Поле осталось без изменений.",
               Ui::Icon::Warning, Ui::Buttons::Ok);
    return;
  }
  m.setText(target, std::move(*bytes));
}

namespace {
std::string fileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

void pickBatch(Ui& ui, DialogModel& m, int button) {
  // Emptied before the chooser opens, so that a cancelled choice leaves no names of an earlier
  // batch.
  m.setText(button, {});
  const auto paths = ui.chooseOpenFiles({{"GIF файлы (*.gif)", "*.gif"}, {"Все файлы (*.*)", "*.*"}});
  if (!paths) return;
  if (paths->size() > 1) {
    const std::string& first = paths->front();
    // For a file directly under the root the text before the slash is empty, so "/" is passed
    // instead.
    if (const size_t slash = first.find_last_of('/'); slash != std::string::npos)
      ui.setCurrentFolder(slash == 0 ? "/" : first.substr(0, slash));
  }
  // Names end in '\0', which no file name holds.
  std::string names;
  std::vector<std::string> refused;
  for (const std::string& path : *paths) {
    const std::string file = fileNameOf(path);
    auto bytes = utf8ToCp1251(file);
    if (!bytes) {
      refused.push_back(file);
      continue;
    }
    // Cut after conversion, when each character is one byte: "ab.gif" has 6 and keeps "ab", while
    // a name of 4 bytes or fewer stays whole.
    if (bytes->size() > 4) bytes->resize(bytes->size() - 4);
    if (bytes->empty()) continue;
    names += *bytes;
    names += '\0';
  }
  m.setText(button, std::move(names));
  if (refused.empty()) return;
  std::string text = "Имена этих файлов содержат знаки, которых нет в кодировке Windows-1251; файлы пропущены. "
                     "Переименуйте их:";
  for (const auto& f : refused) text += "\r" + f;
  ui.message("Quillon", text, Ui::Icon::Warning, Ui::Buttons::Ok);
}

std::vector<std::string> batchNames(const DialogModel& m, int button) {
  std::vector<std::string> out;
  const std::string& all = m.text(button);
  size_t begin = 0;
  // A name counts only when its '\0' is found: "a\0b\0" gives "a" and "b", and an empty text gives
  // an empty list.
  for (size_t end; (end = all.find('\0', begin)) != std::string::npos; begin = end + 1)
    out.push_back(all.substr(begin, end - begin));
  return out;
}

}  // namespace quillon
