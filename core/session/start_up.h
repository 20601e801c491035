#pragma once
// At start: the changes editors left unsaved when they ended without saving, offered for restoring, then
// the file the program was started on.
#include <functional>
#include <string>
#include <vector>

#include "core/document/offer.h"
#include "core/session/editors.h"

namespace quillon {

// What the front end does for the offer: its window of every journal found, and its editors.
struct RecoveryFront {
  // A choice for each line, in order (Позже for every line the window was closed on).
  std::function<std::vector<RecoveryChoice>(const std::vector<JournalLine>& lines)> choose;
  // The restore, handed the editor's own restore and what the editor offers after it.
  using Restore = std::function<void(const Restorer& restore, const AfterRestore& after)>;
  // `editor` run until the user closes it, `restore` called once it is up.
  std::function<void(FileEditor editor, const Restore& restore)> restoreIn;
};

// Every journal nobody holds (a file opened later asks about its own in its editor): those that do not read
// told of in one message, one window over the rest, those dropped asked about once more, and the restores
// one after another, oldest first. The files whose changes were restored.
std::vector<std::string> offerRecovery(Ui& ui, const RecoveryFront& front);

// Whether the file the program was started on is opened after the offer: not when it is empty, nor when
// its changes were just restored (and edited, and closed) in its editor.
bool opensAfterRecovery(const std::string& path, const std::vector<std::string>& restored);

}  // namespace quillon
