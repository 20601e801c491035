// A 200 000-element zener-diode database: load, save, the element list, search, and an add with its
// duplicate test. Run: build/bench/quillon-bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "generated.h"
#include "core/database/dan_editor.h"
#include "core/document/journal.h"
#include "core/formats/database_file.h"
#include "core/kinds/kinds.h"
#include "core/ui/dialog_model.h"
#include "core/ui/file_guard.h"
#include "core/ui/ui.h"

using namespace quillon;

namespace {

const int kElements = bench::scaled(200000);
// The last element's type name, and one of the middle.
const std::string kLastName = "BZX55C" + std::to_string(kElements - 1);
const int kMiddle = kElements / 2;

// The editors' recovery journals go to a folder of the bench's own, on the disk /tmp is on.
const bool stateFolder = [] {
  const auto folder = std::filesystem::temp_directory_path() / "quillon-bench-state";
  std::filesystem::remove_all(folder);
  ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
  return true;
}();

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
    m.setText(1009, kLastName);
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

// What Save reads first when size and time agree with what was loaded: the whole file, hashed.
void BM_CheckBeforeSave(benchmark::State& state) {
  Opened o;
  const FileStamp stamp = *o.editor.diskStamp();
  for (auto _ : state) benchmark::DoNotOptimize(changedOnDisk(o.path, stamp));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stamp.size));
}
BENCHMARK(BM_CheckBeforeSave)->Unit(benchmark::kMillisecond);

// What a view's reset costs, and what it then reads: one screenful of lines.
void BM_ListRebuildAndScreenful(benchmark::State& state) {
  Opened o;
  for (auto _ : state) {
    benchmark::DoNotOptimize(o.editor.elementCount());
    for (int row = kMiddle; row < std::min(kMiddle + 40, kElements); ++row) benchmark::DoNotOptimize(o.editor.listLine(row));
  }
}
BENCHMARK(BM_ListRebuildAndScreenful)->Unit(benchmark::kMicrosecond);

// From the first element, as typed into the list's search box: every type name but the last passed over.
void BM_SearchLastElement(benchmark::State& state) {
  Opened o;
  std::string typed = kLastName;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto _ : state) {
    o.editor.setCurrentIndex(0);
    o.editor.search(typed);
  }
  if (o.editor.currentIndex() != kElements - 1) state.SkipWithError("the search did not reach the last element");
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

// What the journal adds to a change: one cell of one element edited, journalled (appended and flushed to
// the disk) before it is applied. The first change's copy of the file is made before timing.
void BM_CellEditJournalled(benchmark::State& state) {
  Opened o;
  Element e = o.editor.collection(o.editor.listKind())[static_cast<size_t>(kMiddle)];
  o.editor.replaceElement(kMiddle, e, "правка");  // unchanged: no step
  int n = 0;
  e.setText(0, "first");
  o.editor.replaceElement(kMiddle, e, "правка");
  for (auto _ : state) {
    e.setText(0, "BZX" + std::to_string(++n));
    o.editor.replaceElement(kMiddle, e, "правка");
  }
}
BENCHMARK(BM_CellEditJournalled)->Unit(benchmark::kMillisecond);

// A step over the whole list (a merge with a file that changes the first and the last element), and the
// bytes it adds to the journal: the two elements, not the list. The journal itself (the first change's) is
// made before timing.
void BM_MergeStepJournalled(benchmark::State& state) {
  struct Chooser : QuietUi {
    std::vector<std::string> files;
    std::optional<std::string> chooseOpenFile(const std::vector<Filter>&, const std::string& = {}) override {
      return files[next++ % files.size()];
    }
    size_t next = 0;
  };
  const KindHandler& kind = *kindBySignature("SPECIFIC_DAN_STAB");
  auto theirs = loadDatabase(databaseBytes(), kind).db.elements;
  theirs.front().setText(0, "FIRST");
  theirs.back().setText(0, "LAST");
  const auto dir = std::filesystem::temp_directory_path();
  const std::string base = (dir / "quillon-bench-base.dan").string(), other = (dir / "quillon-bench-theirs.dan").string();
  std::ofstream(base, std::ios::binary) << databaseBytes();
  std::ofstream(other, std::ios::binary) << saveDatabase("TSR28", "SPECIFIC_DAN_STAB", 0, theirs, kind);
  Chooser ui;
  ui.files = {base, other};
  DanEditor editor(ui);
  const std::string path = (dir / "quillon-bench.dan").string();
  std::ofstream(path, std::ios::binary) << databaseBytes();
  editor.openPath(path);
  editor.merge();
  editor.undo();
  uintmax_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const uintmax_t before = std::filesystem::file_size(editor.journalFile());
    state.ResumeTiming();
    editor.merge();
    state.PauseTiming();
    added += std::filesystem::file_size(editor.journalFile()) - before;
    editor.undo();
    state.ResumeTiming();
  }
  state.counters["journal bytes a step"] =
      static_cast<double>(added) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  std::remove(base.c_str());
  std::remove(other.c_str());
  std::remove(path.c_str());
}
BENCHMARK(BM_MergeStepJournalled)->Unit(benchmark::kMillisecond);

// The part of that step the journal adds: the runs kept and the records changed, worked out.
void BM_SpliceStep(benchmark::State& state) {
  const KindHandler& kind = *kindBySignature("SPECIFIC_DAN_STAB");
  const auto before = loadDatabase(databaseBytes(), kind).db.elements;
  auto after = before;
  after.front().setText(0, "FIRST");
  after.back().setText(0, "LAST");
  for (auto _ : state) {
    EncodedEdit js;
    spliceStep(js, before, after, [](const Element& e) { return std::string(e.text(0)); });
    benchmark::DoNotOptimize(js.rows.data());
  }
}
BENCHMARK(BM_SpliceStep)->Unit(benchmark::kMillisecond);

// 10 000 changes of the 200 000-element database read back from a journal and made again (scaled alike).
void BM_RecoverTenThousandSteps(benchmark::State& state) {
  std::string journal;
  Opened o;
  {
    const int kind = o.editor.listKind();
    for (int k = 0, steps = bench::scaled(10000); k < steps; ++k) {
      Element e = o.editor.collection(kind)[static_cast<size_t>(k * 19 % kElements)];
      e.setText(0, "R" + std::to_string(k));
      if (k % 10 == 9)
        o.editor.undo();
      else
        o.editor.replaceElement(k * 19 % kElements, std::move(e), "правка");
    }
    journal = o.editor.journalFile();
  }
  for (auto _ : state) {
    std::string error;
    const auto j = readJournal(journal, error);
    bool changed = false;
    const auto base = journalBase(*j, changed, error);
    QuietUi ui;
    DanEditor editor(ui);
    editor.restore(*j, *base, changed);
    benchmark::DoNotOptimize(editor.elementCount());
  }
}
BENCHMARK(BM_RecoverTenThousandSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
