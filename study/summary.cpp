/*
 * Computes a statistic's performance measures with their Monte Carlo standard errors and lays them
 * out as an aligned table or as CSV. assess makes one Performance from the values of one statistic
 * in one condition; summary_table and summary_csv take such results as SummaryRows and write them
 * in the order given. NaN stands for "no value" all the way: arithmetic carries it along, and the
 * writers turn it into "-" or an empty field.
 */
#include "study/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "study/csv.h"

namespace wb::study {

namespace {

// Test for it with std::isnan, as NaN is unequal even to itself.
constexpr long double kNone = std::numeric_limits<long double>::quiet_NaN();

// The squares are left undivided, so each caller picks its own divisor.
struct Moments {
  long double n = 0;
  long double mean = kNone;
  long double sum_squares = kNone;  // about the mean
};

// Takes the mean first and then the squares about it, which loses less to cancellation than
// subtracting from a sum of raw squares. For 1, 2, 3, 6 the mean is 3 and sum_squares is 4 + 1 + 0
// + 9 = 14. Without values n is 0 and the rest stay NaN.
Moments moments_of(const std::vector<long double>& x) {
  Moments m;
  m.n = static_cast<long double>(x.size());
  if (x.empty()) return m;
  long double sum = 0;
  for (const long double v : x) sum += v;
  m.mean = sum / m.n;
  m.sum_squares = 0;
  for (const long double v : x) m.sum_squares += (v - m.mean) * (v - m.mean);
  return m;
}

Estimate relative_efficiency(std::span<const double> values, std::span<const double> reference) {
  std::vector<long double> x;
  std::vector<long double> r;
  // Values are paired by position, and a sampling where either is not finite is dropped from both.
  // This n can thus be below the count behind the other measures, so the moments are taken afresh.
  for (std::size_t j = 0; j < values.size() && j < reference.size(); ++j) {
    if (std::isfinite(values[j]) && std::isfinite(reference[j])) {
      x.push_back(values[j]);
      r.push_back(reference[j]);
    }
  }
  if (x.size() < 2) return {kNone, kNone};
  const Moments mx = moments_of(x);
  const Moments mr = moments_of(r);
  long double cross = 0;
  for (std::size_t j = 0; j < x.size(); ++j) cross += (x[j] - mx.mean) * (r[j] - mr.mean);
  // Both sums run over the same samplings, so their n - 1 divisors cancel and this is the ratio of
  // variances. Above 1 the statistic varies less than the reference.
  const long double ratio = mr.sum_squares / mx.sum_squares;
  const long double correlation = cross / std::sqrt(mx.sum_squares * mr.sum_squares);
  // Rounding can push the correlation slightly past 1 in size, which would put a negative number
  // under the square root; the floor at 0 prevents a NaN there.
  const long double spread = std::max<long double>(0, 1 - correlation * correlation);
  return {ratio, 2 * ratio * std::sqrt(spread / (mx.n - 1))};
}

// A number as the table shows it: four significant digits, "-" for none.
std::string shown(long double value) {
  if (std::isnan(value)) return "-";
  char text[32];
  // Trailing zeros are dropped and large values turn to an exponent: 0.0123456 shows as 0.01235
  // and 123456 as 1.235e+05.
  std::snprintf(text, sizeof text, "%.4Lg", value);
  return text;
}

// Ten significant digits for the CSV, and an empty field for none. Infinities are written by hand
// because printf would give "inf".
std::string full(long double value) {
  if (std::isnan(value)) return "";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[48];
  std::snprintf(text, sizeof text, "%.10Lg", value);
  return text;
}

// Only a missing value blanks the whole cell. A single sampling has a mean but no standard error
// and shows as "3.2 (-)".
std::string with_mcse(const Estimate& estimate) {
  if (std::isnan(estimate.value)) return "-";
  return shown(estimate.value) + " (" + shown(estimate.mcse) + ")";
}

}  // namespace

Performance assess(std::span<const double> values, std::optional<long double> true_value,
                   std::optional<std::span<const double>> reference) {
  Performance p;
  // Counts the non-finite values too, so the measures rest on samplings - non_finite values.
  p.samplings = values.size();
  std::vector<long double> x;
  for (const double v : values) {
    if (std::isfinite(v)) {
      x.push_back(v);
    } else {
      ++p.non_finite;
    }
  }
  // Performance starts its estimates at 0, which would read as real results; NaN marks the ones
  // not reached below.
  p.mean = p.bias = p.emp_se = p.mse = p.rel_eff = {kNone, kNone};
  const Moments m = moments_of(x);
  const long double n = m.n;
  if (x.empty()) return p;
  // With one value this is NaN, which also makes the standard errors of the mean and the bias NaN.
  // For 1, 2, 3, 6 it is sqrt(14 / 3), about 2.16, and the mean's error is 2.16 / 2 = 1.08.
  const long double emp_se = n >= 2 ? std::sqrt(m.sum_squares / (n - 1)) : kNone;
  p.mean = {m.mean, emp_se / std::sqrt(n)};
  if (n >= 2) p.emp_se = {emp_se, emp_se / std::sqrt(2 * (n - 1))};
  if (true_value) {
    p.bias = {m.mean - *true_value, emp_se / std::sqrt(n)};
    long double sum = 0;
    for (const long double v : x) sum += (v - *true_value) * (v - *true_value);
    // For 1, 2, 3, 6 and a true value of 2 the squared errors are 1, 0, 1, 16, so the MSE is 4.5.
    // Their squared distances from it add up to 177, and the standard error is sqrt(177 / 12),
    // about 3.84.
    const long double mse = sum / n;
    long double spread = 0;
    for (const long double v : x) {
      const long double d = (v - *true_value) * (v - *true_value) - mse;
      spread += d * d;
    }
    p.mse = {mse, n >= 2 ? std::sqrt(spread / (n * (n - 1))) : kNone};
  }
  // Passes the raw values, not x: dropping the non-finite ones first would shift positions and
  // pair different samplings.
  if (reference) p.rel_eff = relative_efficiency(values, *reference);
  return p;
}

std::string summary_table(const Study& study, const std::vector<SummaryRow>& rows,
                          bool with_truth, const std::string& reference) {
  // The planned seed or clock stays in conditions.csv and the CSV; the
  // table shows the values that make the conditions differ.
  std::vector<std::size_t> shown_columns;
  for (std::size_t i = 0; i < study.columns.size(); ++i) {
    if (!is_planned_column(study.columns[i])) shown_columns.push_back(i);
  }
  std::vector<std::string> header{"condition"};
  for (const std::size_t i : shown_columns) header.push_back(study.columns[i]);
  // The extra 1 is the statistic column added next: an id and two shown values give 4 left-aligned
  // columns.
  const std::size_t text_columns = header.size() + 1;  // left-aligned: ids, values, statistic
  header.insert(header.end(), {"statistic", "M", "non-finite", "mean"});
  if (with_truth) header.emplace_back("bias");
  header.emplace_back("emp. SE");
  if (with_truth) header.emplace_back("MSE");
  if (!reference.empty()) header.emplace_back("rel. eff. vs " + reference);

  std::vector<std::vector<std::string>> cells{header};
  for (const SummaryRow& row : rows) {
    // The index is not checked, so it must lie within study.conditions; condition.values must run
    // parallel to study.columns.
    const Condition& condition = study.conditions[row.condition];
    const Performance& p = row.performance;
    std::vector<std::string> line{condition.id};
    for (const std::size_t i : shown_columns) line.push_back(condition.values[i]);
    // Cells follow the header's order and conditions. Change both together: widths has one entry
    // per header column, and a longer row would index past it.
    line.insert(line.end(), {row.label, std::to_string(p.samplings), std::to_string(p.non_finite),
                             with_mcse(p.mean)});
    if (with_truth) line.push_back(with_mcse(p.bias));
    line.push_back(with_mcse(p.emp_se));
    if (with_truth) line.push_back(with_mcse(p.mse));
    if (!reference.empty()) line.push_back(with_mcse(p.rel_eff));
    cells.push_back(std::move(line));
  }
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto& line : cells) {
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
  }
  std::string table;
  for (const auto& line : cells) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (c > 0) text += "  ";
      const std::string pad(widths[c] - line[c].size(), ' ');
      // Text is padded on the right and numbers on the left, so that the numbers end in one
      // column.
      text += c < text_columns ? line[c] + pad : pad + line[c];
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    table += text + "\n";
  }
  table += "Monte Carlo standard errors in parentheses; non-finite values are left out.\n";
  return table;
}

std::string summary_csv(const Study& study, const std::vector<SummaryRow>& rows) {
  std::vector<std::string> header{"condition"};
  header.insert(header.end(), study.columns.begin(), study.columns.end());
  // These names must keep the order of the fields below: each measure, then its standard error.
  header.insert(header.end(),
                {"statistic", "M", "non_finite", "mean", "mean_mcse", "bias", "bias_mcse", "emp_se",
                 "emp_se_mcse", "mse", "mse_mcse", "rel_eff", "rel_eff_mcse"});
  std::string csv = csv_record(header);
  for (const SummaryRow& row : rows) {
    const Condition& condition = study.conditions[row.condition];
    const Performance& p = row.performance;
    std::vector<std::string> fields{condition.id};
    fields.insert(fields.end(), condition.values.begin(), condition.values.end());
    fields.insert(fields.end(), {row.label, std::to_string(p.samplings), std::to_string(p.non_finite)});
    for (const Estimate* e : {&p.mean, &p.bias, &p.emp_se, &p.mse, &p.rel_eff}) {
      fields.push_back(full(e->value));
      fields.push_back(full(e->mcse));
    }
    csv += csv_record(fields);
  }
  return csv;
}

}  // namespace wb::study
