#pragma once

// The measures of a summary row in the order the table and the CSVs give
// them: only those asked for (bias and MSE need a true value, the relative
// efficiency a reference).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "summary/summary.h"

namespace wb::summary {

struct MeasureEntry {
  std::string_view name;     // in the CSVs: "emp_se"
  std::string_view heading;  // in the table: "emp. SE"
  const Estimate* estimate = nullptr;
  std::optional<std::uint64_t> count;  // instead of an estimate: "samplings", "non_finite"
};

std::vector<MeasureEntry> statistic_measures(const Summary& summary, const StatisticRow& row,
                                             bool with_counts);
std::vector<MeasureEntry> interval_measures(const Summary& summary, const IntervalRow& row);
std::vector<MeasureEntry> test_measures(const TestRow& row);
std::vector<MeasureEntry> model_se_measures(const ModelSeRow& row);

// "emp_se: heavy tails: ...; rel_eff: ...": the warnings of a statistic's
// measures, each named.
std::string statistic_warnings(const Performance& performance);

}  // namespace wb::summary
