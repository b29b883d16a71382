// One sampling of all 27 statistics (codes 1..27 in list order, quantiles
// as a typical study enters them) on Gaussian samples of 100, 1000 and
// 10000 values. Each iteration restores N (the F-ratio sets it) and refills
// the sample, which the sorting statistics leave sorted; the refill is a
// copy of N values, measured on its own by BM_RefillOnly.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "console/console.h"
#include "records/editions.h"
#include "records/state.h"
#include "statistics/statistic_catalogue.h"
#include "terminal/scripted_terminal.h"

namespace {

struct Study {
  explicit Study(int n) : console(terminal, wb::kRovak.name), state(wb::kRovak, console), size(n) {
    std::mt19937_64 engine(20240601);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    sample.resize(static_cast<std::size_t>(n));
    for (float& x : sample) x = gauss(engine);
    // t 1.962, chi-square 913.3 and 1088.5, and both groups of N/2 values
    // (degrees of freedom N/2 - 1 each).
    const float half = static_cast<float>(n) / 2;
    state.inference = {1.962f, 1.962f, 913.3f, 1088.5f, half, half};
    state.change_sample().positions_through(n);
  }

  void refill() {
    wb::SampleChange change = state.change_sample(wb::SampleChange::Kind::new_sample);
    change.set_sample_size(static_cast<float>(size));
    std::copy(sample.begin(), sample.end(), change.positions_through(size) + 1);
  }

  void all_statistics() {
    for (const wb::StatisticRow& row : wb::statistic_catalogue())
      if (row.handler != nullptr)
        row.handler({state.sampling, state.inference, state.edition.precision, row.code});
  }

  wb::ScriptedTerminal terminal;
  wb::Console console;
  wb::State state;
  int size;
  std::vector<float> sample;
};

void BM_AllStatistics(benchmark::State& bench) {
  Study study(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    study.refill();
    study.all_statistics();
    benchmark::DoNotOptimize(study.state.sampling.results.value(27));
  }
  bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_AllStatistics)->Arg(100)->Arg(1000)->Arg(10000);

void BM_RefillOnly(benchmark::State& bench) {
  Study study(static_cast<int>(bench.range(0)));
  for (auto _ : bench) {
    study.refill();
    benchmark::DoNotOptimize(study.state.sample().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RefillOnly)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
