/*
 * Turns the performance figures of a summary row into ordered lists of named entries, and joins a
 * statistic's warnings into one text. The order of the pushes is the order of the output, so
 * moving one moves its column. The entries point at estimates inside the row, which must therefore
 * outlive the list.
 */
#include "summary/measure_list.h"

namespace wb::summary {

namespace {

// Keeps the address of the estimate, not a copy, so a temporary must not be passed. The name and
// heading are views too; the callers here pass literals.
MeasureEntry measure(std::string_view name, std::string_view heading, const Estimate& estimate) {
  return {name, heading, &estimate, std::nullopt};
}
MeasureEntry count(std::string_view name, std::string_view heading, std::uint64_t value) {
  return {name, heading, nullptr, value};
}

}  // namespace

// With no true value, no reference and no counts the list is mean, emp_se, robust_spread. A true
// value adds bias, rel_bias, mse, rmse and median_bias in their places, a reference adds rel_eff.
std::vector<MeasureEntry> statistic_measures(const Summary& summary, const StatisticRow& row,
                                             bool with_counts) {
  const Performance& p = row.performance;
  const bool truth = summary.has_truth(row.label);
  std::vector<MeasureEntry> entries;
  if (with_counts) {
    entries.push_back(count("samplings", "M", p.samplings));
    entries.push_back(count("non_finite", "non-finite", p.non_finite));
  }
  entries.push_back(measure("mean", "mean", p.mean));
  if (truth) {
    entries.push_back(measure("bias", "bias", p.bias));
    entries.push_back(measure("rel_bias", "rel. bias", p.rel_bias));
  }
  entries.push_back(measure("emp_se", "emp. SE", p.emp_se));
  if (truth) {
    entries.push_back(measure("mse", "MSE", p.mse));
    entries.push_back(measure("rmse", "RMSE", p.rmse));
  }
  if (summary.plan.reference) entries.push_back(measure("rel_eff", "rel. eff.", p.rel_eff));
  if (truth) entries.push_back(measure("median_bias", "median bias", p.median_bias));
  entries.push_back(measure("robust_spread", "robust SE", p.robust_spread));
  return entries;
}

std::vector<MeasureEntry> interval_measures(const Summary& summary, const IntervalRow& row) {
  const IntervalPerformance& p = row.performance;
  std::vector<MeasureEntry> entries{count("samplings", "M", p.samplings),
                                    count("non_finite", "non-finite", p.non_finite)};
  // Coverage needs a true value to cover; BE coverage uses the estimated centre instead and is
  // listed either way.
  if (summary.plan.intervals.at(row.interval).truth) {
    entries.push_back(measure("coverage", "coverage", p.coverage));
  }
  entries.push_back(measure("be_coverage", "BE coverage", p.be_coverage));
  entries.push_back(measure("width", "width", p.width));
  return entries;
}

std::vector<MeasureEntry> test_measures(const TestRow& row) {
  return {measure("rejection", "rejection", row.performance.rejection)};
}

std::vector<MeasureEntry> model_se_measures(const ModelSeRow& row) {
  return {measure("model_se", "model SE", row.performance.model_se),
          measure("rel_err_model_se", "rel. error", row.performance.rel_error)};
}

// median_bias and robust_spread are left out because assess does not pass them to warn.
std::string statistic_warnings(const Performance& p) {
  std::string warnings;
  const std::pair<std::string_view, const Estimate*> named[] = {
      {"mean", &p.mean}, {"bias", &p.bias}, {"rel_bias", &p.rel_bias}, {"emp_se", &p.emp_se},
      {"mse", &p.mse},   {"rmse", &p.rmse}, {"rel_eff", &p.rel_eff}};
  for (const auto& [name, estimate] : named) {
    const std::string text = warning_text(*estimate);
    if (text.empty()) continue;
    warnings += (warnings.empty() ? "" : "; ") + std::string(name) + ": " + text;
  }
  return warnings;
}

}  // namespace wb::summary
