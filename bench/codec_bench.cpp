// Windows-1251 to UTF-8 and back, on the texts the handbook's files hold: Cyrillic words between type names
// and digits, as one long text and as many short fields (what a dump or an import converts one by one).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "archive/codec.h"

using namespace quillon;

namespace {

const std::vector<std::string>& utf8Fields() {
  static const std::vector<std::string> fields = [] {
    const char* words[] = {"Красный", "KT315A", "Синий", "Отечественные", "3,3 В", "Зелёный", "SOD-80", "№ 5",
                           "Импортные", "25 °C", "Белый", "BZX55C3V3", "Прецизионные", "—", "Оранжевый"};
    std::vector<std::string> out;
    for (int i = 0; i < 100000; ++i) out.emplace_back(words[i % std::size(words)]);
    return out;
  }();
  return fields;
}

std::string joined(const std::vector<std::string>& fields) {
  std::string all;
  for (const auto& f : fields) all += f + ' ';
  return all;
}

const std::vector<std::string>& cp1251Fields() {
  static const std::vector<std::string> fields = [] {
    std::vector<std::string> out;
    for (const auto& f : utf8Fields()) out.push_back(*utf8ToCp1251(f));
    return out;
  }();
  return fields;
}

void BM_Utf8ToCp1251Text(benchmark::State& state) {
  const std::string text = joined(utf8Fields());
  for (auto _ : state) benchmark::DoNotOptimize(utf8ToCp1251(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToCp1251Text)->Unit(benchmark::kMicrosecond);

void BM_Utf8ToCp1251Fields(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& f : utf8Fields()) benchmark::DoNotOptimize(utf8ToCp1251(f));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * utf8Fields().size()));
}
BENCHMARK(BM_Utf8ToCp1251Fields)->Unit(benchmark::kMicrosecond);

void BM_Utf8ToCp1251LossyText(benchmark::State& state) {
  const std::string text = joined(utf8Fields());
  for (auto _ : state) benchmark::DoNotOptimize(utf8ToCp1251Lossy(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToCp1251LossyText)->Unit(benchmark::kMicrosecond);

void BM_Cp1251ToUtf8Text(benchmark::State& state) {
  const std::string text = joined(cp1251Fields());
  for (auto _ : state) benchmark::DoNotOptimize(cp1251ToUtf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Cp1251ToUtf8Text)->Unit(benchmark::kMicrosecond);

void BM_Cp1251ToUtf8Fields(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& f : cp1251Fields()) benchmark::DoNotOptimize(cp1251ToUtf8(f));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cp1251Fields().size()));
}
BENCHMARK(BM_Cp1251ToUtf8Fields)->Unit(benchmark::kMicrosecond);

// Every code point of the code page, and as many that it lacks.
void BM_UnicodeToCp1251(benchmark::State& state) {
  std::vector<char32_t> cps;
  for (int b = 0; b < 256; ++b) {
    cps.push_back(cp1251ToUnicode(static_cast<unsigned char>(b)));
    cps.push_back(0x0500 + static_cast<char32_t>(b));
  }
  for (auto _ : state)
    for (const char32_t cp : cps) benchmark::DoNotOptimize(unicodeToCp1251(cp));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cps.size()));
}
BENCHMARK(BM_UnicodeToCp1251);

}  // namespace
