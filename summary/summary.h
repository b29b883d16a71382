#pragma once

// `wbstudy summary`: the performance measures of every condition, stored
// statistic, interval, test and model SE the plan names (summary/measures.h
// has the formulas), as an aligned table and as CSV.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "study/results_file.h"
#include "study/study_folder.h"
#include "summary/condition_names.h"
#include "summary/measures.h"
#include "summary/summary_request.h"

namespace wb::summary {

struct StatisticRow {
  std::size_t condition;  // index in Study::conditions
  std::size_t label;      // index in Study::labels
  Performance performance;
};

struct IntervalRow {
  std::size_t condition;
  std::size_t interval;  // index in SummaryPlan::intervals
  IntervalPerformance performance;
};

struct TestRow {
  std::size_t condition;
  std::size_t test;  // index in SummaryPlan::tests
  long double critical;
  TestPerformance performance;
};

struct ModelSeRow {
  std::size_t condition;
  std::size_t model_se;  // index in SummaryPlan::model_ses
  ModelSePerformance performance;
};

struct Summary {
  SummaryPlan plan;
  ShownFactors shown;
  std::vector<StatisticRow> statistics;
  std::vector<IntervalRow> intervals;
  std::vector<TestRow> tests;
  std::vector<ModelSeRow> model_ses;

  bool has_truth(std::size_t label) const { return plan.truths.at(label).has_value(); }
  bool any_truth() const;
};

// The measures of each condition whose results could be read (results[c]
// for condition c). Throws StudyError where a factor's value that the plan
// reads is not a number.
Summary summarise(const study::Study& study, const SummaryPlan& plan,
                  const std::vector<std::optional<study::ResultsData>>& results);

enum class Layout {
  blocks,  // one block of measures at a time, each within `width` columns
  wide,    // every measure of a statistic on one line, the first columns as they always were
};

// The aligned text table: each condition by id and factor values, each
// statistic by label, every measure with its MCSE in parentheses (its
// method named in the header where it is not a formula), a '!' beside a
// measure with a warning and the warnings listed below.
std::string summary_table(const study::Study& study, const Summary& summary, Layout layout,
                          std::size_t width = 80);

// The warnings of a summary: one note per condition and statistic (or
// interval, or model SE) with any, each kurtosis once with the measures it
// concerns ("kurtosis 115 (mean, bias)"), then the formula MCSEs that are
// off, each with its measure ("formula MCSE off by 10.1x (emp. SE)").
struct WarningNote {
  std::size_t condition;
  std::string name;  // the statistic, interval or model SE
  std::string text;
};
std::vector<WarningNote> warning_notes(const study::Study& study, const Summary& summary);

// A figure as the CSVs give it: ten significant digits, "Inf" or "-Inf",
// and empty where it is undefined.
std::string csv_number(long double value);

// RFC 4180, one record per condition and statistic (and per interval): the
// condition's values as columns, then the columns of the earlier summary
// (mean, bias, emp. SE, MSE, rel. eff., each with its formula MCSE), then
// the jackknife MCSEs and every other measure; empty where undefined.
std::string summary_csv(const study::Study& study, const Summary& summary);

// RFC 4180, one record per condition, statistic (or interval name) and
// measure: condition, the factors, statistic, measure, estimate, mcse,
// mcse_method, warning.
std::string summary_long_csv(const study::Study& study, const Summary& summary);

}  // namespace wb::summary
