#pragma once
#include <string>
#include <vector>

namespace quillon {

// What "Проверить" and "Сравнить с файлом…" found, for a window listing it.
struct ReviewLine {
  std::string text;  // UTF-8
  int element = -1;  // the element it is about, in the list; -1: none here (one the other file holds)
};
struct Review {
  std::string caption;  // UTF-8
  std::vector<ReviewLine> lines;
};

}  // namespace quillon
