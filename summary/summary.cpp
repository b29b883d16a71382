/*
 * Turns the stored values of each condition into rows of performance measures, following a plan
 * whose label indexes are already settled. For each condition with results it assesses the
 * statistics, then the intervals, tests and model SEs, resolving a {FACTOR} in the plan to that
 * condition's value on the way. Rows refer to conditions, labels and plan entries by index, so the
 * summary carries its own copy of the plan.
 */
#include "summary/summary.h"

#include "study/study_error.h"

namespace wb::summary {

namespace {

std::optional<long double> value_of(const std::optional<ValueSpec>& spec, const study::Study& study,
                                    const study::Condition& condition, const std::string& option) {
  if (!spec) return std::nullopt;
  return spec->value_in(study, condition, option + spec->text);
}

}  // namespace

Summary summarise(const study::Study& study, const SummaryPlan& plan,
                  const std::vector<std::optional<study::ResultsData>>& results) {
  Summary summary;
  summary.plan = plan;
  summary.shown = study::shown_factors(study);
  // One object for the whole run, so that statistics with equally many values can share the
  // bootstrap's indexes.
  Resamples resamples;
  for (std::size_t c = 0; c < study.conditions.size() && c < results.size(); ++c) {
    if (!results[c]) continue;
    const study::Condition& condition = study.conditions[c];
    const auto& values = results[c]->values;
    std::optional<std::span<const double>> reference;
    // A view into the results, set anew for each condition because relative efficiency pairs
    // values of the same samplings.
    if (plan.reference) reference = std::span<const double>(values[*plan.reference]);
    for (std::size_t k = 0; k < study.labels.size(); ++k) {
      const auto truth =
          value_of(plan.truths[k], study, condition, "--true " + study.labels[k] + "=");
      summary.statistics.push_back({c, k, assess(values[k], truth, reference, resamples)});
    }
    for (std::size_t i = 0; i < plan.intervals.size(); ++i) {
      const IntervalPlan& interval = plan.intervals[i];
      const auto truth =
          value_of(interval.truth, study, condition, "--true " + interval.name + "=");
      summary.intervals.push_back(
          {c, i,
           assess_interval(values[interval.lower], values[interval.upper], truth, resamples)});
    }
    for (std::size_t t = 0; t < plan.tests.size(); ++t) {
      const TestPlan& test = plan.tests[t];
      const std::string option = "--test " + study.labels[test.label] + "=" + test.critical.text;
      const long double critical = test.critical.value_in(study, condition, option);
      // plan_summary has refused a negative number already; this catches one read from a factor,
      // which is known only per condition.
      if (critical < 0) {
        throw study::StudyError(study.describe(condition) + ": " + option +
                                ": the critical value of a two-sided test is not negative");
      }
      summary.tests.push_back({c, t, critical, assess_test(values[test.label], critical)});
    }
    for (std::size_t m = 0; m < plan.model_ses.size(); ++m) {
      const ModelSePlan& model = plan.model_ses[m];
      const std::string option = "--model-se " + model.text;
      const long double divisor =
          model.divisor ? model.divisor->value_in(study, condition, option) : 1;
      // The negated comparison refuses NaN along with zero and negative values. A stored 10 with N
      // = 25 counts as 10 / 5 = 2.
      if (!(divisor > 0)) {
        throw study::StudyError(study.describe(condition) + ": " + option +
                                ": the divisor under the root is not positive");
      }
      summary.model_ses.push_back(
          {c, m, assess_model_se(values[model.label], values[model.se_label], divisor)});
    }
  }
  return summary;
}

}  // namespace wb::summary
