#pragma once
// The command "Создать файл версии" and its dialog.
#include <string>

namespace quillon {

class Ui;
struct FormDecl;

// Dialog 249 "Файл версии": box 1345 the number, box 1346 the size.
const FormDecl& versionForm();

// The command "Создать файл версии": reads `path` if it exists, runs dialog 249, writes on OK.
// Returns true when the file was written.
bool editVersionFile(Ui& ui, const std::string& path = "InfoVer.dan");

}  // namespace quillon
