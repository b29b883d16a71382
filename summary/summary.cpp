#include "summary/summary.h"

#include <cmath>
#include <cstdio>

#include "study/csv.h"
#include "study/study_error.h"
#include "summary/measure_list.h"

namespace wb::summary {

namespace {

std::optional<long double> value_of(const std::optional<ValueSpec>& spec, const study::Study& study,
                                    const study::Condition& condition, const std::string& option) {
  if (!spec) return std::nullopt;
  return spec->value_in(study, condition, option + spec->text);
}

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
  for (const Row& row : rows) {
    if (row.condition == condition) f(row);
  }
}

}  // namespace

std::string csv_number(long double value) {
  if (std::isnan(value)) return "";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[48];
  std::snprintf(text, sizeof text, "%.10Lg", value);
  return text;
}

bool Summary::any_truth() const {
  for (const auto& truth : plan.truths) {
    if (truth) return true;
  }
  return false;
}

Summary summarise(const study::Study& study, const SummaryPlan& plan,
                  const std::vector<std::optional<study::ResultsData>>& results) {
  Summary summary;
  summary.plan = plan;
  summary.shown = shown_factors(study);
  Resamples resamples;
  for (std::size_t c = 0; c < study.conditions.size() && c < results.size(); ++c) {
    if (!results[c]) continue;
    const study::Condition& condition = study.conditions[c];
    const auto& values = results[c]->values;
    std::optional<std::span<const double>> reference;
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

std::string summary_csv(const study::Study& study, const Summary& summary) {
  std::vector<std::string> header = key_header(study);
  header.insert(header.end(), {"M",
                               "non_finite",
                               "mean",
                               "mean_mcse",
                               "bias",
                               "bias_mcse",
                               "emp_se",
                               "emp_se_mcse",
                               "mse",
                               "mse_mcse",
                               "rel_eff",
                               "rel_eff_mcse",
                               "emp_se_mcse_jackknife",
                               "rel_eff_mcse_jackknife",
                               "kurtosis",
                               "rel_bias",
                               "rel_bias_mcse",
                               "rmse",
                               "rmse_mcse",
                               "median_bias",
                               "median_bias_mcse",
                               "robust_spread",
                               "robust_spread_mcse",
                               "critical",
                               "rejection",
                               "rejection_mcse",
                               "model_se",
                               "model_se_mcse",
                               "rel_err_model_se",
                               "rel_err_model_se_mcse",
                               "coverage",
                               "coverage_mcse",
                               "be_coverage",
                               "be_coverage_mcse",
                               "width",
                               "width_mcse",
                               "warning"});
  const auto with_mcse = [](std::vector<std::string>& fields, const Estimate& e) {
    fields.push_back(csv_number(e.value));
    fields.push_back(csv_number(e.mcse));
  };
  const auto empty = [](std::vector<std::string>& fields, std::size_t count) {
    fields.insert(fields.end(), count, "");
  };
  std::string csv = study::csv_record(header);
  for (std::size_t c = 0; c < study.conditions.size(); ++c) {
    for_condition(summary.statistics, c, [&](const StatisticRow& row) {
      const Performance& p = row.performance;
      std::vector<std::string> fields = key_fields(study, c, study.labels[row.label]);
      fields.insert(fields.end(), {std::to_string(p.samplings), std::to_string(p.non_finite)});
      with_mcse(fields, p.mean);
      with_mcse(fields, p.bias);
      // The earlier columns keep the formula MCSEs.
      fields.push_back(csv_number(p.emp_se.value));
      fields.push_back(csv_number(p.emp_se.formula_mcse));
      with_mcse(fields, p.mse);
      fields.push_back(csv_number(p.rel_eff.value));
      fields.push_back(csv_number(p.rel_eff.formula_mcse));
      fields.push_back(csv_number(p.emp_se.mcse));
      fields.push_back(csv_number(p.rel_eff.mcse));
      fields.push_back(csv_number(p.kurtosis));
      for (const Estimate* e : {&p.rel_bias, &p.rmse, &p.median_bias, &p.robust_spread})
        with_mcse(fields, *e);
      std::string warning = statistic_warnings(p);
      const TestRow* test = nullptr;
      for_condition(summary.tests, c, [&](const TestRow& t) {
        if (summary.plan.tests[t.test].label == row.label) test = &t;
      });
      if (test) {
        fields.push_back(csv_number(test->critical));
        with_mcse(fields, test->performance.rejection);
      } else {
        empty(fields, 3);
      }
      const ModelSeRow* model = nullptr;
      for_condition(summary.model_ses, c, [&](const ModelSeRow& m) {
        if (summary.plan.model_ses[m.model_se].label == row.label) model = &m;
      });
      if (model) {
        with_mcse(fields, model->performance.model_se);
        with_mcse(fields, model->performance.rel_error);
        const std::string text = warning_text(model->performance.rel_error);
        if (!text.empty())
          warning += (warning.empty() ? "" : "; ") + std::string("rel_err_model_se: ") + text;
      } else {
        empty(fields, 4);
      }
      empty(fields, 6);
      fields.push_back(warning);
      csv += study::csv_record(fields);
    });
    for_condition(summary.intervals, c, [&](const IntervalRow& row) {
      const IntervalPerformance& p = row.performance;
      std::vector<std::string> fields =
          key_fields(study, c, summary.plan.intervals[row.interval].name);
      fields.insert(fields.end(), {std::to_string(p.samplings), std::to_string(p.non_finite)});
      empty(fields, 30);
      for (const Estimate* e : {&p.coverage, &p.be_coverage, &p.width}) with_mcse(fields, *e);
      fields.emplace_back();
      csv += study::csv_record(fields);
    });
  }
  return csv;
}

std::string summary_long_csv(const study::Study& study, const Summary& summary) {
  std::vector<std::string> header = key_header(study);
  header.insert(header.end(), {"measure", "estimate", "mcse", "mcse_method", "warning"});
  std::string csv = study::csv_record(header);
  const auto emit = [&](std::size_t c, const std::string& statistic,
                        const std::vector<MeasureEntry>& entries) {
    for (const MeasureEntry& entry : entries) {
      std::vector<std::string> fields = key_fields(study, c, statistic);
      fields.emplace_back(entry.name);
      if (entry.count) {
        fields.insert(fields.end(), {std::to_string(*entry.count), "", "", ""});
      } else {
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
      emit(c, study.labels[summary.plan.tests[row.test].label], test_measures(row));
    });
    for_condition(summary.model_ses, c, [&](const ModelSeRow& row) {
      emit(c, study.labels[summary.plan.model_ses[row.model_se].label], model_se_measures(row));
    });
  }
  return csv;
}

}  // namespace wb::summary
