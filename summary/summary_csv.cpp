/*
 * Writes the measured rows as CSV text in two shapes that share the same leading key fields:
 * condition id, factor values, statistic name. Both walk the conditions in study order and pick
 * out each one's rows, so a condition without rows leaves no record. The wide shape folds a
 * statistic's test and model SE into that statistic's record, while the long shape gives them
 * records of their own. Fields are matched to the headers by position alone, so a header and the
 * code filling it must change together.
 */
#include "summary/summary_csv.h"

#include <cmath>
#include <cstdio>

#include "study/csv.h"
#include "summary/measure_list.h"

namespace wb::summary {

namespace {

// The order must stay that of key_header: id, then the condition's values in the order of
// study.columns, then the name.
std::vector<std::string> key_fields(const study::Study& study, std::size_t condition,
                                    const std::string& statistic) {
  const study::Condition& c = study.conditions[condition];
  std::vector<std::string> fields{c.id};
  fields.insert(fields.end(), c.values.begin(), c.values.end());
  fields.push_back(statistic);
  return fields;
}

std::vector<std::string> key_header(const study::Study& study) {
  std::vector<std::string> header{"condition"};
  header.insert(header.end(), study.columns.begin(), study.columns.end());
  header.emplace_back("statistic");
  return header;
}

// Calls f(rows of condition c) for each condition in order, so a CSV keeps
// a condition's statistics, intervals, tests and model SEs together.
template <class Row, class F>
void for_condition(const std::vector<Row>& rows, std::size_t condition, F f) {
  // Scans all rows for each condition, so the rows need no particular order between conditions;
  // within one condition they keep the order they were added in.
  for (const Row& row : rows) {
    if (row.condition == condition) f(row);
  }
}

}  // namespace

std::string csv_number(long double value) {
  // NaN and infinities are dealt with first because printf would spell them its own way, such as
  // "nan" or "inf". A finite 1/3 becomes 0.3333333333.
  if (std::isnan(value)) return "";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[48];
  std::snprintf(text, sizeof text, "%.10Lg", value);
  return text;
}

namespace {

// The wide CSV's columns after the key's, the earlier summary's first.
// clang-format off
constexpr std::string_view kWideColumns[] = {
    "M",        "non_finite",       "mean",
    "mean_mcse", "bias",            "bias_mcse",
    "emp_se",   "emp_se_mcse",      "mse",
    "mse_mcse", "rel_eff",          "rel_eff_mcse",
    "emp_se_mcse_jackknife",        "rel_eff_mcse_jackknife",
    "kurtosis", "rel_bias",         "rel_bias_mcse",
    "rmse",     "rmse_mcse",        "median_bias",
    "median_bias_mcse",             "robust_spread",
    "robust_spread_mcse",           "critical",
    "rejection", "rejection_mcse",  "model_se",
    "model_se_mcse",                "rel_err_model_se",
    "rel_err_model_se_mcse",        "coverage",
    "coverage_mcse",                "be_coverage",
    "be_coverage_mcse",             "width",
    "width_mcse",                   "warning"};
// clang-format on

void add_estimate(std::vector<std::string>& fields, const Estimate& e) {
  // Takes two columns, value then MCSE, whichever method the MCSE came from; an undefined one
  // still takes its column, as an empty field.
  fields.push_back(csv_number(e.value));
  fields.push_back(csv_number(e.mcse));
}

void add_empty(std::vector<std::string>& fields, std::size_t count) {
  fields.insert(fields.end(), count, "");
}

// The row of condition c's test or model SE of the statistic, if any.
template <class Row, class Plans, class Field>
const Row* row_of_label(const std::vector<Row>& rows, const Plans& plans, Field index,
                        std::size_t c, std::size_t label) {
  // The address of an element of rows, so it holds only while that vector is unchanged. Plans
  // allow one test and one model SE per label, so at most one row matches; null means the
  // statistic has none. The index member leads from the row to its plan entry, and that entry's
  // label is compared.
  const Row* found = nullptr;
  for_condition(rows, c, [&](const Row& row) {
    if (plans[row.*index].label == label) found = &row;
  });
  return found;
}

// A statistic's wide record: its measures, then its test's and model SE's
// columns, the interval columns empty, and its warnings.
std::string statistic_record(const study::Study& study, const Summary& summary,
                             const StatisticRow& row) {
  const std::size_t c = row.condition;
  const Performance& p = row.performance;
  // After the key come 37 fields in the order of kWideColumns: 23 up to robust_spread_mcse, 3 for
  // the test, 4 for the model SE, 6 for intervals and the warning. Each branch below must add the
  // same number whether or not there is a row, or the later figures slide under the wrong
  // headings.
  std::vector<std::string> fields = key_fields(study, c, study.labels[row.label]);
  fields.insert(fields.end(), {std::to_string(p.samplings), std::to_string(p.non_finite)});
  add_estimate(fields, p.mean);
  add_estimate(fields, p.bias);
  // The earlier columns keep the formula MCSEs.
  fields.push_back(csv_number(p.emp_se.value));
  // Goes under emp_se_mcse, while the MCSE held in mcse follows further on under
  // emp_se_mcse_jackknife; rel_eff is split the same way.
  fields.push_back(csv_number(p.emp_se.formula_mcse));
  add_estimate(fields, p.mse);
  fields.push_back(csv_number(p.rel_eff.value));
  fields.push_back(csv_number(p.rel_eff.formula_mcse));
  fields.push_back(csv_number(p.emp_se.mcse));
  fields.push_back(csv_number(p.rel_eff.mcse));
  fields.push_back(csv_number(p.kurtosis));
  for (const Estimate* e : {&p.rel_bias, &p.rmse, &p.median_bias, &p.robust_spread})
    add_estimate(fields, *e);
  std::string warning = statistic_warnings(p);
  if (const TestRow* test =
          row_of_label(summary.tests, summary.plan.tests, &TestRow::test, c, row.label)) {
    fields.push_back(csv_number(test->critical));
    add_estimate(fields, test->performance.rejection);
  } else {
    // Stands for critical, rejection and rejection_mcse.
    add_empty(fields, 3);
  }
  if (const ModelSeRow* model = row_of_label(summary.model_ses, summary.plan.model_ses,
                                             &ModelSeRow::model_se, c, row.label)) {
    add_estimate(fields, model->performance.model_se);
    add_estimate(fields, model->performance.rel_error);
    // The record has a single warning field, so this one is prefixed with its column's name and
    // joined to the statistic's own by "; ".
    const std::string text = warning_text(model->performance.rel_error);
    if (!text.empty())
      warning += (warning.empty() ? "" : "; ") + std::string("rel_err_model_se: ") + text;
  } else {
    // Stands for the value and MCSE of both the model SE and its relative error.
    add_empty(fields, 4);
  }
  // Coverage, be_coverage and width, two columns each, belong to interval records.
  add_empty(fields, 6);
  fields.push_back(warning);
  return study::csv_record(fields);
}

// An interval's wide record: only the counts and the interval columns.
std::string interval_record(const study::Study& study, const Summary& summary,
                            const IntervalRow& row) {
  const IntervalPerformance& p = row.performance;
  // The interval's name takes the statistic column. plan_intervals refuses a name that is also a
  // label, so the two kinds of record cannot be confused.
  std::vector<std::string> fields =
      key_fields(study, row.condition, summary.plan.intervals[row.interval].name);
  fields.insert(fields.end(), {std::to_string(p.samplings), std::to_string(p.non_finite)});
  add_empty(fields, 30);
  for (const Estimate* e : {&p.coverage, &p.be_coverage, &p.width}) add_estimate(fields, *e);
  fields.emplace_back();
  return study::csv_record(fields);
}

}  // namespace

std::string summary_csv(const study::Study& study, const Summary& summary) {
  std::vector<std::string> header = key_header(study);
  header.insert(header.end(), std::begin(kWideColumns), std::end(kWideColumns));
  std::string csv = study::csv_record(header);
  for (std::size_t c = 0; c < study.conditions.size(); ++c) {
    // Tests and model SEs get no loop here, since statistic_record looks them up by label.
    // summarise adds a statistic row for every label of a condition it measures, so none of them
    // is lost.
    for_condition(summary.statistics, c,
                  [&](const StatisticRow& row) { csv += statistic_record(study, summary, row); });
    for_condition(summary.intervals, c,
                  [&](const IntervalRow& row) { csv += interval_record(study, summary, row); });
  }
  return csv;
}

std::string summary_long_csv(const study::Study& study, const Summary& summary) {
  std::vector<std::string> header = key_header(study);
  header.insert(header.end(), {"measure", "estimate", "mcse", "mcse_method", "warning"});
  std::string csv = study::csv_record(header);
  // Shared by the four kinds of row, so that their records have the same shape. Either branch adds
  // four fields after the measure's name.
  const auto emit = [&](std::size_t c, const std::string& statistic,
                        const std::vector<MeasureEntry>& entries) {
    for (const MeasureEntry& entry : entries) {
      std::vector<std::string> fields = key_fields(study, c, statistic);
      fields.emplace_back(entry.name);
      if (entry.count) {
        // A count stands in the estimate column and has no MCSE, method or warning.
        fields.insert(fields.end(), {std::to_string(*entry.count), "", "", ""});
      } else {
        // Relies on an entry without a count having an estimate.
        const Estimate& e = *entry.estimate;
        fields.insert(fields.end(), {csv_number(e.value), csv_number(e.mcse),
                                     std::string(method_name(e.method)), warning_text(e)});
      }
      csv += study::csv_record(fields);
    }
  };
  for (std::size_t c = 0; c < study.conditions.size(); ++c) {
    for_condition(summary.statistics, c, [&](const StatisticRow& row) {
      emit(c, study.labels[row.label], statistic_measures(summary, row, true));
    });
    for_condition(summary.intervals, c, [&](const IntervalRow& row) {
      emit(c, summary.plan.intervals[row.interval].name, interval_measures(summary, row));
    });
    for_condition(summary.tests, c, [&](const TestRow& row) {
      // Filed under the tested statistic's label, so only the measure's name sets these records
      // apart from the statistic's own; model SEs are filed likewise.
      emit(c, study.labels[summary.plan.tests[row.test].label], test_measures(row));
    });
    for_condition(summary.model_ses, c, [&](const ModelSeRow& row) {
      emit(c, study.labels[summary.plan.model_ses[row.model_se].label], model_se_measures(row));
    });
  }
  return csv;
}

}  // namespace wb::summary
