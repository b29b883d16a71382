/*
 * Checks the rescaling of a sample, linear, logarithmic or by a power, and the dialogue that asks
 * for its kind and constants. The fixture joins a scripted terminal, a console and a state: tests
 * put values into the state, set state_.rescale and call reexpress_sample, or script answers and
 * let reexpression_dialogue fill state_.rescale. Both choose by the rounded kind, while the kind
 * itself is stored as typed.
 */
#include "data/reexpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/editions.h"
#include "records/state.h"
#include "terminal/scripted_terminal.h"

namespace wb {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A state over a scripted terminal; the answers are given per test.
class Reexpression : public ::testing::Test {
 protected:
  explicit Reexpression() : console_(terminal_, kRovak.name), state_(kRovak, console_) {}

  // Positions in the sample count from 1, and its size is a float like the values. The change
  // object lives until the end of this function, so the change is over before a test transforms
  // the sample.
  void set_sample(const std::vector<float>& values) {
    SampleChange sample = state_.change_sample(SampleChange::Kind::new_sample);
    for (std::size_t i = 0; i < values.size(); ++i)
      sample.at(static_cast<std::int64_t>(i + 1)) = values[i];
    sample.set_sample_size(static_cast<float>(values.size()));
  }
  std::vector<float> sample(std::size_t n) const {
    std::vector<float> values;
    for (std::size_t i = 1; i <= n; ++i)
      values.push_back(state_.sample().get(static_cast<std::int64_t>(i)));
    return values;
  }
  // Assigns into the existing terminal, so console_ keeps talking to the same object. The screen
  // starts empty again as well, which lets each case compare it whole.
  void answer(std::vector<std::string> answers) {
    terminal_ = ScriptedTerminal(std::move(answers));
  }

  // The order of these three matters: members are constructed as declared, and console_ needs
  // terminal_, state_ needs console_.
  ScriptedTerminal terminal_;
  Console console_;
  State state_;
};

// Compares as stored values: NaN equals NaN, and the sign of zero counts.
void expect_same_values(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << "position " << i + 1;
    } else {
      EXPECT_EQ(actual[i], expected[i]) << "position " << i + 1;
      EXPECT_EQ(std::signbit(actual[i]), std::signbit(expected[i])) << "position " << i + 1;
    }
  }
}

TEST_F(Reexpression, TransformsTheSampleByTheRoundedKind) {
  struct Case {
    float kind, const1, const2, const3;
    std::vector<float> before, after;
  };
  // Linear is (x - const1) * const2: 7 with 5 and 2 gives 4. Logarithmic is to base 10, so 100
  // gives 2, and power is x^const3. Kind 1.5 rounds to 2 and takes the logarithm, 1000 giving 3;
  // 3.5 rounds to 4 and is linear, 6 giving 2. With all constants 0, -4 * 0 keeps its sign as -0.
  // In the last row the result, near 6e39, is beyond the range of a single and becomes infinity.
  const Case cases[] = {
      {2, 0, 0, 0, {1, 10, 100}, {0, 1, 2}},
      {1, 5, 2, 0, {5, 6, 7}, {0, 2, 4}},
      {3, 0, 0, 0.5f, {4, 9}, {2, 3}},
      {3, 0, 0, 2, {-3}, {9}},
      // halves to the even neighbour; everything but 2 and 3 is linear
      {1.5f, 5, 2, 0.5f, {1000}, {3}},
      {2.5f, 5, 2, 0.5f, {1000}, {3}},
      {3.5f, 5, 2, 0.5f, {6}, {2}},
      {7, 5, 2, 0.5f, {6}, {2}},
      {0, 0, 0, 0, {3, -4}, {0, -0.0f}},  // before any dialogue: everything becomes 0
      {-1, 1, 3, 0.5f, {2}, {3}},
      {300, 1, 3, 0.5f, {2}, {3}},
      {kNaN, 1, 3, 0.5f, {2}, {3}},
      // values the transform cannot take give infinities and NaN
      {2, 0, 0, 0, {0, -1}, {-kInf, kNaN}},
      {3, 0, 0, 0.5f, {-4}, {kNaN}},
      {3, 0, 0, -1, {0}, {kInf}},
      {1, -3e38f, 10, 0, {3e38f}, {kInf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    state_.rescale = {c.kind, c.const1, c.const2, c.const3};
    set_sample(c.before);
    reexpress_sample(state_.rescale, state_.sampling);
    expect_same_values(sample(c.before.size()), c.after);
  }
}

// (x - const1) * const2 with the difference kept in extended precision:
// 1 + 2^-24 would round to 1 in single, giving 3 instead of 3 + 2^-22.
TEST_F(Reexpression, LinearDifferenceIsNotRounded) {
  state_.rescale = {1, std::ldexp(1.0f, -24), 3, 0};
  set_sample({1 + std::ldexp(1.0f, -23)});
  reexpress_sample(state_.rescale, state_.sampling);
  // The exact product is 3 + 3 * 2^-24. Singles near 3 are 2^-22 apart, so this lies three
  // quarters of a step above 3 and rounds up.
  EXPECT_EQ(state_.sample().get(1), 3 + std::ldexp(1.0f, -22));
}

TEST_F(Reexpression, OnlyTheWholeValuesOfNAreTransformed) {
  state_.rescale = {1, 1, 2, 0};
  set_sample({1, 2, 3});
  // Changes the size alone; the three values stay. Positions 1 and 2 lie within 2.5 and become 0
  // and 2, while the third keeps its 3.
  state_.change_sample().set_sample_size(2.5f);
  reexpress_sample(state_.rescale, state_.sampling);
  expect_same_values(sample(3), {0, 2, 3});
}

constexpr const char* kMenuLines = "1) linear rescale \n"
                                   "2) logarithmic rescale \n"
                                   "3) power rescale \n";

// Which dialogue each answer selects, and that only its constants change.
TEST_F(Reexpression, DialogueAsksTheConstantsOfTheRoundedKind) {
  struct Case {
    std::vector<std::string> answers;
    RescaleParameters after;
    std::string screen_after_menu;
  };
  // None of these values occurs among the answers, so a constant that was not asked for is
  // recognised by its old value.
  const RescaleParameters before{9, 11, 12, 13};
  const std::string linear = "data---> (data-const1)*const2 \n";
  const std::string power = "data---> data^const3 \n";
  const Case cases[] = {
      {{"2"}, {2, 11, 12, 13}, "choose one of above 2\n"},
      {{"1.5"}, {1.5f, 11, 12, 13}, "choose one of above 1.5\n"},
      {{"2.5"}, {2.5f, 11, 12, 13}, "choose one of above 2.5\n"},
      {{"3", "0.5"}, {3, 11, 12, 0.5f}, "choose one of above 3\n" + power + "const3= 0.5\n"},
      {{"1", "5", "2"},
       {1, 5, 2, 13},
       "choose one of above 1\n" + linear + "const1= 5\nconst2= 2\n"},
      {{"3.5", "5", "2"},
       {3.5f, 5, 2, 13},
       "choose one of above 3.5\n" + linear + "const1= 5\nconst2= 2\n"},
      {{"7", "-1", "4"},
       {7, -1, 4, 13},
       "choose one of above 7\n" + linear + "const1= -1\nconst2= 4\n"},
      {{"0", "1", "1"},
       {0, 1, 1, 13},
       "choose one of above 0\n" + linear + "const1= 1\nconst2= 1\n"},
      {{"-40000", "1", "1"},
       {-40000, 1, 1, 13},
       "choose one of above -40000\n" + linear + "const1= 1\nconst2= 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.answers.front());
    answer(c.answers);
    state_.rescale = before;
    reexpression_dialogue(state_);
    // Answers left over would mean that the dialogue asked fewer questions than the kind calls
    // for.
    EXPECT_EQ(terminal_.answers_left(), 0u);
    EXPECT_EQ(terminal_.screen(), kMenuLines + c.screen_after_menu);
    EXPECT_EQ(state_.rescale.rescale_kind, c.after.rescale_kind);
    EXPECT_EQ(state_.rescale.const1, c.after.const1);
    EXPECT_EQ(state_.rescale.const2, c.after.const2);
    EXPECT_EQ(state_.rescale.const3, c.after.const3);
  }
}

}  // namespace
}  // namespace wb
