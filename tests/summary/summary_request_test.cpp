// The summary's options against a study: what each names and what is
// refused, with the message the user sees.

#include "summary/summary_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/study_error.h"

namespace wb::summary {
namespace {

// The labels' positions, 0 for mean to 5 for t, are the indices the plans below are checked
// against. The label a:b holds the separator of an interval, and mu is not a number in c002; both
// are there to be stumbled over.
study::Study two_conditions() {
  study::Study study;
  study.labels = {"mean", "sd", "lo", "hi", "a:b", "t"};
  study.columns = {"N", "mu", "seed"};
  study.conditions = {{"c001", {"10", "0.5", "0"}}, {"c002", {"40", "x", "256"}}};
  return study;
}

// Gives the message of a StudyError, or an empty string when the options are accepted, so a case
// that wrongly passes shows up as a mismatch. Other exceptions go through to the test.
std::string refusal(const SummaryOptions& options) {
  try {
    plan_summary(two_conditions(), options);
  } catch (const study::StudyError& error) {
    return error.what();
  }
  return "";
}

TEST(SummaryRequest, TruthsComeFromNumbersOrFactors) {
  const study::Study study = two_conditions();
  SummaryOptions options;
  // The bare 0 comes first yet does not override the named entries: mean reads its factor mu, sd
  // is 1, and the rest fall back to 0.
  options.truths = {"0", "mean={mu}", "sd=1"};
  // In a:b:t either colon could be the separator, but only a:b and t are both stored labels, so
  // the second one splits it.
  options.intervals = {"ci=lo:hi", "odd=a:b:t"};
  const SummaryPlan plan = plan_summary(study, options);
  // The truths are indexed by label. This stops the test before an empty one is dereferenced
  // below.
  ASSERT_TRUE(plan.truths[0] && plan.truths[1] && plan.truths[2]);
  EXPECT_EQ(plan.truths[0]->factor, "mu");
  // The last argument is the option as the user wrote it, which an error message repeats.
  EXPECT_EQ(plan.truths[0]->value_in(study, study.conditions[0], "--true"), 0.5L);
  EXPECT_EQ(*plan.truths[1]->number, 1);
  EXPECT_EQ(*plan.truths[2]->number, 0) << "the value for every other statistic";
  // An interval covers the true value its two ends share.
  EXPECT_EQ(plan.intervals[0].lower, 2u);
  EXPECT_EQ(plan.intervals[0].upper, 3u);
  ASSERT_TRUE(plan.intervals[0].truth);
  EXPECT_EQ(*plan.intervals[0].truth->number, 0);
  EXPECT_EQ(plan.intervals[1].lower, 4u) << "a label may hold a colon";
  EXPECT_EQ(plan.intervals[1].upper, 5u);
  try {
    // The plan was made without complaint although mu is x in c002: a factor's value is read as a
    // number only when a condition asks for it.
    plan.truths[0]->value_in(study, study.conditions[1], "--true mean={mu}");
    ADD_FAILURE() << "a factor value that is not a number";
  } catch (const study::StudyError& error) {
    EXPECT_STREQ(
        error.what(),
        "c002 (N=40, mu=x, seed=256): --true mean={mu}: the value 'x' of mu is not a number");
  }
}

TEST(SummaryRequest, TestsAndModelSesNameStatisticsAndFactors) {
  SummaryOptions options;
  options.tests = {"t={N}"};
  // The three forms of a model SE: divided by the root of a factor, by the root of a fixed number,
  // and taken as it is, which leaves the divisor empty.
  options.model_ses = {"mean=sd/sqrt({N})", "lo=sd/sqrt(20)", "hi=sd"};
  const SummaryPlan plan = plan_summary(two_conditions(), options);
  EXPECT_EQ(plan.tests[0].label, 5u);
  EXPECT_EQ(plan.tests[0].critical.factor, "N");
  EXPECT_EQ(plan.model_ses[0].se_label, 1u);
  EXPECT_EQ(plan.model_ses[0].divisor->factor, "N");
  EXPECT_EQ(*plan.model_ses[1].divisor->number, 20);
  EXPECT_FALSE(plan.model_ses[2].divisor);
}

TEST(SummaryRequest, RefusesWhatNamesNothing) {
  struct Case {
    SummaryOptions options;
    std::string message;
  };
  // SummaryOptions is filled by position here and in the cases below: truths first, a single
  // statistic name second, then intervals, tests and model SEs. Reordering its members would shift
  // the cases.
  const auto truths = [](std::vector<std::string> t) { return SummaryOptions{t, {}, {}, {}, {}}; };
  const std::vector<Case> cases{
      {truths({"mode=1"}), "--true mode=1: the study stores no statistic 'mode' (its labels: mean, "
                           "sd, lo, hi, a:b, t) and no --interval is named so"},
      {truths({"mean={sigma}"}),
       "--true mean={sigma}: the study has no factor sigma (its factors: N, "
       "mu, seed)"},
      {truths({"mean=one"}), "--true mean=one: 'one' is neither a number nor {FACTOR}"},
      {truths({"inf"}), "--true inf: 'inf' is neither a number nor {FACTOR}"},
      {{{}, "median", {}, {}, {}},
       "the study stores no statistic 'median' (its labels: mean, sd, lo, "
       "hi, a:b, t)"},
      {{{}, {}, {"ci=lo"}, {}, {}},
       "--interval ci=lo: LOWER:UPPER must name two stored statistics "
       "(the labels: mean, sd, lo, hi, a:b, t)"},
      {{{}, {}, {"mean=lo:hi"}, {}, {}},
       "--interval mean=lo:hi: mean is a stored statistic's label: "
       "name the interval otherwise"},
      {{{}, {}, {"ci=lo:hi", "ci=hi:lo"}, {}, {}}, "--interval ci is given twice"},
      {{{}, {}, {}, {"t=-2"}, {}},
       "--test t=-2: the critical value of a two-sided test is not negative"},
      {{{}, {}, {}, {"t=2", "t=3"}, {}}, "--test t=3: t is tested twice"},
      {{{}, {}, {}, {"t"}, {}}, "--test t: give LABEL=CRIT"},
      {{{}, {}, {}, {}, {"mean=sd/sqrt(0)"}},
       "--model-se mean=sd/sqrt(0): the divisor under the root "
       "must be positive"},
      {{{}, {}, {}, {}, {"mean=se"}},
       "the study stores no statistic 'se' (its labels: mean, sd, lo, "
       "hi, a:b, t)"},
  };
  // The whole message is compared, including the option it quotes and the labels or factors it
  // lists, so a change of wording has to be made here too.
  for (const Case& c : cases) EXPECT_EQ(refusal(c.options), c.message);
}

}  // namespace
}  // namespace wb::summary
