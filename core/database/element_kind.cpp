/*
 * Holds the fixed table of element kinds and two searches over it. The table is built on the first
 * call and never changes, so pointers into it stay good for the rest of the run. A kind is found
 * by its position or its signature, and a subgroup by its code within a kind; both searches are
 * linear and report failure with nullptr or -1.
 */
#include "database/element_kind.h"

namespace quillon {

// Rows must stand in order of their index, because DeclaredKind::kind() takes one by position:
// kindIndex 5 yields DERGPRED. A version tag alone does not name a kind: TSR27 is the previous tag
// of STAB and the current one of DIOD. Subgroup codes differ in this, as no code is used by two
// kinds.
const std::array<ElementKind, kKindCount>& elementKinds() {
  static const std::array<ElementKind, kKindCount> kinds = {{
      {0, "STAB", "SPECIFIC_DAN_STAB", "Стабилитроны и стабисторы", "TSR27", "TSR28", {}},
      {1, "DIOD", "SPECIFIC_DAN_DIOD", "Диоды", "TSR26", "TSR27", {{"Обычные", 5}, {"Излучающие", 6}}},
      {2, "TRANZ", "SPECIFIC_DAN_TRANZ", "Транзисторы", "TSR46", "TSR47",
       {{"Биполярные", 0}, {"Полевые", 1}, {"Однопереходные", 2}, {"Цифровые", 3},
        {"СВЧ GaAs полевые транзисторы", 4}}},
      {3, "VAR", "SPECIFIC_DAN_VAR", "Варикапы", "TSR31", "TSR32", {}},
      {4, "KORPUS", "SPECIFIC_DAN_KORPUS", "Корпуса", "TSR38", "TSR39", {}},
      {5, "DERGPRED", "SPECIFIC_DAN_DERGPRED", "Держатели предохранителей", "TSR41", "TSR42", {}},
      {6, "OPTP", "SPECIFIC_DAN_OPTP", "Оптопары", "TSR46", "TSR47",
       {{"Диодные", 7}, {"Транзисторные", 8}, {"Тиристорные", 9}}},
      {7, "FOTOALEM", "SPECIFIC_DAN_FOTOALEM", "Фотоэлементы", "TSR10", "TSR11",
       {{"Фотодиоды", 10}, {"Фототранзисторы", 11}}},
      {8, "MS", "SPECIFIC_DAN_MS", "Микросхемы", "TSR21", "TSR22",
       {{"Видеодемодулятор", 12},
        {"Декодер цветности PAL", 13},
        {"Декодер цветности SECAM", 14},
        {"Цифровой декодер цветности SECAM", 32},
        {"Декодер цветности NTSC", 22},
        {"Декодер цветности PAL/NTSC", 23},
        {"Цифровой декодер цветности MUSE-NTSC", 33},
        {"Корректор сигнала яркости", 15},
        {"Корректор цветовых переходов", 16},
        {"Синхропроцессор", 17},
        {"Выходной каскад кадровой развертки", 18},
        {"Приемник ИК сигналов системы ДУ", 19},
        {"Передатчик команд ИК системы ДУ", 24},
        {"Схема управления импульсным ИП с мощным транзистором", 20},
        {"Цифровая линия задержки на одну строку", 21},
        {"УНЧ", 25},
        {"Стереодекодер звуковых сигналов", 28},
        {"Переключатель видеосигналов", 29},
        {"Переключатель аудиосигналов", 30},
        {"Переключатель аудио и видеосигналов", 31},
        {"Переключатель RGB сигналов", 34},
        {"Переключатель диапазонов селектора каналов", 35},
        {"Идентификатор видеосигнала", 36},
        {"ЦАП", 37},
        {"АЦП", 38},
        {"Программируемый счетчик", 39},
        {"Стабилизаторы", 40},
        {"Преобразователь форматов", 41},
        {"Цифровой комбинированный фильтр", 42}}},
      {9, "PIN", "SPECIFIC_DAN_PIN", "Обозначение выводов", "TSR12", "TSR13", {}},
      {10, "PEREKL", "SPECIFIC_DAN_PEREKL", "Переключатели", "TSR10", "TSR11",
       {{"DIP переключатель", 26}, {"Клавишные (рокерные)", 27}}},
      {11, "MK", "SPECIFIC_DAN_MK", "Микроконтроллеры", "TSR12", "TSR13", {}},
      {12, "SMD_CODES", "SPECIFIC_DAN_SMD_CODES", "SMD коды", "TSR14", "TSR15", {}},
      {13, "ARDUINO", "SPECIFIC_DAN_ARDUINO", "Arduino", "", "",
       {{"Контроллеры", 43},
        {"Платы расширения", 44},
        {"Индикаторы LCD", 45},
        {"Серво привод", 46},
        {"Bluetooth", 47},
        {"Датчики расстояния", 48},
        {"Датчики температуры, влажности, давления", 49}}},
      {14, "CN", "SPECIFIC_DAN_CN", "Разъемы", "TSR00", "TSR10", {}},
  }};
  return kinds;
}

// Length counts as well as bytes, so a signature with trailing characters does not match.
const ElementKind* kindBySignature(std::string_view signature) {
  for (const auto& k : elementKinds())
    if (signature == k.signature) return &k;
  return nullptr;
}

// Position and code differ, as the lists are not all sorted by code: in MS code 32 is the fourth
// entry and gives 3. A kind with an empty list gives -1 for every code.
int subgroupPosition(const ElementKind& kind, int subgroupCode) {
  for (size_t i = 0; i < kind.subgroups.size(); ++i)
    if (kind.subgroups[i].code == subgroupCode) return static_cast<int>(i);
  return -1;
}

}  // namespace quillon
