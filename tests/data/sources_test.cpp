// The keyboard source's correction dialogue: which indexes it takes.

#include "data/sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "records/editions.h"
#include "records/rounding.h"
#include "records/state.h"
#include "terminal/scripted_terminal.h"

namespace wb {
namespace {

// An index, rounded, from 0 to the larger of 1000 and N, N taken as the
// number it is; a refused one is answered by the line "data # out of range"
// and the question again.
TEST(KeyboardCorrections, IndexFromZeroToTheLargerOf1000AndN) {
  struct Case {
    float n;
    const char* typed;
    std::int64_t lands_at;  // -1: refused
  };
  const Case cases[] = {
      {3, "1000", 1000},      {3, "1000.5", 1000},  // halves to even
      {3, "1001", -1},        {3, "-0.4", 0},
      {3, "-1", -1},          {3, "1e30", -1},
      {1002, "1002", 1002},   {1500.25f, "1500", 1500},
      {1500.25f, "1501", -1}, {1001.5f, "1001", 1001},
      {1001.5f, "1002", -1},  // beyond 1001.5, though round(N) is 1002
  };
  constexpr std::int64_t kFallback = 2;
  for (const Case& c : cases) {
    std::vector<std::string> answers(static_cast<std::size_t>(loop_turns(c.n)), "1");
    answers.insert(answers.end(), {"y", c.typed});
    if (c.lands_at < 0) answers.push_back(std::to_string(kFallback));
    answers.insert(answers.end(), {"9.5", "n"});
    ScriptedTerminal terminal(std::move(answers));
    Console console(terminal, kRovin.name);
    State state(kRovin, console);
    state.change_sample().set_sample_size(c.n);
    {
      SampleChange sample = state.change_sample(SampleChange::Kind::new_sample);
      enter_keyboard_sample(state, sample, loop_turns(c.n), 1);
    }
    console.flush_screen();
    const std::string refusal =
        "data # = " + std::string(c.typed) + "\ndata # out of range\ndata # = ";
    EXPECT_EQ(terminal.screen().find(refusal) != std::string::npos, c.lands_at < 0)
        << "N = " << c.n << ", index " << c.typed;
    EXPECT_EQ(state.sample().get(c.lands_at < 0 ? kFallback : c.lands_at), 9.5f)
        << "N = " << c.n << ", index " << c.typed;
    EXPECT_EQ(terminal.answers_left(), 0u) << "N = " << c.n << ", index " << c.typed;
  }
}

// The sampling whose index equals M, M taken as the number it is; indexes
// are exact beyond 2^24, where a single-precision index would round 16777219
// up to 16777220 and close the files a sampling early.
TEST(LastSampling, TheIndexThatEqualsM) {
  struct Case {
    float m;
    std::int64_t sampling;
    bool last;
  };
  const Case cases[] = {
      {3, 3, true},
      {3, 2, false},
      {2.5f, 2, false},
      {2.5f, 3, false},
      {16777220, 16777219, false},
      {16777220, 16777220, true},
  };
  ScriptedTerminal terminal;
  Console console(terminal, kRovin.name);
  State state(kRovin, console);
  for (const Case& c : cases) {
    state.run.sampling_count = c.m;
    EXPECT_EQ(is_last_sampling(state, c.sampling), c.last)
        << "M = " << c.m << ", j = " << c.sampling;
  }
}

}  // namespace
}  // namespace wb
