// The family table at 200 000 bipolar transistors of 38 columns: the rows of the family, a sort by a
// number column and by the type names, and a filter over every cell. Run: build/bench/quillon-bench
// --benchmark_filter=Table
#include <benchmark/benchmark.h>

#include <random>

#include "generated.h"
#include "core/engine/kind.h"
#include "core/kinds/kinds.h"
#include "core/table/family_table.h"
#include "core/ui/code_table.h"

using namespace quillon;

namespace {

// Times FamilyTable::refresh over one generated family, under a changing sort or filter. The
// elements and the table are function-local statics shared by the benchmarks, so a sort or filter
// set by one stays in force for the next. Each benchmark therefore resets the settings it does not
// measure before its loop, then sets its own and calls refresh. Generating the elements also
// happens before the loop, in whichever benchmark asks first.
const int kRows = quillon::bench::scaled(200000);

const KindHandler& tranz() { return *kindBySignature("SPECIFIC_DAN_TRANZ"); }

// Made as a paste makes them: a new element of the family with some cells typed.
const std::vector<Element>& family() {
  // Built once, on the first call. The fixed seed repeats the same random numbers on each run, so
  // timings of two runs compare like with like.
  static const std::vector<Element> elements = [] {
    const KindHandler& h = tranz();
    const KindForm& f = *h.formOfSubgroup(0);
    // Needed only to look up the controls behind the columns; the benchmarks use the table from
    // table() instead.
    FamilyTable t(h, f, "BT");
    const Element base = h.blank(f, "BT");
    std::mt19937 random(7);
    // Gives the control's id, which withControls wants, where columnOf gives the column's
    // position. 0 stands for a field without a column.
    const auto column = [&](const char* field) {
      for (size_t k = 0; k < t.columns().size(); ++k)
        if (std::string(t.columns()[k].field) == field) return t.columns()[k].control->id;
      return 0;
    };
    const KindForm* owner = &f;
    const int type = column("typeName"), ic = column("icMax"), uce = column("uceMax"), h21 = column("h21e");
    std::vector<Element> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      // One row might read KT40317, 1250,7, 60 and 120...480. Type names have 100 000 possible
      // values, so 200 000 rows are bound to repeat some, and the sort by text meets ties.
      out.push_back(h.withControls(base, f,
                                   {{owner, type, "KT" + std::to_string(random() % 100000)},
                                    {owner, ic, std::to_string(random() % 5000) + "," + std::to_string(random() % 10)},
                                    {owner, uce, std::to_string(random() % 1500)},
                                    {owner, h21, std::to_string(random() % 300) + "..." + std::to_string(random() % 900)}}));
    }
    return out;
  }();
  return elements;
}

FamilyTable& table() {
  static FamilyTable t(tranz(), *tranz().formOfSubgroup(0), "BT");
  return t;
}

// The result is -1 for a missing field, the same value the benchmarks pass to mean no particular
// column, so the field names here must match the table's.
int columnOf(const char* field) {
  for (size_t k = 0; k < table().columns().size(); ++k)
    if (std::string(table().columns()[k].field) == field) return static_cast<int>(k);
  return -1;
}

void TableRowsOfTheFamily(benchmark::State& state) {
  const auto& e = family();
  table().setSort(-1, false);
  table().setFilter("", -1);
  for (auto _ : state) {
    table().refresh(e);
    benchmark::DoNotOptimize(table().rows().data());
  }
  state.counters["columns"] = static_cast<double>(table().columns().size());
}
BENCHMARK(TableRowsOfTheFamily)->Unit(benchmark::kMillisecond);

void TableSortByNumber(benchmark::State& state) {
  const auto& e = family();
  table().setFilter("", -1);
  for (auto _ : state) {
    table().setSort(columnOf("icMax"), false);
    table().refresh(e);
    benchmark::DoNotOptimize(table().rows().data());
  }
}
BENCHMARK(TableSortByNumber)->Unit(benchmark::kMillisecond);

void TableSortByText(benchmark::State& state) {
  const auto& e = family();
  table().setFilter("", -1);
  for (auto _ : state) {
    table().setSort(columnOf("typeName"), true);
    table().refresh(e);
    benchmark::DoNotOptimize(table().rows().data());
  }
}
BENCHMARK(TableSortByText)->Unit(benchmark::kMillisecond);

void TableFilterAnyCell(benchmark::State& state) {
  const auto& e = family();
  table().setSort(-1, false);
  for (auto _ : state) {
    table().setFilter("777", -1);
    table().refresh(e);
    benchmark::DoNotOptimize(table().rows().data());
  }
  // Taken from the last refresh; it shows how many rows the filter let through.
  state.counters["kept"] = static_cast<double>(table().rows().size());
}
BENCHMARK(TableFilterAnyCell)->Unit(benchmark::kMillisecond);

void TableFilterOneColumn(benchmark::State& state) {
  const auto& e = family();
  table().setSort(-1, false);
  for (auto _ : state) {
    // The same text as in TableFilterAnyCell, so the two timings differ by how many columns the
    // filter is given.
    table().setFilter("777", columnOf("typeName"));
    table().refresh(e);
    benchmark::DoNotOptimize(table().rows().data());
  }
}
BENCHMARK(TableFilterOneColumn)->Unit(benchmark::kMillisecond);

}  // namespace
