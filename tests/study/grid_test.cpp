// Templates and grids: placeholders, directives, the refusals, the order
// and content of the conditions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/grid.h"
#include "study/study_error.h"
#include "study/study_template.h"

namespace wb::study {
namespace {

constexpr const char* kRovinTemplate =
    "# labels: mean, median\n"
    "2\n{seed}\n{N}\n200\n{dist}\n"
    "y\n8\nn\nresults.txt\n2\n1\n2\nn\n";

// The message of the StudyError `call` throws, or "" when it throws none.
template <typename Call>
std::string refusal(Call call) {
  try {
    call();
  } catch (const StudyError& error) {
    return error.what();
  }
  return "";
}

TEST(StudyTemplate, ReadsDirectivesPlaceholdersAndTheSeedAnswer) {
  const StudyTemplate t = parse_template(
      "# labels: mean, median , biweight\r\n# results: out.txt\n# note: {rep}\n2\n{seed}\n{N}\n",
      "t.txt");
  EXPECT_EQ(t.labels, (std::vector<std::string>{"mean", "median", "biweight"}));
  EXPECT_EQ(t.results_file, "out.txt");
  EXPECT_EQ(t.placeholders, (std::vector<std::string>{"rep", "seed", "N"}));
  EXPECT_TRUE(t.plans_seed);
  EXPECT_FALSE(t.clock);
  EXPECT_EQ(t.lines[0], "# labels: mean, median , biweight");  // CR dropped
}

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
      {"# labels: a\n# results: r{N}.txt\n", "holds a placeholder"},
      {"# labels: a\n1\n{seed}\n", "after the source answer 2"},
      {"# labels: a\n{seed}\n", "after the source answer 2"},
      {"# labels: a\n2\n3\n{seed}\n", "after the source answer 2"},
      {"# labels: a\n2\n {seed}x\n", "whole answer"},
      {"# labels: a\n2\n{seed}\n2\n{seed}\n", "appears twice"},
      {"# labels: a\n# {seed}\n", "not in a comment"},
      {"# labels: a\n{clock}\n", "write it as '# clock: {clock}'"},
      {"# labels: a\n# clock: {clock}\n2\n{seed}\n", "one edition"},
      {"# labels: a\n# clock:\n", "gives no time"},
      {"# labels: a\n# clock: {clock}.50\n", "the whole directive"},
  };
  for (const Case& c : cases) {
    const std::string message = refusal([&] { parse_template(c.text, "t.txt"); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " gave: " << message;
    EXPECT_EQ(message.rfind("t.txt", 0), 0u) << "names the template: " << message;
  }
}

TEST(StudyTemplate, FillsPlaceholdersAndLeavesOtherBracesAlone) {
  const std::vector<std::string> lines{"{N}", "{{N}}", "{M} {N}{N}", "# {N}", "{ N}", "x{"};
  const auto filled = fill_placeholders(lines, {{"N", "40"}});
  EXPECT_EQ(filled, (std::vector<std::string>{"40", "{40}", "{M} 4040", "# 40", "{ N}", "x{"}));
  EXPECT_EQ(answers_of(filled), "40\n{40}\n{M} 4040\n{ N}\nx{\n");
}

TEST(GridDimension, ParsesValueListsAndRefusesBadOnes) {
  const Dimension d = parse_dimension("N= 10, 40 ,1000");
  EXPECT_EQ(d.name, "N");
  EXPECT_EQ(d.values, (std::vector<std::string>{"10", "40", "1000"}));
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"N", "is not NAME=v1,v2"},
      {"N=", "the value list of N is empty"},
      {"N=  ", "the value list of N is empty"},
      {"N=10,,40", "an empty value"},
      {"N=10,", "an empty value"},
      {"N=10,10", "twice"},
      {"1N=10", "cannot name a placeholder"},
      {"N=a\nb", "control character"},
  };
  for (const Case& c : cases) {
    const std::string message = refusal([&] { parse_dimension(c.text); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " gave: " << message;
  }
}

GridRequest request_of(std::vector<std::string> assignments, std::optional<std::uint64_t> draws) {
  GridRequest request;
  for (const auto& a : assignments) request.dimensions.push_back(parse_dimension(a));
  request.draws = draws;
  return request;
}

TEST(Grid, CombinesValuesLastFastestWithPlannedSeeds) {
  const StudyTemplate t = parse_template(kRovinTemplate, "t.txt");
  const GridPlan plan = plan_grid(t, request_of({"N=10,40", "dist=3,8"}, 24000), "dir");
  const Study& study = plan.study;
  EXPECT_EQ(study.columns, (std::vector<std::string>{"N", "dist", "seed"}));
  ASSERT_EQ(study.conditions.size(), 4u);
  const char* expected[][2] = {{"10", "3"}, {"10", "8"}, {"40", "3"}, {"40", "8"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(study.conditions[i].id, "c00" + std::to_string(i + 1));
    EXPECT_EQ(study.conditions[i].values[0], expected[i][0]);
    EXPECT_EQ(study.conditions[i].values[1], expected[i][1]);
  }
  EXPECT_EQ(plan.answers[3], "2\n" + study.conditions[3].values[2] +
                                 "\n40\n200\n8\ny\n8\nn\nresults.txt\n2\n1\n2\nn\n");
  EXPECT_EQ(study.edition, "rovin");
  EXPECT_EQ(study.draws, 24000u);
  EXPECT_TRUE(plan.warnings.empty());
  EXPECT_EQ(condition_id(7, 1234), "c0007");
}

TEST(Grid, RefusesAGridThatCannotRun) {
  const StudyTemplate rovin = parse_template(kRovinTemplate, "t.txt");
  const StudyTemplate fixed_clock = parse_template("# labels: a\n# clock: 09:28:24\n1\n", "k.txt");
  const StudyTemplate own_clock = parse_template("# labels: a\n# clock: {t}\n1\n", "k.txt");
  struct Case {
    const StudyTemplate* study_template;
    std::vector<std::string> values;
    std::optional<std::uint64_t> draws;
    const char* message;
  };
  const Case cases[] = {
      {&rovin, {"N=10,40"}, 24000, "the placeholder {dist} has no values"},
      {&rovin, {"N=10", "dist=3", "M=5"}, 24000, "names no placeholder"},
      {&rovin, {"N=10", "dist=3", "N=40"}, 24000, "given twice"},
      {&rovin, {"N=10", "dist=3", "seed=1"}, 24000, "takes no values"},
      {&rovin, {"N=10", "dist=3"}, std::nullopt, "needs --draws"},
      {&rovin, {"N=10,40", "dist=3,8"}, 5000000, "at most 3 such conditions"},
      {&fixed_clock, {}, 200000, "repeats from draw 84630 on"},
      {&own_clock, {"t=12:00:00,25:00:00"}, 1000, "is not a time of day"},
  };
  for (const Case& c : cases) {
    const std::string message =
        refusal([&] { plan_grid(*c.study_template, request_of(c.values, c.draws), "dir"); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.message << " / got: " << message;
  }
  // The same clock is fine for fewer draws.
  EXPECT_EQ(plan_grid(fixed_clock, request_of({}, 50000), "dir").study.conditions.size(), 1u);
}

TEST(Grid, WarnsWhenNoAnswerNamesTheResultsFile) {
  const StudyTemplate t = parse_template("# labels: a\n# results: r.txt\n{x}\n", "t.txt");
  const GridPlan plan = plan_grid(t, request_of({"x=1,r.txt,2"}, std::nullopt), "dir");
  ASSERT_EQ(plan.warnings.size(), 1u);
  EXPECT_EQ(plan.warnings[0],
            "no answer of c001 (x=1) and 1 more is the results file name r.txt (set it with "
            "'# results: NAME')");
}

}  // namespace
}  // namespace wb::study
