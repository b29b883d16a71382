#pragma once

// `wbstudy summary`: the performance measures of every condition, stored
// statistic, interval, test and model SE the plan names (summary/measures.h
// has the formulas). The table is summary_table.h's, the CSVs
// summary_csv.h's.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "study/condition_names.h"
#include "study/results_file.h"
#include "study/study_folder.h"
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
  study::ShownFactors shown;
  std::vector<StatisticRow> statistics;
  std::vector<IntervalRow> intervals;
  std::vector<TestRow> tests;
  std::vector<ModelSeRow> model_ses;

  bool has_truth(std::size_t label) const { return plan.truths.at(label).has_value(); }
};

// The measures of each condition whose results could be read (results[c]
// for condition c). Throws StudyError where a factor's value that the plan
// reads is not a number.
Summary summarise(const study::Study& study, const SummaryPlan& plan,
                  const std::vector<std::optional<study::ResultsData>>& results);

}  // namespace wb::summary
