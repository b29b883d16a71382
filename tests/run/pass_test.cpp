// The run driver's pass: its steps in their order, and the code each choice
// position runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/editions.h"
#include "records/sampling_context.h"
#include "records/state.h"
#include "run/driver.h"
#include "simulation/philox_generator.h"
#include "simulation/simulation.h"
#include "terminal/scripted_terminal.h"
#include "tests/console/console_fixture.h"
#include "tests/simulation/simulation_fixture.h"

namespace wb {
namespace {

struct Pass : testing::InTempDirectory {
  // One pass from the answers, one per line; returns run_pass's answer.
  bool run(const Edition& edition, std::string_view answers) {
    terminal = ScriptedTerminal::from_text(answers);
    console = std::make_unique<Console>(terminal, edition.name);
    state = std::make_unique<State>(edition, *console);
    const bool again = run_pass(*state);
    console->flush_screen();
    return again;
  }
  // Whether the texts stand on the screen in this order.
  ::testing::AssertionResult in_order(std::initializer_list<std::string_view> texts) {
    std::size_t at = 0;
    for (std::string_view text : texts) {
      at = terminal.screen().find(text, at);
      if (at == std::string::npos)
        return ::testing::AssertionFailure() << "'" << text << "' missing or out of order";
      at += text.size();
    }
    return ::testing::AssertionSuccess();
  }

  ScriptedTerminal terminal;
  std::unique_ptr<Console> console;
  std::unique_ptr<State> state;
};

// The source and its set-up, the options (3: echo file, 4: re-expression,
// 8: results file), the echo file, the re-expression dialogue, the analysis
// set-up, every sampling (values, corrections, results), the files closed
// and the results file written, then the continue question.
TEST_F(Pass, StepsInTheirOrder) {
  const bool again = run(testing::kRovinEdition,
                         "3\n2\n2\n"                // keyboard, N = 2, M = 2
                         "y\n3\ny\n4\ny\n8\nn\n"    // options 3, 4 and 8 on
                         "echo.dat\n"               // the echo file
                         "1\n1\n2\n"                // (x - 1) * 2
                         "results.dat\n2\n1\n16\n"  // mean and largest
                         "3\n5\nn\n"                // sampling 1
                         "2\n4\nn\n"                // sampling 2
                         "n\n");
  EXPECT_FALSE(again);
  EXPECT_TRUE(
      in_order({"input choice 3", "sample size= 2", "number of samplings= 2",
                "do you wish to make changes (y/n)? n", "file name for input data echo.dat",
                "choose one of above 1", "const2= 2", "file name for output data results.dat",
                "number of different choices= ? 2", "choice # 2 ? 16", "data #  2 :5",
                "any corrections (y/n) ? n", "mean=    6.000", "largest =    8.000", "data #  2 :4",
                "mean=    4.000", "largest =    6.000", "do you wish to continue (y/n) ? n"}))
      << terminal.screen();
  // The echo file has N, M and the re-expressed samples; the results file,
  // written after the loop, M, K and each position's results in turn.
  EXPECT_EQ(read_file("echo.dat"), " 2 \r\n 2 \r\n 4 \r\n 8 \r\n 2 \r\n 6 \r\n");
  EXPECT_EQ(read_file("results.dat"), " 2 \r\n 2 \r\n 6 \r\n 4 \r\n 8 \r\n 6 \r\n");
  for (int channel : {kSourceChannel, kResultChannel, kEchoChannel})
    EXPECT_FALSE(console->channel_open(channel)) << channel;
  EXPECT_EQ(state->run.stored_sampling_count, 2);
  EXPECT_EQ(state->run.stored_choice_count, 2);
}

// Each position runs the code its choice rounds to, worked out once, and
// its result goes to the position's row of the matrix: 11.5 runs the
// variance; 28 draws the histogram alone, 28.4 draws it and reports the
// empty label with NaN, as does 300, a code without a statistic.
TEST_F(Pass, EachPositionRunsTheCodeItsChoiceRoundsTo) {
  run(testing::kRovakEdition,
      "3\n3\n1\nn\n"                 // keyboard, N = 3, M = 1, no option changes
      "5\n11.5\n28\n28.4\n300\n1\n"  // the choices
      "1\n2\n3\nn\n"                 // the sample
      "n\nn\n"                       // both histograms as they are
      "n\n");
  const std::string& screen = terminal.screen();
  EXPECT_TRUE(in_order({"variance=    1.000", "do you wish to change partition (y/n)? n",
                        "do you wish to change partition (y/n)? n\n=      NaN\n=      NaN\n"
                        "mean=    2.000\n"}))
      << screen;
  EXPECT_EQ(state->matrix.get(1, 1), 1.0f);
  EXPECT_EQ(state->matrix.get(2, 1), 0.0f);  // the histogram alone stores nothing
  EXPECT_TRUE(std::isnan(state->matrix.get(3, 1)));
  EXPECT_TRUE(std::isnan(state->matrix.get(4, 1)));
  EXPECT_EQ(state->matrix.get(5, 1), 2.0f);
}

// On the long stream a sampling's values depend only on (K, p, j, s):
// sampling j drawn alone, on a generator of its own, is the sample the pass
// drew for it, on one thread and on several. The five order statistics of
// N = 5 are the sample sorted.
TEST_F(Pass, ASamplingOfTheLongStreamRecomputedAloneIsTheOneOfItsPass) {
  constexpr int kSamplings = 300;
  struct Case {
    const Edition* edition;
    const PhiloxLayout* layout;
    const char* answers;
    std::uint16_t seed_word;
  };
  const Case cases[] = {
      {&testing::kRovakLongStreamEdition, &kRovakLongStream,
       "2\n5\n300\n8\nn\n5\n13\n14\n15\n17\n16\nn\n", 0},
      {&testing::kRovinLongStreamEdition, &kRovinLongStream,
       "2\n-7\n5\n300\n3\nn\n5\n13\n14\n15\n17\n16\nn\n", 0xFFF9},
  };
  for (const char* threads : {"1", "4"}) {
    ::setenv("WORKBENCH_THREADS", threads, 1);
    for (const Case& c : cases) {
      run(*c.edition, c.answers);
      const SampleRequest request = sample_request(PassSettings(*state));
      for (std::int64_t j = 1; j <= kSamplings; ++j) {
        PhiloxGenerator alone(*c.layout, 0);
        alone.seed_for_pass();
        alone.set_seed_word(c.seed_word);
        alone.sampling_starts(j);
        std::vector<float> values(5);
        alone.fill_sample(request, values);
        std::sort(values.begin(), values.end());
        for (std::int64_t i = 1; i <= 5; ++i)
          ASSERT_EQ(state->matrix.get(i, j), values[static_cast<std::size_t>(i - 1)])
              << c.edition->name << " sampling " << j << " position " << i << ", threads "
              << threads;
      }
    }
  }
  ::unsetenv("WORKBENCH_THREADS");
}

}  // namespace
}  // namespace wb
