// Templates, the dialogue walk, designs and grids: placeholders,
// directives, the refusals, the order and content of the conditions, and
// the streams planned for them.

#include "study/grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/editions.h"
#include "study/design.h"
#include "study/dialogue_walk.h"
#include "study/study_error.h"
#include "study/study_template.h"
#include "study/text.h"
#include "tests/study/grid_helpers.h"

namespace wb::study {
namespace {

// Takes template text through each stage that leads to a planned study: parsing, filling
// placeholders, walking the program's questions with the answers, combining factor values, and
// planning streams as long as the walked answers need. Most checks compare exact values, and the
// refusals are read through refusal(), which turns a StudyError into its message. The draw counts
// are worked out by hand as sample size times samplings times uniforms per value, so a change in
// the walk shows up again in the grid tests. This template serves several of those grid tests.
constexpr const char* kRovinTemplate = "# labels: mean, median\n"
                                       "2\n{seed}\n{N}\n200\n{dist}\n"
                                       "y\n8\nn\nresults.txt\n2\n1\n2\nn\n";

TEST(StudyTemplate, ReadsDirectivesPlaceholdersAndTheSeedAnswers) {
  const StudyTemplate t = parse_template(
      "# labels: mean, median , biweight\r\n# results: out.txt\n# note: {rep}\n2\n{seed}\n{N}\n"
      "y\n2\n {seed} \n",
      "t.txt");
  EXPECT_EQ(t.labels, (std::vector<std::string>{"mean", "median", "biweight"}));
  EXPECT_EQ(t.results_file, "out.txt");
  EXPECT_EQ(t.placeholders, (std::vector<std::string>{"rep", "seed", "N"}));
  // The second seed answer has blanks around it and still counts, since the placeholder is all
  // that the answer holds.
  EXPECT_EQ(t.seed_lines, (std::vector<std::size_t>{4, 8}));
  EXPECT_EQ(t.edition(), StudyEdition::rovin);
  EXPECT_FALSE(t.clock);
  EXPECT_EQ(t.lines[0], "# labels: mean, median , biweight");  // CR dropped
}

// Each text breaks one rule of the template format. The results file must be a plain name that
// wbstudy does not use itself, and {seed} and {clock} are accepted only as a whole answer and a
// whole directive.
TEST(StudyTemplate, RefusesWhatCannotMakeAStudy) {
  struct Case {
    const char* text;
    const char* message;  // a part of it
  };
  const Case cases[] = {
      {"2\n1\n", "no '# labels:' line"},
      {"# labels: a,,b\n", "an empty label"},
      {"# labels: a, a\n", "given twice"},
      {"# labels: {x}\n", "the labels hold a placeholder"},
      {"# labels: a\n# results: ../c002/results.txt\n", "plain file name"},
      {"# labels: a\n# results: screen.txt\n", "a file wbstudy keeps"},
      {"# labels: a\n# results: draws.txt\n", "a file wbstudy keeps"},
      {"# labels: a\n# results: r{N}.txt\n", "holds a placeholder"},
      {"# labels: a\n2\n {seed}x\n", "whole answer"},
      {"# labels: a\n# {seed}\n", "not in a comment"},
      {"# labels: a\n# clock: {seed}\n", "not part of a directive"},
      {"# labels: a\n{clock}\n", "write it as '# clock: {clock}'"},
      {"# labels: a\n# clock: {clock}\n2\n{seed}\n", "one edition"},
      {"# labels: a\n# clock:\n", "gives no time"},
      {"# labels: a\n# clock: {clock}.50\n", "the whole directive"},
  };
  for (const Case& c : cases) {
    // When nothing is thrown the message is "", in which the expected part is not found, so an
    // accepted template fails here too.
    const std::string message = refusal([&] { parse_template(c.text, "t.txt"); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " gave: " << message;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(message.rfind("t.txt", 0), 0u) << "names the template: " << message;
  }
}

TEST(StudyTemplate, FillsPlaceholdersAndLeavesOtherBracesAlone) {
  // Only a known name directly between braces is replaced: "{{N}}" keeps its outer pair, {M} has
  // no value here, "{ N}" has a blank inside and "x{" never closes.
  const std::vector<std::string> lines{"{N}", "{{N}}", "{M} {N}{N}", "# {N}", "{ N}", "x{"};
  const auto filled = fill_placeholders(lines, {{"N", "40"}});
  EXPECT_EQ(filled, (std::vector<std::string>{"40", "{40}", "{M} 4040", "# 40", "{ N}", "x{"}));
  const StudyTemplate t = parse_template("# labels: a\n{x}\n# {x}\n", "t.txt");
  // A value that starts with '#' is still an answer: the template decides.
  const auto answers = answer_lines(t, fill_placeholders(t.lines, {{"x", "#1"}}));
  // The filled lines are "#1" and "# #1". The second comes from a template comment and is dropped,
  // so one answer remains.
  EXPECT_EQ(answers_text(answers), "#1\n");
}

// ---------------------------------------------------------------- the walk

std::vector<AnswerLine> answers_of(const std::string& list) {
  std::vector<AnswerLine> lines;
  // The size before the push becomes the answer's line number, so answers count from 0 and a
  // seed_line of 1 in the tests below means the second answer.
  for (const std::string& item : split_commas(list)) lines.push_back({lines.size(), item});
  return lines;
}

// Each row is one complete run of answers. The first reads: simulation, seed 4711, sample size 10,
// 20 samplings, distribution 3, no options, one statistic, statistic 1, no further pass. That
// draws 10 x 20 x 2 = 400 uniforms.
TEST(DialogueWalk, FollowsTheQuestionsAndCountsTheDraws) {
  struct Case {
    const char* answers;
    const Edition* edition;
    // The length of this list is also the expected number of passes, and seed_lines must have an
    // entry for each of them.
    std::vector<std::optional<std::uint64_t>> draws;  // per pass, nothing: not fixed
    std::vector<std::optional<std::size_t>> seed_lines;
    const char* about;
  };
  // In the two-pass row the "y" at index 8 starts the second pass, whose seed is therefore answer
  // 10 and whose draws are 5 x 30 x 1 = 150. The gamma row has alpha 2.7, so floor gives 2
  // uniforms a value and again 400.
  const Case cases[] = {
      {"2,4711,10,20,3,n,1,1,n", &kRovin, {400}, {1}, "Gaussian: 2 uniforms a value"},
      {"2,4711,ten,10,20,3,n,1,1,n", &kRovin, {400}, {1}, "a refused answer is asked again"},
      {"2,1,10,20,3,n,1,1,y,2,2,5,30,1,n,1,1,n", &kRovin, {400, 150}, {1, 10}, "two passes"},
      {"2,1,10,20,3,y,5,n,n", &kRovin, {400}, {1}, "option 5 off: no statistics asked"},
      {"2,1,10,20,3,y,3,y,4,y,8,n,echo.txt,3,0.5,out.txt,1,1,n",
       &kRovin,
       {400},
       {1},
       "echo file, power re-expression, results file"},
      {"2,1,10,20,3,n,1,21,2.26,n", &kRovin, {400}, {1}, "the interval asks its t quantile"},
      {"2,1,10,20,12,1,2.7,n,1,1,n", &kRovin, {400}, {1}, "gamma: floor(alpha) uniforms a value"},
      {"2,1,10,20,15,0.3,n,1,1,n", &kRovin, {std::nullopt}, {1}, "geometric: as drawn"},
      {"2,1,10,20,3,n,1,27,4,4,n", &kRovin, {std::nullopt}, {1}, "the F-ratio changes N"},
      {"2,10,20,3,n,1,1,n", &kRovak, {400}, {std::nullopt}, "ROVAK asks no seed"},
      {"1.6,10,20,3,n,1,1,n", &kRovin, {400}, {std::nullopt}, "1.6 is the simulation, unseeded"},
      {"2.0,7,10,20,3,n,1,1,n", &kRovin, {400}, {1}, "2.0 is exactly 2"},
      {"1,data.txt,n,1,1,n", &kRovin, {std::nullopt}, {std::nullopt}, "a file draws nothing"},
  };
  for (const Case& c : cases) {
    const DialogueWalk walk = walk_dialogue(*c.edition, answers_of(c.answers));
    EXPECT_FALSE(walk.lost_at) << c.about;
    EXPECT_FALSE(walk.ran_out_at) << c.about << ": " << walk.ran_out_at.value_or("");
    // Stops the test before the loop below could index a pass that the walk did not find.
    ASSERT_EQ(walk.passes.size(), c.draws.size()) << c.about;
    for (std::size_t p = 0; p < c.draws.size(); ++p) {
      EXPECT_EQ(walk.passes[p].draws, c.draws[p]) << c.about << " pass " << p + 1;
      EXPECT_EQ(walk.passes[p].seed_line, c.seed_lines[p]) << c.about << " pass " << p + 1;
    }
  }
  // The questions run parallel to the answers, so a refused "ten" at index 2 and the accepted 10
  // at index 3 both stand under the same question.
  const DialogueWalk refused = walk_dialogue(kRovin, answers_of("2,4711,ten,10,20,3,n,1,1,n"));
  EXPECT_EQ(refused.questions.at(2), "sample size");
  EXPECT_EQ(refused.questions.at(3), "sample size");
  EXPECT_EQ(walk_dialogue(kRovin, answers_of("1,data.txt,n,1,1,n")).passes[0].simulation, false);
}

// Two ways for a walk to end early: lost_at is the index of the first answer it can no longer
// assign to a question, ran_out_at is the question that found no answer left.
TEST(DialogueWalk, StopsAtALoopThatAsksAndWhereTheAnswersRunOut) {
  const DialogueWalk histogram = walk_dialogue(kRovin, answers_of("2,1,10,20,3,n,1,28,n,n"));
  // Statistic 28 is answer 7, so the walk gives up at the answer after it. What it learned before
  // stays valid, as the 400 draws of the pass show.
  EXPECT_EQ(histogram.lost_at, 8u);
  EXPECT_NE(histogram.lost_why.find("statistic 28 asks its questions"), std::string::npos);
  EXPECT_EQ(histogram.passes[0].draws, 400u);
  const DialogueWalk keyboard = walk_dialogue(kRovin, answers_of("3,2,1,n,1,1,1.5,2.5"));
  // Index 6 is the answer 1.5, the first one after the statistic has been chosen.
  EXPECT_EQ(keyboard.lost_at, 6u);
  const DialogueWalk short_one = walk_dialogue(kRovin, answers_of("2,1,10"));
  // The three answers cover the source, the seed and the sample size, so the next question is the
  // one left open.
  EXPECT_EQ(short_one.ran_out_at, "number of samplings");
  // At the continue question the end of the answers ends the run.
  EXPECT_FALSE(walk_dialogue(kRovin, answers_of("2,1,10,20,3,n,1,1")).ran_out_at);
}

// ---------------------------------------------------------------- designs

TEST(Factors, ParseValueListsLinkedValuesAndRefuseBadOnes) {
  // Blanks around a value are dropped, and values stay text in the order given.
  const Factor d = parse_factor("N= 10, 40 ,1000");
  EXPECT_EQ(d.names, (std::vector<std::string>{"N"}));
  EXPECT_EQ(d.levels, (std::vector<std::vector<std::string>>{{"10"}, {"40"}, {"1000"}}));
  // Names joined by ':' vary together: each level holds one value per name, so N=10 always comes
  // with t=2.262 and is never crossed with 2.093.
  const Factor linked = parse_factor("N:t=10:2.262, 20:2.093");
  EXPECT_EQ(linked.names, (std::vector<std::string>{"N", "t"}));
  EXPECT_EQ(linked.levels,
            (std::vector<std::vector<std::string>>{{"10", "2.262"}, {"20", "2.093"}}));
  // With a single name the ':' is no separator, so a time of day stays one value.
  EXPECT_EQ(parse_factor("clock_at=12:00:00").levels[0][0], "12:00:00");
  EXPECT_TRUE(is_factor_argument("N:t=1:2"));
  // The part before '=' holds a '.' and a '/', so this is taken for a path, which gives a way to
  // pass a template whose name contains '='.
  EXPECT_FALSE(is_factor_argument("./a=b.txt"));
  EXPECT_FALSE(is_factor_argument("t.txt"));
  struct Case {
    const char* text;
    const char* message;
  };
  // An empty value is refused wherever it stands, including after a trailing comma. For linked
  // names every level needs exactly as many non-empty parts as there are names.
  const Case cases[] = {
      {"N", "is not NAME=v1,v2"},
      {"N=", "the value list of N is empty"},
      {"N=  ", "the value list of N is empty"},
      {"N=10,,40", "an empty value"},
      {"N=10,", "an empty value"},
      {"N=10,10", "twice"},
      {"1N=10", "cannot name a placeholder"},
      {"N=a\nb", "control character"},
      {"N:t=10:2.262,20", "is not 2 values joined by ':'"},
      {"N:t=10:2.262:4", "is not 2 values joined by ':'"},
      {"N:t=10:", "is not 2 values joined by ':'"},
  };
  for (const Case& c : cases) {
    const std::string message = refusal([&] { parse_factor(c.text); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " gave: " << message;
  }
}

// One row per condition in study order, with the values in the order of study.columns.
std::vector<std::vector<std::string>> values_of(const Study& study) {
  std::vector<std::vector<std::string>> values;
  for (const Condition& condition : study.conditions) values.push_back(condition.values);
  return values;
}

// Two factors of two values make four conditions, with the last factor given changing fastest.
// Every condition has one pass and so one stream, which is why the loop can use the same index for
// conditions and streams.
TEST(Grid, CombinesValuesLastFastestAndPlansStreamsOfTheDrawsTheAnswersMake) {
  const GridPlan plan = plan_grid({grid_template(kRovinTemplate, "t.txt")},
                                  request_of({"N=10,40", "dist=3,8"}), "dir");
  const Study& study = plan.study;
  EXPECT_EQ(study.columns, (std::vector<std::string>{"N", "dist", "seed"}));
  ASSERT_EQ(study.conditions.size(), 4u);
  const char* expected[][2] = {{"10", "3"}, {"10", "8"}, {"40", "3"}, {"40", "8"}};
  const std::uint64_t draws[] = {4000, 6000, 16000, 24000};  // N x 200 x 2 or 3
  ASSERT_EQ(study.streams.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(study.conditions[i].id, "c00" + std::to_string(i + 1));
    EXPECT_EQ(study.conditions[i].values[0], expected[i][0]);
    EXPECT_EQ(study.conditions[i].values[1], expected[i][1]);
    EXPECT_EQ(study.streams[i].draws, draws[i]);
    // The planned start is the same text as the condition's seed column, so the study records
    // exactly what the program will be given.
    EXPECT_EQ(study.streams[i].start, study.conditions[i].values[2]);
    EXPECT_EQ(study.streams[i].pass, 1);
  }
  // The answers are the template without its '#' lines and with every placeholder filled. The seed
  // is taken from the plan instead of being written out, so the test does not depend on which seed
  // was chosen.
  EXPECT_EQ(plan.answers[3], "2\n" + study.conditions[3].values[2] +
                                 "\n40\n200\n8\ny\n8\nn\nresults.txt\n2\n1\n2\nn\n");
  EXPECT_EQ(study.edition, StudyEdition::rovin);
  // Zero stands for a request without --draws; the lengths then come from the answers.
  EXPECT_EQ(study.draws, 0u);
  EXPECT_TRUE(plan.warnings.empty());
  // The number is padded to the width of the largest one: 1234 conditions need four digits, while
  // the four above still get three.
  EXPECT_EQ(condition_id(7, 1234), "c0007");
  // --draws, when given, is every stream's length.
  const GridPlan stated = plan_grid({grid_template(kRovinTemplate, "t.txt")},
                                    request_of({"N=10,40", "dist=3,8"}, 30000), "dir");
  // The stated length replaces the smaller counts too: c001 needs only 4000 uniforms and still
  // gets 30000.
  for (const PlannedStream& stream : stated.study.streams) EXPECT_EQ(stream.draws, 30000u);
}

// The t interval's coverage under the Gaussian and the contaminated
// normal: the t quantile goes with N, the CN asks its alpha and k.
constexpr const char* kGaussian =
    "# labels: left, "
    "right\n2\n{seed}\n{N}\n100\n3\ny\n6\ny\n8\nn\nresults.txt\n2\n21\n{t}\n22\nn\n";
// Only this template holds {alpha} and {k}, so the conditions of the Gaussian one leave those two
// columns empty and are not multiplied by their values.
constexpr const char* kContaminated =
    "# labels: left, right\n2\n{seed}\n{N}\n100\n9\n{alpha}\n{k}\ny\n6\ny\n8\nn\nresults.txt\n"
    "2\n21\n{t}\n22\nn\n";

// The Gaussian template has 3 linked N levels and loses N=40, leaving 2. The contaminated one has
// 3 x 2 x 2 = 12 and loses alpha=0.1 with k=3 at each N, leaving 9. An exclusion applies only
// where all its pairs match, so the eleven rows below are the whole study.
TEST(Grid, LinkedFactorsSeveralTemplatesAndExclusionsMakeExactlyTheIntendedConditions) {
  const GridPlan plan =
      plan_grid({grid_template(kGaussian, "dir/gauss.txt"), grid_template(kContaminated, "cn.txt")},
                request_of({"N:t=10:2.262,20:2.093,40:2.023", "alpha=0.05,0.1", "k=3,10"},
                           std::nullopt, {"alpha=0.1,k=3", "template=gauss,N=40"}),
                "dir");
  const Study& study = plan.study;
  EXPECT_EQ(study.columns, (std::vector<std::string>{"template", "N", "t", "alpha", "k", "seed"}));
  std::vector<std::vector<std::string>> factors;
  for (auto values : values_of(study)) {
    // The seed is the last column and is chosen by the planner, so it is removed from this copy
    // before comparing.
    values.pop_back();  // the seed
    factors.push_back(values);
  }
  EXPECT_EQ(factors, (std::vector<std::vector<std::string>>{
                         {"gauss", "10", "2.262", "", ""},
                         {"gauss", "20", "2.093", "", ""},
                         {"cn", "10", "2.262", "0.05", "3"},
                         {"cn", "10", "2.262", "0.05", "10"},
                         {"cn", "10", "2.262", "0.1", "10"},
                         {"cn", "20", "2.093", "0.05", "3"},
                         {"cn", "20", "2.093", "0.05", "10"},
                         {"cn", "20", "2.093", "0.1", "10"},
                         {"cn", "40", "2.023", "0.05", "3"},
                         {"cn", "40", "2.023", "0.05", "10"},
                         {"cn", "40", "2.023", "0.1", "10"},
                     }));
  // Only the beginning is compared, because the seed follows. The empty alpha and k of a Gaussian
  // condition are left out of the description.
  EXPECT_EQ(
      study.describe(study.conditions[0]).rfind("c001 (template=gauss, N=10, t=2.262, seed=", 0),
      0u);
  // Condition index 4 is cn with N=10, alpha=0.1 and k=10; its seed is column 5, after template,
  // N, t, alpha and k.
  EXPECT_EQ(plan.answers[4],
            "2\n" + study.conditions[4].values[5] +
                "\n10\n100\n9\n0.1\n10\ny\n6\ny\n8\nn\nresults.txt\n2\n21\n2.262\n22\nn\n");
  // Gaussian 2 uniforms a value, the contaminated normal 3.
  EXPECT_EQ(study.streams[0].draws, 2000u);
  EXPECT_EQ(study.streams[2].draws, 3000u);
  // The copy is named after the template file without folder or extension, the same name that
  // fills the template column.
  EXPECT_EQ(plan.template_copies[1].first, "template-cn.txt");
}

// Streams are listed condition by condition and within each by pass, so index 1 is pass 2 of c001
// and index 3 is pass 2 of c002.
TEST(Grid, PlansTheSeedOfEveryPassAndRefusesALaterPasssFixedOne) {
  // Pass 1 draws alike in every condition, pass 2 takes N.
  const std::string two_passes =
      "# labels: mean\n2\n{seed}\n5\n50\n3\nn\n1\n1\ny\n2\n{seed}\n10\n{N}\n1\nn\n1\n1\nn\n";
  const GridPlan plan =
      plan_grid({grid_template(two_passes, "t.txt")}, request_of({"N=5,7"}), "dir");
  EXPECT_EQ(plan.study.columns, (std::vector<std::string>{"N", "seed", "seed2"}));
  ASSERT_EQ(plan.study.streams.size(), 4u);
  EXPECT_EQ(plan.study.streams[1].pass, 2);
  EXPECT_EQ(plan.study.streams[1].draws_before, 500u);  // 5 x 50 x 2
  EXPECT_EQ(plan.study.streams[1].draws, 50u);          // 10 x 5 x 1
  EXPECT_EQ(plan.study.streams[3].draws, 70u);

  std::string fixed = two_passes;
  // rfind picks the last {seed}, so pass 1 stays planned and pass 2 starts from 4711 in every
  // condition. With N=5 and N=7 both conditions would then draw the same uniforms in that pass.
  fixed.replace(fixed.rfind("{seed}"), 6, "4711");
  const std::string message =
      refusal([&] { plan_grid({grid_template(fixed, "t.txt")}, request_of({"N=5,7"}), "dir"); });
  EXPECT_NE(message.find("the streams the template fixes share uniforms"), std::string::npos)
      << message;
  // With a single condition nobody else starts from 4711, so the same fixed seed is accepted.
  EXPECT_NO_THROW(plan_grid({grid_template(fixed, "t.txt")}, request_of({"N=5"}), "dir"));
}

// Each row is a request that parses but must be refused while planning, by a message that names
// the cause. The templates differ from a working one in a single respect, such as a seed placed at
// the wrong question or a clock fixed for too many draws.
TEST(Grid, RefusesAGridThatCannotRun) {
  const GridTemplate rovin = grid_template(kRovinTemplate, "t.txt");
  const GridTemplate poisson =
      grid_template("# labels: a\n2\n{seed}\n10\n{M}\n17\n4\nn\n1\n1\nn\n", "p.txt");
  const GridTemplate fixed_clock =
      grid_template("# labels: a\n# clock: 09:28:24\n2\n10\n10000\n3\nn\n1\n1\nn\n", "k.txt");
  const GridTemplate own_clock =
      grid_template("# labels: a\n# clock: {t}\n2\n10\n{M}\n3\nn\n1\n1\nn\n", "k.txt");
  const GridTemplate seed_first =
      grid_template("# labels: a\n{seed}\n2\n10\n20\n3\nn\n1\n1\nn\n", "s.txt");
  const GridTemplate seed_late =
      grid_template("# labels: a\n2\n3\n{seed}\n20\n3\nn\n1\n1\nn\n", "s.txt");
  const GridTemplate rovak_rovin = grid_template(
      "# labels: mean, median\n# clock: {clock}\n2\n10\n20\n3\nn\n1\n1\nn\n", "r.txt");
  struct Case {
    std::vector<const GridTemplate*> templates;
    std::vector<std::string> values;
    std::optional<std::uint64_t> draws;
    std::vector<std::string> exclusions;
    const char* message;
  };
  // The limit on --draws is checked against the longest pass: c004 needs 40 x 200 x 3 = 24000, so
  // 20000 is too few. The fixed clock needs 10 x 10000 x 2 = 200000, beyond draw 84630 where its
  // stream repeats.
  const Case cases[] = {
      {{&rovin}, {"N=10,40"}, {}, {}, "the placeholder {dist} has no values"},
      {{&rovin}, {"N=10", "dist=3", "M=5"}, {}, {}, "names no placeholder"},
      {{&rovin}, {"N=10", "dist=3", "N=40"}, {}, {}, "given twice"},
      {{&rovin}, {"N=10", "dist=3", "seed=1"}, {}, {}, "takes no values"},
      {{&rovin}, {"N=10", "dist=3", "seed2=1"}, {}, {}, "takes no values"},
      {{&rovin}, {"N=10,40", "dist=3,8"}, 5000000, {}, "at most 3 such conditions"},
      {{&rovin},
       {"N=10,40", "dist=3,8"},
       20000,
       {},
       "--draws 20000 is less than the 24000 uniforms c004 (N=40, dist=8) pass 1 draws"},
      {{&rovin}, {"N=10", "dist=3"}, {}, {"N=20"}, "N has no value 20"},
      {{&rovin}, {"N=10", "dist=3"}, {}, {"M=20"}, "M is no factor"},
      {{&rovin}, {"N=10", "dist=3"}, {}, {"N=10"}, "the exclusions leave no condition"},
      {{&poisson}, {"M=10"}, {}, {}, "give --draws D"},
      {{&seed_first}, {}, {}, {}, "it answers 'input choice (the source)'"},
      {{&seed_late}, {}, {}, {}, "it answers 'sample size'"},
      {{&fixed_clock}, {}, 200000, {}, "repeats from draw 84630 on"},
      {{&own_clock}, {"t=12:00:00,25:00:00", "M=10"}, {}, {}, "is not a time of day"},
      // Clocks of the user's own whose streams meet.
      {{&own_clock},
       {"t=12:37:34,17:26:54", "M=50000"},
       {},
       {},
       "the streams the template fixes share uniforms: draw 77511 of c001"},
      {{&rovin, &rovak_rovin}, {"N=10", "dist=3"}, {}, {}, "a study runs one edition"},
      {{&rovin, &rovin}, {"N=10", "dist=3"}, {}, {}, "both name their conditions 't'"},
  };
  for (const Case& c : cases) {
    std::vector<GridTemplate> templates;
    // The rows hold pointers, so one template can be listed twice to provoke the clash of names;
    // plan_grid gets copies.
    for (const GridTemplate* t : c.templates) templates.push_back(*t);
    const std::string message =
        refusal([&] { plan_grid(templates, request_of(c.values, c.draws, c.exclusions), "dir"); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.message << " / got: " << message;
  }
  // The same clock is fine for fewer draws; Poisson with --draws.
  const GridTemplate fewer =
      grid_template("# labels: a\n# clock: 09:28:24\n2\n10\n2000\n3\nn\n1\n1\nn\n", "k.txt");
  // This run draws 10 x 2000 x 2 = 40000 uniforms, which ends before the repeat at 84630.
  EXPECT_EQ(plan_grid({fewer}, request_of({}), "dir").study.conditions.size(), 1u);
  // The answers fix no count for this distribution, so the stated 1000 becomes the stream's
  // length.
  EXPECT_EQ(plan_grid({poisson}, request_of({"M=10"}, 1000), "dir").study.streams[0].draws, 1000u);
  // With --same-seed the template's one clock serves every condition.
  GridRequest same = request_of({"t=12:00:00", "M=10,20"});
  same.same_seed = true;
  // There is still one stream per condition, although both start from the same clock.
  EXPECT_EQ(plan_grid({own_clock}, same, "dir").study.streams.size(), 2u);
}

// Conditions with the same trouble share one warning that names the first and counts the rest.
// Here x=1 and x=2 lack the file name and x=r.txt supplies it, hence "c001 (x=1) and 1 more".
TEST(Grid, WarnsOfAnswersThatDoNotNameTheResultsFileOrRunOut) {
  const GridPlan plan = plan_grid({grid_template("# labels: a\n# results: r.txt\n{x}\n", "t.txt")},
                                  request_of({"x=1,r.txt,2"}), "dir");
  ASSERT_EQ(plan.warnings.size(), 1u);
  EXPECT_EQ(plan.warnings[0],
            "no answer of c001 (x=1) and 1 more is the results file name r.txt (set it with "
            "'# results: NAME')");
  // The answers stop before the number of samplings, so they fix no draw count and the request has
  // to state one.
  const GridPlan short_one = plan_grid({grid_template("# labels: a\n2\n{seed}\n{N}\n", "t.txt")},
                                       request_of({"N=1,2"}, 10), "dir");
  ASSERT_EQ(short_one.warnings.size(), 2u);
  EXPECT_EQ(short_one.warnings[1],
            "the answers of c001 (N=1) and 1 more end at the question 'number of samplings', "
            "where the run ends with 'end of input'");
}

}  // namespace
}  // namespace wb::study
