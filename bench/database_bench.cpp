// A 200 000-element zener-diode database: load, save, the element list, search, and an add with its
// duplicate test. Run: build/bench/quillon-bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "generated.h"
#include "database/dan_editor.h"
#include "formats/database_file.h"
#include "kinds/kinds.h"
#include "ui/dialog_model.h"
#include "ui/ui.h"

using namespace quillon;

namespace {

constexpr int kElements = 200000;

const std::string& databaseBytes() {
  static const std::string bytes = bench::zenerDatabase(kElements);
  return bytes;
}

// Answers every question with Yes and every dialog with OK after typing a type name.
class QuietUi : public Ui {
 public:
  Answer message(const std::string&, const std::string&, Icon, Buttons) override { return Answer::Yes; }
  std::optional<std::string> chooseOpenFile(const std::vector<Filter>&, const std::string& = {}) override {
    return std::nullopt;
  }
  std::optional<std::string> chooseSaveFile(const std::vector<Filter>&) override { return std::nullopt; }
  bool runDialog(DialogModel& m) override {
    m.setText(1009, "BZX55C199999");
    return true;
  }
};

struct Opened {
  QuietUi ui;
  DanEditor editor{ui};
  std::string path;
  Opened() {
    path = (std::filesystem::temp_directory_path() / "quillon-bench.dan").string();
    std::ofstream(path, std::ios::binary) << databaseBytes();
    editor.openPath(path);
  }
  ~Opened() { std::remove(path.c_str()); }
};

void BM_Load(benchmark::State& state) {
  const std::string& bytes = databaseBytes();
  for (auto _ : state) benchmark::DoNotOptimize(loadDatabase(bytes, *kindBySignature("SPECIFIC_DAN_STAB")));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  const auto loaded = loadDatabase(databaseBytes(), *kindBySignature("SPECIFIC_DAN_STAB"));
  for (auto _ : state)
    benchmark::DoNotOptimize(saveDatabase("TSR28", "SPECIFIC_DAN_STAB", 0, loaded.db.elements, *kindBySignature("SPECIFIC_DAN_STAB")));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(databaseBytes().size()));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_OpenFile(benchmark::State& state) {
  Opened o;
  for (auto _ : state) benchmark::DoNotOptimize(o.editor.openPath(o.path));
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond);

// What a view's reset costs, and what it then reads: one screenful of lines.
void BM_ListRebuildAndScreenful(benchmark::State& state) {
  Opened o;
  for (auto _ : state) {
    benchmark::DoNotOptimize(o.editor.elementCount());
    for (int row = 100000; row < 100040; ++row) benchmark::DoNotOptimize(o.editor.listLine(row));
  }
}
BENCHMARK(BM_ListRebuildAndScreenful)->Unit(benchmark::kMicrosecond);

void BM_SearchLastElement(benchmark::State& state) {
  Opened o;
  for (auto _ : state) o.editor.search("bzx55c199999");
}
BENCHMARK(BM_SearchLastElement)->Unit(benchmark::kMillisecond);

void BM_AddWithDuplicateTestThenDelete(benchmark::State& state) {
  Opened o;
  for (auto _ : state) {
    o.editor.add();
    o.editor.remove();
  }
}
BENCHMARK(BM_AddWithDuplicateTestThenDelete)->Unit(benchmark::kMillisecond);

void BM_DeleteFirst(benchmark::State& state) {
  Opened o;
  for (auto _ : state) {
    o.editor.setCurrentIndex(0);
    o.editor.remove();
    if (o.editor.elementCount() < kElements / 2) {
      state.PauseTiming();
      o.editor.openPath(o.path);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_DeleteFirst)->Unit(benchmark::kMillisecond);

}  // namespace
