#pragma once
// The window listing what "Проверить" or "Сравнить с файлом…" found. A line activated (double click or
// Enter) hands its element to `open`, which selects it and opens its dialog over this window.
#include <QDialog>
#include <functional>

namespace quillon {
struct Review;
}

class QCheckBox;
class QListView;

namespace quillon::gui {

class ReviewDialog final : public QDialog {
 public:
  // `review` must outlive the window.
  ReviewDialog(const Review& review, std::function<void(int element)> open, QWidget* parent);
  // What a change not made yet would do: Применить accepts the window, Отмена rejects it. A line
  // activated does nothing. With an `option`, a check box (off at first) offers more, and while it is
  // checked the window lists `withOption` instead.
  struct Preview {
    QString option;
    const Review* withOption = nullptr;
  };
  ReviewDialog(const Review& review, Preview, QWidget* parent);
  QListView* lines() const { return lines_; }
  bool optionChosen() const;

 private:
  void build(const Review& review, bool preview, std::function<void(int element)> open, const Preview& more);
  QListView* lines_;
  QCheckBox* option_ = nullptr;
};

}  // namespace quillon::gui
