/*
 * Lets unmodified work go at once; otherwise asks, and a failed save or a cancelled question stops
 * the caller.
 */
#include "core/ui/ask_save.h"

#include "core/ui/ui.h"

namespace quillon {

bool confirmDiscard(Ui& ui, bool modified, const std::function<bool()>& save) {
  if (!modified) return true;
  switch (ui.message("Предупреждение", "Сохранить изменения?", Ui::Icon::Question, Ui::Buttons::YesNoCancel)) {
    case Ui::Answer::Yes: return save();
    case Ui::Answer::No: return true;
    default: return false;
  }
}

}  // namespace quillon
