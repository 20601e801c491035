#pragma once
// The journals found at start in one window: which file, when, how many changes; Восстановить /
// Не восстанавливать / Позже for the lines chosen, or for all of them.
#include <QDialog>
#include <vector>

#include "core/document/offer.h"

class QTreeWidget;

namespace quillon::gui {

class RecoveryWindow final : public QDialog {
  Q_OBJECT
 public:
  explicit RecoveryWindow(const std::vector<JournalLine>& lines, QWidget* parent = nullptr);

  // What was decided for each line, in order: Позже for a line left undecided, and for every line when
  // the window is closed by Escape or its close box.
  std::vector<RecoveryChoice> choices() const;
  QTreeWidget* list() const { return list_; }

 private:
  // Decided for the lines chosen (or all); once every line has its decision, the window closes.
  void decide(RecoveryChoice choice, bool all);

  QTreeWidget* list_;
  std::vector<RecoveryChoice> choices_;
  std::vector<bool> decided_;
};

}  // namespace quillon::gui
