// Windows-1251 to UTF-8 and back, on the texts the handbook's files hold: Cyrillic words between type names
// and digits, as one long text and as many short fields (what a dump or an import converts one by one).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "generated.h"
#include "core/archive/codec.h"

using namespace quillon;

namespace {

// Built on the first call and kept for the rest of the run, so later benchmarks reuse the same
// strings. The index wraps round the fifteen words: field 15 is the first word again.
const std::vector<std::string>& utf8Fields() {
  static const std::vector<std::string> fields = [] {
    const char* words[] = {"Красный", "KT315A", "Синий", "Отечественные", "3,3 В", "Зелёный", "SOD-80", "№ 5",
                           "Импортные", "25 °C", "Белый", "BZX55C3V3", "Прецизионные", "—", "Оранжевый"};
    std::vector<std::string> out;
    for (int i = 0, n = bench::scaled(100000); i < n; ++i) out.emplace_back(words[i % std::size(words)]);
    return out;
  }();
  return fields;
}

std::string joined(const std::vector<std::string>& fields) {
  std::string all;
  // The space follows the last field too, so the text is one byte longer per field than the fields
  // together.
  for (const auto& f : fields) all += f + ' ';
  return all;
}

const std::vector<std::string>& cp1251Fields() {
  static const std::vector<std::string> fields = [] {
    std::vector<std::string> out;
    // Dereferenced untested: a word added to the list above needs a Windows-1251 form for every
    // character.
    for (const auto& f : utf8Fields()) out.push_back(*utf8ToCp1251(f));
    return out;
  }();
  return fields;
}

const std::vector<std::string>& fieldsIn(bool utf8) { return utf8 ? utf8Fields() : cp1251Fields(); }

template <class Convert>
void Text(benchmark::State& state, Convert convert, bool utf8) {
  const std::string text = joined(fieldsIn(utf8));
  for (auto _ : state) benchmark::DoNotOptimize(convert(text));
  // Counts input bytes. A Cyrillic letter takes two in UTF-8 and one in Windows-1251, so equal
  // byte rates in the two directions do not mean equal numbers of characters.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

template <class Convert>
void Fields(benchmark::State& state, Convert convert, bool utf8) {
  // Fetched ahead of the timed loop, since the first call builds the list.
  const auto& fields = fieldsIn(utf8);
  for (auto _ : state)
    for (const auto& f : fields) benchmark::DoNotOptimize(convert(f));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fields.size()));
}

const auto kStrict = [](std::string_view s) { return utf8ToCp1251(s); };
const auto kLossy = [](std::string_view s) { return utf8ToCp1251Lossy(s); };
const auto kToUtf8 = [](std::string_view s) { return cp1251ToUtf8(s); };
// The flag must name the encoding the converter reads: true for the two that take UTF-8, false for
// kToUtf8.
BENCHMARK_CAPTURE(Text, Utf8ToCp1251, kStrict, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Fields, Utf8ToCp1251, kStrict, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Text, Utf8ToCp1251Lossy, kLossy, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Text, Cp1251ToUtf8, kToUtf8, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Fields, Cp1251ToUtf8, kToUtf8, false)->Unit(benchmark::kMicrosecond);

}  // namespace
