#pragma once

// Performance measures of each stored statistic over a condition's
// samplings, each with its Monte Carlo standard error, by the formulas of
// Morris, White and Crowther (2019), Statistics in Medicine 38:2074,
// Table 6. With n the finite values x_i, mean m, true value t:
//   mean       m,                              MCSE  s / sqrt(n)
//   bias       m - t,                          MCSE  s / sqrt(n)
//   emp. SE    s = sqrt(sum (x_i - m)^2 / (n - 1)),  MCSE  s / sqrt(2 (n - 1))
//   MSE        sum (x_i - t)^2 / n,            MCSE  sqrt(sum ((x_i - t)^2 - MSE)^2 / (n (n - 1)))
//   rel. eff.  s_ref^2 / s^2 over the samplings where both are finite, with
//              their correlation r:           MCSE  2 RE sqrt((1 - r^2) / (n - 1))
// Non-finite values are counted and left out. A measure that has no value
// (no true value, no reference, too few values) is NaN.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "study/study_folder.h"

namespace wb::study {

struct Estimate {
  long double value;
  long double mcse;
};

struct Performance {
  std::uint64_t samplings = 0;   // M
  std::uint64_t non_finite = 0;  // left out of the moments
  Estimate mean{}, bias{}, emp_se{}, mse{}, rel_eff{};
};

// `reference`: the reference statistic's values over the same samplings.
Performance assess(std::span<const double> values, std::optional<long double> true_value,
                   std::optional<std::span<const double>> reference);

struct SummaryRow {
  std::size_t condition;  // index in Study::conditions
  std::string label;
  Performance performance;
};

// The aligned text table: the condition's id and values (the planned seed
// or clock stay in the files), the statistic, M, the non-finite count, then
// each measure with its MCSE in parentheses; bias and MSE only when some
// statistic has a true value, relative efficiency only with a reference.
std::string summary_table(const Study& study, const std::vector<SummaryRow>& rows,
                          bool with_truth, const std::string& reference);

// RFC 4180: one record per condition and statistic, the condition's values
// as columns, every measure and MCSE in full precision (empty when none).
std::string summary_csv(const Study& study, const std::vector<SummaryRow>& rows);

}  // namespace wb::study
