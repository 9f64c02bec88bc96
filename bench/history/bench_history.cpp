// One fill of the call-history list ("All": every row) for tables of 1,000 to 100,000
// rows, on Qt's offscreen platform with the dialog open. The fill should grow linearly.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/history/history_dialog.h"
#include "app/store/app_state.h"
#include "platform/ui/application.h"

namespace {

// A database file with `rows` history rows of mixed directions, outcomes and lengths.
class HistoryFile {
 public:
  explicit HistoryFile(int rows) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvx_bench_history_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    tvx::app::Database& db = tvx::app::app_state().cfg_db;
    if (!db.open((dir_ / "TVXcfgV2.dat").string())) std::abort();
    const std::string sql =
        "create table history(id integer primary key, number text, time text, type integer, length integer, "
        "answered integer);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
        std::to_string(rows) +
        ") insert into history(number, time, type, length, answered) "
        "select 1000 + i % 9000, datetime('2026-01-01', '+' || i || ' minutes'), 1 + i % 2, i % 4000, i % 4 from n;";
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  ~HistoryFile() {
    tvx::app::app_state().cfg_db.close();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

 private:
  std::filesystem::path dir_;
};

void BM_FillAll(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  HistoryFile file(rows);
  tvx::app::tv_history dialog;
  // The timed fills run inside the dialog's modal loop, after its own first fill.
  QTimer::singleShot(0, &dialog, [&] {
    for (auto _ : state) dialog.FillList(0, 0);
    if (dialog.list() == nullptr || dialog.list()->item_count() != rows) state.SkipWithError("wrong row count");
    dialog.end_dialog(tvx::ui::kIdOk);
  });
  dialog.do_modal();
  state.SetComplexityN(rows);
  state.counters["us_per_row"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tvx::ui::Application app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
