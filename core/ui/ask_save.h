#pragma once
#include <functional>

namespace quillon {

class Ui;

// Before unsaved changes would be dropped: "Сохранить изменения?" with Yes / No / Cancel. Yes runs
// `save`. True when the caller may go on (nothing to lose, saved, or the user chose No).
bool confirmDiscard(Ui& ui, bool modified, const std::function<bool()>& save);

}  // namespace quillon
