// The simulation dialogue: its exact screen, the prompts each code asks,
// the fields they fill, and what carries over between passes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/simulation/simulation_fixture.h"

namespace wb {
namespace {

using testing::kRovakEdition;
using testing::kRovinEdition;

// The state of one edition with a scripted keyboard.
struct Dialogue {
  // Members are built in declaration order: the terminal first, then the console on it, then the
  // state on that console. The constructor relies on this order, so moving a member would hand an
  // unbuilt object to the next one.
  explicit Dialogue(const Edition& edition, std::vector<std::string> answers = {})
      : terminal(std::move(answers)), state(edition, console) {}

  // Runs the dialogue on the given answers; returns what it showed.
  std::string run(std::vector<std::string> answers) {
    // Assigning into the same terminal object keeps the console attached to it and starts the
    // screen afresh, while the state is left alone. A second run therefore meets the fields the
    // first one filled, which the carry-over tests depend on.
    terminal = ScriptedTerminal(std::move(answers));
    simulation_dialogue(state);
    console.flush_screen();
    // Answers left over mean the dialogue asked fewer questions than the test scripted, so this
    // also catches a prompt that went missing.
    EXPECT_EQ(terminal.answers_left(), 0u);
    return terminal.screen();
  }

  ScriptedTerminal terminal;
  Console console{terminal, "TEST"};
  State state;
};

// Cuts or fills the text to 34 characters, so what is appended starts at column 35 counted from 1.
// "5  double exponential" has 21 characters and gets 13 spaces.
std::string padded_to_column_35(std::string text) {
  text.resize(34, ' ');
  return text;
}

// The screens are compared character by character, so the blank after "gamma", "chi-squared" and
// the others counts, as does its absence after "Poisson".
const std::string kMenu = padded_to_column_35("1  uniform") + "12 gamma \n" +
                          padded_to_column_35("2  Cauchy") + "13 chi-squared \n" +
                          padded_to_column_35("3  Gaussian(0,1)") + "14 Bernoulli \n" +
                          padded_to_column_35("4  exponential") + "15 geometric \n" +
                          padded_to_column_35("5  double exponential") + "16 binomial \n" +
                          padded_to_column_35("6  logistic") + "17 Poisson\n" +
                          "7  Weibull\n"
                          "8  slash\n"
                          "9  CN(a,k)\n"
                          "10 one-wider\n"
                          "11 Gaussian(mu,sigma^2)\n";

// The sampling count 2.5 is expected back unrounded, so the dialogue must store the answer as
// typed.
TEST(SimulationDialogue, AsksNAndMThenShowsTheMenu) {
  Dialogue dialogue(kRovakEdition);
  const std::string screen = dialogue.run({"20", "2.5", "1"});
  EXPECT_EQ(screen, "sample size= 20\nnumber of samplings= ? 2.5\n" + kMenu + "choice= ? 1\n");
  EXPECT_EQ(dialogue.state.sample().sample_size(), 20.0f);
  EXPECT_EQ(dialogue.state.run.sampling_count, 2.5f);
  EXPECT_EQ(dialogue.state.distribution.distribution_code, 1.0f);
}

TEST(SimulationDialogue, EachCodeAsksItsParameters) {
  struct Case {
    std::string code;
    std::vector<std::string> answers;
    std::string prompts;  // what follows "choice= ? <code>\n"
  };
  const Case cases[] = {
      {"1", {}, ""},
      {"2", {}, ""},
      {"3", {}, ""},
      {"4", {"2"}, "value of lambda= ? 2\n"},
      {"5", {"2"}, "value of lambda= ? 2\n"},
      {"6", {}, ""},
      {"7", {"2", "1.5"}, "value of lambda= ? 2\nvalue of alpha= ? 1.5\n"},
      {"8", {}, ""},
      {"9",
       {".1", "3"},
       "value of alpha= (.05 or .1 or .2 is ok) ? .1\nvalue of k= (3 or 10 is ok) ? 3\n"},
      {"10", {"10"}, "value of k= (3 or 10 is ok) ? 10\n"},
      {"11", {"1", "2"}, "mu= ? 1\nsigma= ? 2\n"},
      {"12", {"2", "3"}, "value of lambda= ? 2\nvalue of alpha= ? 3\n"},
      {"13", {"4"}, "value of n= ? 4\n"},
      {"14", {".3"}, "value of p= .3\n"},
      {"15", {".3"}, "value of p= .3\n"},
      {"16", {".3", "10"}, "value of p= .3\nvalue of N= 10\n"},
      {"17", {"3"}, "value of lambda= ? 3\n"},
      // Only a code equal to a listed number asks: these run a generator
      // with the parameters left from before.
      {"4.2", {}, ""},
      {"2.5", {}, ""},
      {"16.0001", {}, ""},
      {"18", {}, ""},
      {"0", {}, ""},
      {"-9", {}, ""},
  };
  // A fresh Dialogue for each case keeps parameters from one code out of the next, and both
  // editions must show identical text.
  for (const Edition* edition : {&kRovakEdition, &kRovinEdition}) {
    for (const Case& c : cases) {
      Dialogue dialogue(*edition);
      // Every pass starts with N, M and the code; the code's own answers follow. Code 16 thus
      // scripts 5, 1, 16, .3, 10.
      std::vector<std::string> answers{"5", "1", c.code};
      answers.insert(answers.end(), c.answers.begin(), c.answers.end());
      const std::string screen = dialogue.run(answers);
      const std::string head =
          "sample size= 5\nnumber of samplings= ? 1\n" + kMenu + "choice= ? " + c.code + "\n";
      // This has to be an ASSERT: with a screen shorter than the head, the substr below would
      // throw instead of reporting a mismatch.
      ASSERT_EQ(screen.substr(0, head.size()), head) << c.code;
      EXPECT_EQ(screen.substr(head.size()), c.prompts) << edition->name << " code " << c.code;
    }
  }
}

TEST(SimulationDialogue, AnswersFillTheirFields) {
  Dialogue dialogue(kRovakEdition);
  // The reference stays good over all the runs because run() replaces the terminal's contents,
  // never the state.
  DistributionParameters& d = dialogue.state.distribution;
  dialogue.run({"5", "1", "9", ".1", "3"});
  EXPECT_EQ(d.alpha, 0.1f);
  EXPECT_EQ(d.k, 3.0f);
  dialogue.run({"5", "1", "7", "2", "1.5"});
  EXPECT_EQ(d.lambda, 2.0f);
  EXPECT_EQ(d.alpha, 1.5f);
  EXPECT_EQ(d.k, 3.0f);  // not asked: kept
  dialogue.run({"5", "1", "13", "4"});
  EXPECT_EQ(d.n, 4.0f);
  dialogue.run({"5", "1", "16", ".25", "12"});  // "value of N= " fills n too
  // 0.25 is exact in single and double precision, so the edition's rounding of p plays no part
  // here.
  EXPECT_EQ(d.p, 0.25);
  EXPECT_EQ(d.n, 12.0f);
  dialogue.run({"5", "1", "4.2"});  // asks nothing, changes nothing
  EXPECT_EQ(d.distribution_code, 4.2f);
  EXPECT_EQ(d.lambda, 2.0f);
}

TEST(SimulationDialogue, StandardGaussianResetsMuAndSigmaEveryTime) {
  Dialogue dialogue(kRovinEdition);
  DistributionParameters& d = dialogue.state.distribution;
  dialogue.run({"5", "1", "3"});
  EXPECT_EQ(d.mu, 0.0f);
  EXPECT_EQ(d.sigma, 1.0f);
  // The pass with code 11 puts 4 and 2 in the fields. Without it, the last pass could not tell a
  // reset from values merely left at 0 and 1.
  const std::string screen = dialogue.run({"5", "1", "11", "4", "2"});
  EXPECT_NE(screen.find("mu= ? 4\nsigma= ? 2\n"), std::string::npos);
  EXPECT_EQ(d.mu, 4.0f);
  EXPECT_EQ(d.sigma, 2.0f);
  dialogue.run({"5", "1", "3"});
  EXPECT_EQ(d.mu, 0.0f);
  EXPECT_EQ(d.sigma, 1.0f);
}

TEST(SimulationDialogue, PIsReadInTheEditionsPrecision) {
  Dialogue rovak(kRovakEdition), rovin(kRovinEdition);
  rovak.run({"5", "1", "14", "0.1"});
  rovin.run({"5", "1", "14", "0.1"});
  EXPECT_EQ(rovak.state.distribution.p, 0.1);
  // 0.1 has no exact binary form, and rounding it to single gives a slightly larger number. The
  // field is a double in both editions, so ROVIN's p is that single value widened.
  EXPECT_EQ(rovin.state.distribution.p, static_cast<double>(0.1f));
}

// ROVIN's seed question comes first, after a source answer of exactly 2:
// the answer, rounded to a 16-bit whole number, is the generator's seed
// word, its low byte as it was.
struct SeedDialogue : Dialogue {
  explicit SeedDialogue(const Edition& edition, float source_answer) : Dialogue(edition) {
    state.run.source_kind = source_answer;
    // Seed word 0 with low byte C3 is a recognisable start: a test can see both whether the word
    // changed and whether the low byte survived.
    generator().set_state(0x0000C3);
  }
  // The cast to a reference throws std::bad_cast if the edition's source is of another type, so
  // this fixture suits only editions that use this generator.
  TwentyFourBitGenerator& generator() {
    return dynamic_cast<TwentyFourBitGenerator&>(*state.uniform);
  }
};

constexpr const char* kSeedPrompt = "Random-number seed (-32768 to 32767)? ";

TEST(SimulationDialogue, RovinsSeedAnswerBecomesTheSeedWord) {
  struct Case {
    const char* answer;
    std::uint16_t word;
  };
  // Negative answers map to their 16-bit two's complement, -1 to FFFF. Halves go to the even
  // neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, which is FFFE.
  const Case cases[] = {{"-32768", 0x8000}, {"32767", 0x7FFF}, {"-1", 0xFFFF}, {"0", 0},
                        {"1", 0x0001},      {"2.5", 2},        {"3.5", 4},     {"-2.5", 0xFFFE}};
  for (const Case& c : cases) {
    SeedDialogue dialogue(kRovinEdition, 2);
    const std::string screen = dialogue.run({c.answer, "5", "1", "1"});
    EXPECT_EQ(screen.substr(0, screen.find("sample size= ")),
              std::string(kSeedPrompt) + c.answer + "\n");
    EXPECT_EQ(dialogue.generator().seed_word(), c.word) << c.answer;
    EXPECT_EQ(dialogue.generator().state() & 0xFF, 0xC3u) << c.answer;
  }
}

TEST(SimulationDialogue, RefusedSeedRepeatsOnlyTheQuestionMark) {
  SeedDialogue dialogue(kRovinEdition, 2);
  // 32768 is one past the top of the range and brings the Overflow line as well; "x" is no number
  // and brings only the redo line. The accepted 7 becomes the word 0007 above the untouched C3.
  const std::string screen = dialogue.run({"32768", "x", "7", "5", "1", "1"});
  const std::string asked = std::string(kSeedPrompt) + "32768\n"
                                                       "\nOverflow\nRedo from start\n"
                                                       "? x\n"
                                                       "\nRedo from start\n"
                                                       "? 7\n";
  EXPECT_EQ(screen.substr(0, screen.find("sample size= ")), asked);
  EXPECT_EQ(dialogue.generator().state(), 0x0007C3u);
}

TEST(SimulationDialogue, NoSeedQuestionButForRovinAndAnAnswerOfExactly2) {
  // Both answers would round to 2, so a test on the rounded value would wrongly ask for a seed.
  // Searching backwards from position 0 checks that the screen begins with the sample size prompt.
  for (const float answer : {2.3f, 1.6f}) {
    SeedDialogue dialogue(kRovinEdition, answer);
    EXPECT_EQ(dialogue.run({"5", "1", "1"}).rfind("sample size= ", 0), 0u) << answer;
    EXPECT_EQ(dialogue.generator().state(), 0x0000C3u) << answer;
  }
  // An answer of exactly 2 is not enough by itself: ROVAK goes straight to the sample size.
  Dialogue rovak(kRovakEdition);
  rovak.state.run.source_kind = 2;
  EXPECT_EQ(rovak.run({"5", "1", "1"}).rfind("sample size= ", 0), 0u);
}

TEST(SimulationDialogue, RefusedAnswerIsAskedAgain) {
  Dialogue dialogue(kRovakEdition);
  // One refusal falls on a prompt without a question mark and one on a prompt with it. Unlike the
  // seed question, both repeat their whole prompt, and the answers already accepted are not asked
  // for again.
  const std::string screen = dialogue.run({"x", "5", "1", "4", "y", "2"});
  const std::string refused = "sample size= x\n\nRedo from start\nsample size= 5\n";
  EXPECT_EQ(screen.substr(0, refused.size()), refused);
  EXPECT_NE(screen.find("value of lambda= ? y\n\nRedo from start\nvalue of lambda= ? 2\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(dialogue.state.distribution.lambda, 2.0f);
}

}  // namespace
}  // namespace wb
