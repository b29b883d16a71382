// A whole ROVIN simulation pass with a fixed seed, through the run driver:
// the seed question, the dialogue, and the samples it echoes.

#include <gtest/gtest.h>

#include <string>

#include "run/driver.h"
#include "terminal/scripted_terminal.h"
#include "tests/simulation/simulation_fixture.h"

namespace wb {
namespace {

// Source 2, seed 1, N = 4, M = 2, uniform; no option changes; one
// statistic, the mean; then no further pass.
constexpr const char* kAnswers = "2\n1\n4\n2\n1\nn\n1\n1\nn\n";

std::string run_rovin() {
  ScriptedTerminal terminal = ScriptedTerminal::from_text(kAnswers);
  EXPECT_EQ(run_program(testing::kRovinEdition, terminal), 0);
  return terminal.screen();
}

TEST(RovinSimulationPass, FixedSeedGivesTheSameNumbersEveryRun) {
  const std::string screen = run_rovin();
  EXPECT_NE(screen.find("input choice 2\n"
                        "Random-number seed (-32768 to 32767)? 1\n"
                        "sample size= 4\n"
                        "number of samplings= ? 2\n"
                        "1  uniform"),
            std::string::npos)
      << screen;
  // In the first pass the answer 1 gives the state 256; the values are the
  // next states over 2^24: 498627/2^24 = .0297204852..., 12818298/2^24, ...
  // (computed apart with s' = (16598013 s + 12820163) mod 2^24).
  const std::string samplings = screen.substr(screen.rfind('\f'));
  EXPECT_EQ(samplings,
            "\f 2.972049E-02 \n .7640301 \n .2783254 \n 2.126718E-02 \nmean=    0.273\n\n"
            " .6224589 \n .2663325 \n .1798654 \n .3413053 \nmean=    0.352\n\n"
            "do you wish to continue (y/n) ? n\n");
  EXPECT_EQ(run_rovin(), screen);
}

}  // namespace
}  // namespace wb
