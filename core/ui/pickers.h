#pragma once
// The file choosers that put picked names into a dialog model.
#include <string>
#include <vector>

namespace quillon {

class DialogModel;
class Ui;

// The "<" picture chooser: the chosen file's name without folder and extension into `target`;
// Cancel empties it; a name the code page cannot hold is refused with a message.
void choosePicture(Ui& ui, DialogModel& m, int target);

// "Открыть папку" of a batch: several picture files; each file's name without folder and, when longer
// than four characters, without its last four (the dot and a three-letter extension) is kept in the
// model as the text of `button`. Several files make their folder the current one. A name the code page
// cannot hold is skipped with a message naming it.
void pickBatch(Ui& ui, DialogModel& m, int button);
std::vector<std::string> batchNames(const DialogModel& m, int button);  // Windows-1251, in order

}  // namespace quillon
