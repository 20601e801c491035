/*
 * Turns file failures into Russian messages and shows them through Ui. russianReason words a
 * FileError, passing system failures on to the errno texts; the read and write helpers make the
 * file call, add that reason to their own sentence, and return nothing or false once the user has
 * been told, so callers need not report again. Other helpers prepare Windows-1251 bytes for
 * display and ask before a partly read file is overwritten. No state is kept between calls.
 */
#include "core/ui/file_messages.h"

#include <cerrno>

#include <sys/stat.h>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "core/ui/ui.h"

namespace quillon {
namespace {

std::string systemReason(int code) {
  switch (code) {
    case ENOENT: return "Файл или папка не найдены.";
    case EACCES:
    case EPERM: return "Нет прав доступа.";
    case EISDIR: return "Это папка, а не файл.";
    case ENOTDIR: return "Часть пути не является папкой.";
    case ENAMETOOLONG: return "Слишком длинное имя файла.";
    case ENOSPC: return "На диске нет свободного места.";
    case EDQUOT: return "Исчерпана дисковая квота.";
    case EROFS: return "Диск доступен только для чтения.";
    case ELOOP: return "Слишком много символических ссылок в пути.";
    case EIO: return "Ошибка ввода-вывода.";
    case EMFILE:
    case ENFILE: return "Открыто слишком много файлов.";
    case ENOMEM: return "Недостаточно памяти.";
    case EFBIG: return "Файл слишком велик.";
    case EBUSY:
    case ETXTBSY: return "Файл занят.";
    // A code not listed is shown by its number, so the message still identifies it.
    default: return "Системная ошибка " + std::to_string(code) + ".";
  }
}

}  // namespace

std::string russianReason(const FileError& error) {
  switch (error.kind) {
    case FileError::Kind::System: return systemReason(error.code);
    case FileError::Kind::NotRegular:
      // fileType is matched against the bare type values of st_mode; with permission bits left in
      // it, these cases would not match.
      switch (error.fileType) {
        case S_IFIFO: return "Это канал (FIFO), а не обычный файл.";
        case S_IFCHR:
        case S_IFBLK: return "Это устройство, а не обычный файл.";
        case S_IFSOCK: return "Это сокет, а не обычный файл.";
        case S_IFLNK: return "Это символическая ссылка, а не обычный файл.";
        case S_IFDIR: return "Это папка, а не обычный файл.";
        default: return "Это не обычный файл.";
      }
    case FileError::Kind::TooLarge: return "Файл больше 4 ГБ: файлов такого размера у справочника не бывает.";
    case FileError::Kind::OutOfMemory: return "Недостаточно памяти.";
    case FileError::Kind::ReadOnly: return "Файл доступен только для чтения.";
  }
  return "Неизвестная ошибка.";
}

void reportError(Ui& ui, const std::string& text) { ui.message("Quillon", text, Ui::Icon::Stop, Ui::Buttons::Ok); }

// An empty file comes back as an empty string and a failure as no value, so test the optional and
// not the length.
std::optional<std::string> readFileOrReport(Ui& ui, const std::string& path, FileStamp* stamp) {
  std::string bytes;
  FileError error;
  if (readWholeFile(path, bytes, error, stamp)) return bytes;
  reportError(ui, "Не удалось открыть файл " + path + ".\n" + russianReason(error));
  return std::nullopt;
}

bool writeFileOrReport(Ui& ui, const std::string& path, std::string_view bytes, FileStamp* stamp) {
  FileError error;
  std::vector<std::string> removed;
  const bool written = writeFileAtomic(path, bytes, error, &removed, ReadOnly::Refuse, stamp);
  // Told whether or not the write succeeded, and before the error, so that each gets its own
  // message.
  if (!removed.empty()) {
    std::string text = "Удалены временные файлы, оставшиеся от прерванной записи:";
    for (const auto& r : removed) text += "\n" + r;
    ui.message("Quillon", text, Ui::Icon::Information, Ui::Buttons::Ok);
  }
  if (written) return true;
  reportError(ui, "Не удалось сохранить файл " + path + ".\n" + russianReason(error) +
                      (error.oldFileKept ? "\nПрежний файл остался без изменений." : ""));
  return false;
}

void reportArchiveError(Ui& ui, const ArchiveError& error, const std::string& path) {
  reportError(ui, error.message(path));
}

// kindName follows «не является», so it must be given in the instrumental case.
void reportNotOfKind(Ui& ui, const std::string& path, const std::string& kindName, const std::string& detail) {
  std::string text = "Файл " + path + " не является " + kindName + " или поврежден.";
  if (!detail.empty()) text += "\n" + detail;
  reportError(ui, text);
}

namespace {

// Controls, DEL and the one byte the code page leaves unassigned.
bool unshowable(unsigned char b) { return b < 0x20 || b == 0x7F || b == 0x98; }

}  // namespace

// An escape is added whole or not at all, and the ellipsis comes on top of the limit. With limit
// 5, the bytes A, 0x01, B count 1, then 5, and B would make 6, so the result is A\x01….
std::string shownFileText(std::string_view cp1251, size_t limit) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  size_t shown = 0;  // characters, an escape counting as the four it shows
  for (const char c : cp1251) {
    // char may be signed: without the cast 0x98 would be negative and index hex before its start.
    const auto b = static_cast<unsigned char>(c);
    const size_t width = unshowable(b) ? 4 : 1;
    if (shown + width > limit) return out + "…";
    if (width == 4)
      out += std::string("\\x") + hex[b >> 4] + hex[b & 15];
    else
      out += cp1251ToUtf8(std::string_view(&c, 1));
    shown += width;
  }
  return out;
}

// Tab is the one control byte allowed. Line breaks count as binary, so a text of several lines
// gives true; 0x98 does not count here, unlike in unshowable.
bool binaryText(std::string_view cp1251) {
  for (const char c : cp1251)
    if (const auto b = static_cast<unsigned char>(c); (b < 0x20 && b != '\t') || b == 0x7F) return true;
  return false;
}

bool mayOverwrite(Ui& ui, const std::optional<PartialLoad>& partial, const std::string& path) {
  // A save to another path does not touch the partly read file, so no question is needed.
  if (!partial || !sameFile(partial->path, path)) return true;
  const std::string text = "Файл " + partial->path + " был прочитан не полностью: прочитано элементов: " +
                           std::to_string(partial->count) +
                           ".\nЕсли сохранить их в этот же файл, остальное его содержимое будет потеряно.\n"
                           "Чтобы файл уцелел, ответьте «Нет» и сохраните под другим именем "
                           "(«Сохранить как»).\n\nПерезаписать файл?";
  // Any answer but Yes refuses, and No is the default button, so Enter keeps the file.
  return ui.message("Предупреждение", text, Ui::Icon::Warning, Ui::Buttons::YesNoDefaultNo) == Ui::Answer::Yes;
}

}  // namespace quillon
