// Samplings on several threads: when a pass's loop may run on them, and
// that after whole sessions every record the run keeps is what one thread
// leaves, bit for bit: the sample buffer and N, StatScratch, the result
// table, what the stamps say StatScratch describes, the result matrix, the
// memory flag, the generator's stream and the screen.

#include "run/parallel_samplings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "records/editions.h"
#include "records/state.h"
#include "run/driver.h"
#include "statistics/statistic_request.h"
#include "terminal/scripted_terminal.h"
#include "tests/console/console_fixture.h"
#include "tests/simulation/simulation_fixture.h"

namespace wb {
namespace {

// ----------------------------------------------------------------- when

struct PassSetup {
  const char* what;
  int source;
  float n, m;
  std::vector<float> codes;
  float numerator_size = 0, denominator_size = 0;
  float distribution = 3;
  bool expected;
  bool echoed = true;  // option 1, on by default
  const Edition* edition = &testing::kRovinEdition;
};

TEST(ParallelSamplings, RunWhereTheLoopAsksNothingAndReadsOnlyItsValues) {
  const Edition* const kRovak = &testing::kRovakEdition;
  const PassSetup setups[] = {
      {"simulation, all codes", 2, 1000, 100, {1, 2, 6, 10, 11, 27}, 500, 500, 3, true},
      {"file source", 1, 50, 10, {1, 2}, 0, 0, 3, true},
      {"memory source", 4, 20, 6, {1, 11}, 0, 0, 3, true},
      {"keyboard source", 3, 5, 10, {1}, 0, 0, 3, false},
      {"no source", 0, 5, 10, {1}, 0, 0, 3, false},
      {"a histogram", 2, 100, 10, {1, 28}, 0, 0, 3, false},
      {"a code rounding to the histogram", 2, 100, 10, {27.6f}, 0, 0, 3, false},
      {"no distribution", 2, 100, 10, {1}, 0, 0, 18, false},
      {"N not whole", 2, 20.5f, 10, {1}, 0, 0, 3, false},
      {"N below 1", 2, 0, 10, {1}, 0, 0, 3, false},
      {"one sampling", 2, 100, 1, {1}, 0, 0, 3, false},
      {"F-ratio groups within N", 2, 40, 10, {27, 1}, 10, 10, 3, true},
      {"F-ratio groups beyond N", 2, 40, 10, {27, 1}, 31, 31, 3, false},
      {"F-ratio groups not whole", 2, 40, 10, {27, 1}, 5.5f, 6, 3, false},
      {"F-ratio denominator beyond both", 2, 40, 10, {27}, -20, 30, 3, false},
      {"geometric, its values drawn first", 2, 100, 10, {1}, 0, 0, 15, true},
      {"a sample too large for the budget", 2, 1e6f, 10, {1}, 0, 0, 3, false},
      // Shown as acquired (option 1 is on), a sampling in flight holds
      // 15 bytes a value: two fit in half the 8 MiB up to 139,810 values.
      {"an echoed sample within the budget", 2, 139000, 10, {1}, 0, 0, 3, true},
      {"an echoed sample beyond it", 2, 141000, 10, {1}, 0, 0, 3, false},
      // Not shown, a second thread's records (20 bytes a value) fit in the
      // other half up to about 209,700 values.
      {"a second thread's records within the budget", 2, 205000, 10, {1}, 0, 0, 3, true, false},
      {"a second thread's records beyond it", 2, 215000, 10, {1}, 0, 0, 3, false, false},
      // ROVAK's generator steps a job's uniforms for it, 16 bytes a
      // Gaussian value; where too few samplings fit, a copy steps them
      // again instead, and the pass still runs on several threads.
      {"ROVAK, its uniforms handed over", 2, 1000, 100, {1, 2}, 0, 0, 3, true, false, kRovak},
      {"ROVAK, a large sample", 2, 150000, 10, {1}, 0, 0, 3, true, false, kRovak},
  };
  for (const PassSetup& setup : setups) {
    ScriptedTerminal terminal;
    Console console(terminal, "ROVIN");
    State state(*setup.edition, console);
    state.run.source_kind = static_cast<float>(setup.source);
    state.run.sampling_count = setup.m;
    state.change_sample().set_sample_size(setup.n);
    state.distribution.distribution_code = setup.distribution;
    state.distribution.p = 0.3;
    state.run.choice_count = static_cast<float>(setup.codes.size());
    for (std::size_t i = 0; i < setup.codes.size(); ++i)
      state.choices.set(static_cast<std::int64_t>(i) + 1, setup.codes[i]);
    state.inference.numerator_size = setup.numerator_size;
    state.inference.denominator_size = setup.denominator_size;
    state.options.in_force[option::kInputToMonitor] = setup.echoed;
    EXPECT_EQ(parallel_threads(state, true, 4) > 0, setup.expected) << setup.what;
    EXPECT_EQ(parallel_threads(state, true, 1), 0) << setup.what;
  }
}

// ------------------------------------------------- the records left

struct Session {
  Session(const Edition& edition, std::string_view answers, const char* threads)
      : terminal(ScriptedTerminal::from_text(answers)) {
    ::setenv("WORKBENCH_THREADS", threads, 1);
    console = std::make_unique<Console>(terminal, edition.name);
    state = std::make_unique<State>(edition, *console);
    while (run_pass(*state)) {
    }
    console->flush_screen();
    ::unsetenv("WORKBENCH_THREADS");
  }
  ScriptedTerminal terminal;
  std::unique_ptr<Console> console;
  std::unique_ptr<State> state;
};

std::vector<std::uint32_t> bits_of(const StatScratch& s) {
  std::vector<std::uint32_t> bits;
  for (float f :
       {s.sum, s.mean, s.median, s.trimmed_mean, s.midmean, s.lower_hinge, s.upper_hinge, s.trimean,
        s.std_dev, s.hinge_width, s.mean_abs_dev, s.mad, s.biweight_weight_sum, s.biweight_center,
        s.biweight, s.first_group_mean, s.first_group_variance, s.f_ratio})
    bits.push_back(std::bit_cast<std::uint32_t>(f));
  const auto range = std::bit_cast<std::uint64_t>(s.range);
  bits.push_back(static_cast<std::uint32_t>(range));
  bits.push_back(static_cast<std::uint32_t>(range >> 32));
  return bits;
}

void expect_same_records(const Session& one, const Session& many, const char* what) {
  EXPECT_EQ(one.terminal.screen(), many.terminal.screen()) << what;
  const SamplingRecords& a = one.state->sampling;
  const SamplingRecords& b = many.state->sampling;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.sample.sample_size()),
            std::bit_cast<std::uint32_t>(b.sample.sample_size()))
      << what;
  const std::size_t positions = std::max(a.sample.positions(), b.sample.positions());
  for (std::size_t p = 0; p < positions; ++p) {
    const auto position = static_cast<std::int64_t>(p);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.sample.get(position)),
              std::bit_cast<std::uint32_t>(b.sample.get(position)))
        << what << ": X(" << p << ")";
  }
  EXPECT_EQ(bits_of(a.scratch), bits_of(b.scratch)) << what;
  for (int code = 0; code <= 30; ++code)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.results.value(code)),
              std::bit_cast<std::uint64_t>(b.results.value(code)))
        << what << ": result of code " << code;
  const auto described = [](const SamplingRecords& r) {
    std::vector<bool> current;
    for (const ScratchStamp* stamp :
         {&r.workspace.mean, &r.workspace.std_dev, &r.workspace.median, &r.workspace.hinge_width})
      current.push_back(describes_current_sample(r, *stamp));
    return current;
  };
  EXPECT_EQ(described(a), described(b)) << what;
  for (std::int64_t i = 0; i <= 30; ++i)
    for (std::int64_t j = 0; j <= 1100; ++j)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(one.state->matrix.get(i, j)),
                std::bit_cast<std::uint32_t>(many.state->matrix.get(i, j)))
          << what << ": S(" << i << ", " << j << ")";
  EXPECT_EQ(one.state->run.memory_flag, many.state->run.memory_flag) << what;
  const std::unique_ptr<UniformSource> next_one = one.state->uniform->clone();
  const std::unique_ptr<UniformSource> next_many = many.state->uniform->clone();
  for (int k = 0; k < 20; ++k)
    EXPECT_EQ(next_one->next_uniform(), next_many->next_uniform()) << what;
  EXPECT_EQ(one.state->uniform->repeat_notice(), many.state->uniform->repeat_notice()) << what;
  EXPECT_EQ(one.state->uniform->pass_draws(), many.state->uniform->pass_draws()) << what;
}

// Answers of whole sessions, one a line: simulations with the F-ratio
// making N smaller after sampling 1 (40 -> 20), at N and first in the
// list; re-expression; a memory pass storing its results; the file source
// reading a results file back; a data-dependent distribution.
std::string simulation(const Edition& edition, const char* rest) {
  return std::string("2\n") + (edition.formulas == SimulationFormulas::rovin ? "4711\n" : "") +
         rest;
}

struct Sessions : testing::InTempDirectory {};

TEST_F(Sessions, LeaveTheRecordsOfOneThread) {
  for (const Edition* edition :
       {&testing::kRovakEdition, &testing::kRovinEdition, &testing::kRovakLongStreamEdition,
        &testing::kRovinLongStreamEdition}) {
    const std::string answers =
        simulation(*edition,
                   "40\n25\n3\n"                             // N = 40, M = 25, Gaussian
                   "y\n8\nn\nres1.dat\n"                     // results file
                   "8\n1\n2\n6\n10\n27\n9\n9\n11\n22\n26\n"  // F-ratio third, groups 10 + 10
                   "y\n") +
        simulation(*edition,
                   "30\n17\n11\n2\n0.5\n"                     // Gaussian(2, 0.5^2)
                   "y\n4\nn\n1\n1\n3\n"                       // re-expressed: (x - 1) * 3
                   "res2.dat\n5\n27\n14\n14\n3\n13\n7\n24\n"  // F-ratio first, at N
                   "y\n") +
        "4\ny\n4\nn\nres3.dat\n3\n1\n11\n12\ny\n"                           // memory: N = 17, M = 5
        "1\nres2.dat\nn\nres4.dat\n4\n2\n10\n19\n20\ny\n" +                 // res2.dat read back
        simulation(*edition, "25\n12\n17\n3\nn\nres5.dat\n2\n1\n16\nn\n");  // Poisson
    const Session one(*edition, answers, "1");
    const Session many(*edition, answers, "4");
    expect_same_records(one, many, edition->name.data());
    EXPECT_EQ(many.terminal.screen().find("in module"), std::string::npos)
        << many.terminal.screen();
  }
}

}  // namespace
}  // namespace wb
