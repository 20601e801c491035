#pragma once
// The window listing what "Проверить" or "Сравнить с файлом…" found. A line activated (double click or
// Enter) hands its element to `open`, which selects it and opens its dialog over this window.
#include <QDialog>
#include <functional>

namespace quillon {
struct Review;
}

class QListView;

namespace quillon::gui {

class ReviewDialog final : public QDialog {
 public:
  // `review` must outlive the window.
  ReviewDialog(const Review& review, std::function<void(int element)> open, QWidget* parent);
  // What a change not made yet would do: Применить accepts the window, Отмена rejects it. A line
  // activated does nothing.
  struct Preview {};
  ReviewDialog(const Review& review, Preview, QWidget* parent);
  QListView* lines() const { return lines_; }

 private:
  void build(const Review& review, bool preview, std::function<void(int element)> open);
  QListView* lines_;
};

}  // namespace quillon::gui
