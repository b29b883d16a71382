// Generating samples: 10^6 values of each distribution in each edition, on
// its own generator and on the long stream, against 10^6 plain uniforms of
// the generator.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "records/editions.h"
#include "records/sampling_context.h"
#include "records/state.h"
#include "simulation/clock_seeded_generator.h"
#include "simulation/distribution_catalogue.h"
#include "simulation/generic_uniform_source.h"
#include "simulation/philox_generator.h"
#include "simulation/simulation.h"
#include "simulation/twenty_four_bit_generator.h"
#include "terminal/scripted_terminal.h"

namespace {

// A million values an iteration makes the times easy to convert: 1 ms an iteration is 1 ns a
// value, in the plain loop and in the sample loop alike.
constexpr int kValues = 1'000'000;

// The time of day is fixed, not read from the machine, so the generator is handed the same time in
// each run and timings stay comparable.
std::unique_ptr<wb::UniformSource> make_rovak() {
  return std::make_unique<wb::ClockSeededGenerator>([] { return wb::TimeOfDay{13, 7, 42, 63}; });
}
std::unique_ptr<wb::UniformSource> make_rovin() {
  return std::make_unique<wb::TwentyFourBitGenerator>();
}
std::unique_ptr<wb::UniformSource> make_rovak_long() {
  return std::make_unique<wb::PhiloxGenerator>(wb::kRovakLongStream, 0);
}
std::unique_ptr<wb::UniformSource> make_rovin_long() {
  return std::make_unique<wb::PhiloxGenerator>(wb::kRovinLongStream, 0);
}
// BM_Sample receives pointers to these editions and runs long after registration, so they need
// static storage.
constexpr wb::Edition kRovak = wb::with_uniform_source(wb::kRovak, &make_rovak);
constexpr wb::Edition kRovin = wb::with_uniform_source(wb::kRovin, &make_rovin);
constexpr wb::Edition kRovakLong = wb::with_uniform_source(wb::kRovak, &make_rovak_long);
constexpr wb::Edition kRovinLong = wb::with_uniform_source(wb::kRovin, &make_rovin_long);

// The editions as the benchmarks name them.
struct Stream {
  const wb::Edition* edition;
  // Two entries are built from each base edition, so the label here is what keeps their benchmark
  // names apart.
  std::string_view name;
};
constexpr Stream kStreams[] = {{&kRovak, "ROVAK"},
                               {&kRovin, "ROVIN"},
                               {&kRovakLong, "ROVAK-philox"},
                               {&kRovinLong, "ROVIN-philox"}};

// The generator comes by value, so a run advances its own copy. Its concrete type is a template
// argument, which lets the compiler settle the call to next_uniform without the virtual interface.
template <class Generator>
void BM_PlainUniforms(benchmark::State& bench, Generator generator) {
  for (auto _ : bench) {
    double sum = 0;
    for (int k = 0; k < kValues; ++k) sum += generator.next_uniform();
    // Without a use of the sum the compiler could drop the whole loop.
    benchmark::DoNotOptimize(sum);
  }
  bench.SetItemsProcessed(bench.iterations() * kValues);
}

// Forwards each uniform through the virtual interface, so the sample loop
// runs its generic form: what a virtual call per uniform would cost.
class Forwarding final : public wb::GenericUniformSource {
 public:
  explicit Forwarding(std::unique_ptr<wb::UniformSource> inner) : inner_(std::move(inner)) {}
  double next_uniform() override { return inner_->next_uniform(); }
  void seed_for_pass() override { inner_->seed_for_pass(); }

 private:
  std::unique_ptr<wb::UniformSource> inner_;
};

// The set-up is done once, ahead of the timed loop. The console is built on the terminal and the
// state on the console, so their declaration order matters.
void BM_Sample(benchmark::State& bench, const wb::Edition* edition, int code, bool forwarded) {
  wb::ScriptedTerminal terminal;
  wb::Console console(terminal, "BENCH");
  wb::State state(*edition, console);
  state.run.pi = static_cast<double>(4.0L * std::atan(1.0L));
  state.uniform->seed_for_pass();
  // The wrapper takes over the generator already seeded. This has to come before the context
  // below, which is built from the state as it then stands.
  if (forwarded) state.uniform = std::make_unique<Forwarding>(std::move(state.uniform));
  wb::DistributionParameters& d = state.distribution;
  d.distribution_code = static_cast<float>(code);
  // Code 9 gets 0.1, code 7 gets 1.5 and any other code 3, so one set of assignments serves
  // whichever distribution is being measured.
  d.alpha = code == 9 ? 0.1f : code == 7 ? 1.5f : 3;  // CN share, Weibull shape, gamma terms
  d.k = 3;
  d.lambda = code == 17 ? 3 : 2;
  d.mu = 0;
  d.sigma = 1;
  d.n = code == 16 ? 10 : 3;  // binomial trials, chi-squared terms
  d.p = 0.3;
  state.change_sample().set_sample_size(kValues);
  const wb::SamplingContext context(state);
  // Sampling numbers start at 1 and go on rising across iterations, so no two iterations of a run
  // ask for the same sampling.
  std::int64_t sampling = 0;
  for (auto _ : bench) {
    wb::generate_sample(context, ++sampling);
    benchmark::DoNotOptimize(state.sample().data());
  }
  bench.SetItemsProcessed(bench.iterations() * kValues);
}

// "ROVAK/3_Gaussian(0,1)": the stream and the menu line, blanks joined.
std::string name_of(std::string_view stream, int code, std::string_view suffix = {}) {
  std::string name = std::string(stream) + "/";
  bool blank = false;
  // Codes count from 1 and the table from 0, so code 3 reads entry 2.
  for (char c : wb::kDistributionEntries[static_cast<std::size_t>(code) - 1].menu_text) {
    if (c == ' ') {
      blank = true;
      continue;
    }
    // A blank is only remembered until the next visible character. Runs therefore give one
    // underscore, and leading or trailing blanks give none: "  3  Gaussian(0,1) " becomes
    // "3_Gaussian(0,1)".
    if (blank && name.back() != '/') name += '_';
    blank = false;
    name += c;
  }
  return name + std::string(suffix);
}

int register_benchmarks() {
  benchmark::RegisterBenchmark("ROVAK/plain_uniforms", BM_PlainUniforms<wb::ClockSeededGenerator>,
                               wb::ClockSeededGenerator([] { return wb::TimeOfDay{}; }))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ROVIN/plain_uniforms", BM_PlainUniforms<wb::TwentyFourBitGenerator>,
                               wb::TwentyFourBitGenerator())
      ->Unit(benchmark::kMillisecond);
  for (const wb::PhiloxLayout* layout : {&wb::kRovakLongStream, &wb::kRovinLongStream}) {
    wb::PhiloxGenerator generator(*layout, 0);
    // BM_PlainUniforms does no seeding itself, so the generator is seeded before it is copied into
    // the registration.
    generator.seed_for_pass();
    benchmark::RegisterBenchmark(layout == &wb::kRovakLongStream ? "ROVAK-philox/plain_uniforms"
                                                                 : "ROVIN-philox/plain_uniforms",
                                 BM_PlainUniforms<wb::PhiloxGenerator>, generator)
        ->Unit(benchmark::kMillisecond);
  }
  for (const Stream& stream : kStreams)
    for (const wb::DistributionEntry& entry : wb::kDistributionEntries)
      benchmark::RegisterBenchmark(name_of(stream.name, entry.code).c_str(), BM_Sample,
                                   stream.edition, entry.code, false)
          ->Unit(benchmark::kMillisecond);
  // The forwarded form runs for two codes on two editions, four benchmarks in all. The suffix sets
  // them apart from the direct runs of the same codes.
  for (const wb::Edition* edition : {&kRovak, &kRovin})
    for (int code : {1, 14})
      benchmark::RegisterBenchmark(name_of(edition->name, code, "_virtual_per_uniform").c_str(),
                                   BM_Sample, edition, code, true)
          ->Unit(benchmark::kMillisecond);
  return 0;
}

// Initialising this constant is what runs the registration, before main begins; the value itself
// carries nothing.
const int kRegistered = register_benchmarks();

}  // namespace
