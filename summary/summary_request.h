#pragma once

// What `wbstudy summary` is asked, as its options give it, checked against
// the study: the true values, the reference, the intervals, the tests and
// the model SEs, each naming stored statistics by label and condition
// values by the factor's column of conditions.csv ({NAME}).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/study_folder.h"

namespace wb::summary {

// The options' texts.
struct SummaryOptions {
  std::vector<std::string> truths;  // VALUE | {FACTOR} | LABEL=VALUE | LABEL={FACTOR}
  std::optional<std::string> reference;
  std::vector<std::string> intervals;  // NAME=LOWER:UPPER
  std::vector<std::string> tests;      // LABEL=CRIT, CRIT a number or {FACTOR}
  std::vector<std::string>
      model_ses;  // LABEL=SE_LABEL[/sqrt(DIVISOR)], DIVISOR a number or {FACTOR}
};

// A number given on the command line, or a factor whose value each
// condition holds in conditions.csv.
struct ValueSpec {
  std::optional<long double> number;
  std::string factor;  // when there is no number
  std::string text;    // as given, for messages

  bool operator==(const ValueSpec& other) const { return text == other.text; }
  // The value in `condition`. Throws StudyError naming the condition and
  // `option` where the factor's value there is not a number.
  long double value_in(const study::Study& study, const study::Condition& condition,
                       std::string_view option) const;
};

struct IntervalPlan {
  std::string name;
  std::size_t lower = 0, upper = 0;  // label indexes
  std::optional<ValueSpec> truth;
};

struct TestPlan {
  std::size_t label = 0;
  ValueSpec critical;
};

struct ModelSePlan {
  std::size_t label = 0;             // the estimator
  std::size_t se_label = 0;          // the statistic its SE is formed from
  std::optional<ValueSpec> divisor;  // the SE is the statistic over sqrt(divisor)
  std::string text;                  // as given
};

struct SummaryPlan {
  std::vector<std::optional<ValueSpec>> truths;  // per label
  std::optional<std::size_t> reference;
  std::vector<IntervalPlan> intervals;
  std::vector<TestPlan> tests;
  std::vector<ModelSePlan> model_ses;
};

// Throws StudyError naming the option for a label the study does not
// store, a factor it does not have, a number that is not one, or a name
// given twice.
SummaryPlan plan_summary(const study::Study& study, const SummaryOptions& options);

// The index of a stored statistic. Throws StudyError listing the labels.
std::size_t label_index(const study::Study& study, std::string_view label);

}  // namespace wb::summary
