/*
 * Turns the text of the summary options into a plan of label indexes and value specifications,
 * throwing StudyError for what does not fit the study. Labels, factor names and literal numbers
 * are checked here, before any condition is measured. A {FACTOR} stays a name until value_in looks
 * it up for one condition, so a bad value in a condition shows only then. Intervals are planned
 * before true values, because a true value may be addressed to an interval by name.
 */
#include "summary/summary_request.h"

#include <algorithm>

#include "study/study_error.h"
#include "study/text.h"

namespace wb::summary {

using study::StudyError;

namespace {

std::string known_labels(const study::Study& study) {
  std::string known;
  for (const std::string& label : study.labels) known += (known.empty() ? "" : ", ") + label;
  return known;
}

// "{NAME}" names a factor, which must be a column of conditions.csv;
// anything else must be a number.
ValueSpec value_spec(const study::Study& study, std::string_view text, std::string_view option) {
  ValueSpec spec;
  spec.text = std::string(study::trim(text));
  // A view into spec.text, so that text must not change while it is in use.
  const std::string_view given = spec.text;
  // The size test sends "{}" on to the number parser instead of taking it for a factor with an
  // empty name.
  if (given.size() > 2 && given.front() == '{' && given.back() == '}') {
    spec.factor = std::string(given.substr(1, given.size() - 2));
    const auto& columns = study.columns;
    if (std::find(columns.begin(), columns.end(), spec.factor) == columns.end()) {
      std::string known;
      for (const std::string& column : columns) known += (known.empty() ? "" : ", ") + column;
      throw StudyError(std::string(option) + ": the study has no factor " + spec.factor +
                       (known.empty() ? " (it has none)" : " (its factors: " + known + ")"));
    }
    return spec;
  }
  spec.number = study::parse_number(given);
  if (!spec.number) {
    throw StudyError(std::string(option) + ": '" + spec.text +
                     "' is neither a number nor {FACTOR}");
  }
  return spec;
}

// Drops the character at `at`, which must lie inside the text. Only the left part is trimmed: "a =
// 5" split at 2 gives "a" and " 5", and callers trim the right part themselves.
std::pair<std::string, std::string> split_at(std::string_view text, std::size_t at) {
  return {std::string(study::trim(text.substr(0, at))), std::string(text.substr(at + 1))};
}

// Matches the whole label exactly, so callers trim first; the index also serves for the
// condition's stored values.
std::optional<std::size_t> find_label(const study::Study& study, std::string_view label) {
  const auto found = std::find(study.labels.begin(), study.labels.end(), label);
  if (found == study.labels.end()) return std::nullopt;
  return static_cast<std::size_t>(found - study.labels.begin());
}

IntervalPlan interval_plan(const study::Study& study, const std::string& text) {
  const std::string option = "--interval " + text;
  // The first '=' ends the name, so an interval's name cannot hold one but the labels after it
  // can.
  const auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw StudyError(option + ": give NAME=LOWER:UPPER");
  }
  auto [name, ends] = split_at(text, equals);
  // A label may hold a colon: the split is where both sides are labels.
  for (auto colon = ends.find(':'); colon != std::string::npos; colon = ends.find(':', colon + 1)) {
    // With the labels a:lo and a:hi, "a:lo:a:hi" is tried as a | lo:a:hi, which fails, then as
    // a:lo | a:hi, which fits. The first split that fits wins.
    const auto lower = find_label(study, study::trim(std::string_view(ends).substr(0, colon)));
    const auto upper = find_label(study, study::trim(std::string_view(ends).substr(colon + 1)));
    // The true value is left empty for plan_truths to fill in.
    if (lower && upper) return {name, *lower, *upper, std::nullopt};
  }
  throw StudyError(option + ": LOWER:UPPER must name two stored statistics (the labels: " +
                   known_labels(study) + ")");
}

ModelSePlan model_se_plan(const study::Study& study, const std::string& text) {
  const std::string option = "--model-se " + text;
  const auto equals = text.find('=');
  if (equals == std::string::npos) throw StudyError(option + ": give LABEL=SE_LABEL[/sqrt(N)]");
  auto [label, se] = split_at(text, equals);
  ModelSePlan plan;
  plan.text = text;
  plan.label = label_index(study, label);
  std::string_view se_text = study::trim(se);
  constexpr std::string_view kRoot = "/sqrt(";
  // The last "/sqrt(" counts, and only when the text ends in ')'; otherwise the whole text is
  // taken as a label. For "se/sqrt(25)" root is 2 and the length inside is 11 - 2 - 6 - 1 = 2,
  // giving "25".
  if (const auto root = se_text.rfind(kRoot);
      root != std::string_view::npos && se_text.back() == ')') {
    const std::string_view inside =
        se_text.substr(root + kRoot.size(), se_text.size() - root - kRoot.size() - 1);
    plan.divisor = value_spec(study, inside, option);
    // Only a literal number can be judged here; summarise checks a factor's value for each
    // condition.
    if (plan.divisor->number && !(*plan.divisor->number > 0)) {
      throw StudyError(option + ": the divisor under the root must be positive");
    }
    se_text = study::trim(se_text.substr(0, root));
  }
  // Looked up only now, when any divisor has been cut off the text.
  plan.se_label = label_index(study, se_text);
  return plan;
}

std::vector<IntervalPlan> plan_intervals(const study::Study& study,
                                         const std::vector<std::string>& texts) {
  std::vector<IntervalPlan> intervals;
  for (const std::string& text : texts) {
    IntervalPlan interval = interval_plan(study, text);
    // plan_truths looks among the labels first, so an interval sharing a label's name could never
    // be given its own true value.
    if (find_label(study, interval.name)) {
      throw StudyError("--interval " + text + ": " + interval.name +
                       " is a stored statistic's label: name the interval otherwise");
    }
    for (const IntervalPlan& other : intervals) {
      if (other.name == interval.name)
        throw StudyError("--interval " + interval.name + " is given twice");
    }
    intervals.push_back(std::move(interval));
  }
  return intervals;
}

// The true values of the statistics and the intervals (planned already):
// LABEL=VALUE for one statistic or interval, VALUE for every other.
void plan_truths(const study::Study& study, const std::vector<std::string>& texts,
                 SummaryPlan& plan) {
  // One entry for each label, since summarise and Summary::has_truth index it by label.
  plan.truths.assign(study.labels.size(), std::nullopt);
  std::optional<ValueSpec> every;
  for (const std::string& text : texts) {
    const std::string option = "--true " + text;
    // The last '=' is the split, so a label that holds one can still be named.
    const auto equals = text.rfind('=');
    if (equals == std::string::npos) {
      // Kept aside until all texts are read, so its place among the options does not matter; if
      // several are given, the last one counts.
      every = value_spec(study, text, option);
      continue;
    }
    auto [name, value] = split_at(text, equals);
    const ValueSpec spec = value_spec(study, value, option);
    if (const auto label = find_label(study, name)) {
      // A later text for the same label replaces an earlier one.
      plan.truths[*label] = spec;
      continue;
    }
    const auto interval = std::find_if(plan.intervals.begin(), plan.intervals.end(),
                                       [&](const IntervalPlan& i) { return i.name == name; });
    if (interval == plan.intervals.end()) {
      throw StudyError(option + ": the study stores no statistic '" + name +
                       "' (its labels: " + known_labels(study) + ") and no --interval is named so");
    }
    interval->truth = spec;
  }
  // Must follow the loop above, so that the general value reaches only statistics without their
  // own, and precede the interval step, which reads the completed entries.
  for (auto& truth : plan.truths) {
    if (!truth) truth = every;
  }
  // An interval covers the true value of its ends when they share one.
  for (IntervalPlan& interval : plan.intervals) {
    // An interval's own value wins. With labels lo and hi, "0" and "lo=1" leave the ends at 1 and
    // 0, so the interval gets no true value; ends that both have none leave it without one too.
    if (!interval.truth && plan.truths[interval.lower] == plan.truths[interval.upper]) {
      interval.truth = plan.truths[interval.lower];
    }
  }
}

std::vector<TestPlan> plan_tests(const study::Study& study, const std::vector<std::string>& texts) {
  std::vector<TestPlan> tests;
  for (const std::string& text : texts) {
    const std::string option = "--test " + text;
    const auto equals = text.rfind('=');
    if (equals == std::string::npos) throw StudyError(option + ": give LABEL=CRIT");
    auto [label, critical] = split_at(text, equals);
    TestPlan test{label_index(study, label), value_spec(study, critical, option)};
    // A critical value given as {FACTOR} has no number yet and passes; summarise tests it per
    // condition.
    if (test.critical.number && *test.critical.number < 0) {
      throw StudyError(option + ": the critical value of a two-sided test is not negative");
    }
    // One test per statistic, because the wide CSV has room for a single critical value and
    // rejection rate in a statistic's record.
    for (const TestPlan& other : tests) {
      if (other.label == test.label) throw StudyError(option + ": " + label + " is tested twice");
    }
    tests.push_back(std::move(test));
  }
  return tests;
}

std::vector<ModelSePlan> plan_model_ses(const study::Study& study,
                                        const std::vector<std::string>& texts) {
  std::vector<ModelSePlan> model_ses;
  for (const std::string& text : texts) {
    ModelSePlan model_se = model_se_plan(study, text);
    // One model SE per statistic, for the same reason: its record has one set of model SE columns.
    for (const ModelSePlan& other : model_ses) {
      if (other.label == model_se.label) {
        throw StudyError("--model-se " + text + ": " + study.labels[model_se.label] +
                         " has a model SE already");
      }
    }
    model_ses.push_back(std::move(model_se));
  }
  return model_ses;
}

}  // namespace

long double ValueSpec::value_in(const study::Study& study, const study::Condition& condition,
                                std::string_view option) const {
  // A literal is the same for every condition; a factor is read afresh for the condition given,
  // and the error names that condition and the option.
  if (number) return *number;
  const std::string value = study.value(condition, factor).value_or("");
  const auto parsed = study::parse_number(value);
  if (!parsed) {
    throw StudyError(study.describe(condition) + ": " + std::string(option) + ": the value '" +
                     value + "' of " + factor + " is not a number");
  }
  return *parsed;
}

// For labels that must exist: throws with the list of known ones where find_label returns nothing.
std::size_t label_index(const study::Study& study, std::string_view label) {
  if (const auto index = find_label(study, label)) return *index;
  throw StudyError("the study stores no statistic '" + std::string(label) +
                   "' (its labels: " + known_labels(study) + ")");
}

SummaryPlan plan_summary(const study::Study& study, const SummaryOptions& options) {
  SummaryPlan plan;
  // Has to come before plan_truths, which searches these intervals by name and writes their true
  // values into them.
  plan.intervals = plan_intervals(study, options.intervals);
  plan_truths(study, options.truths, plan);
  if (options.reference) plan.reference = label_index(study, *options.reference);
  plan.tests = plan_tests(study, options.tests);
  plan.model_ses = plan_model_ses(study, options.model_ses);
  return plan;
}

}  // namespace wb::summary
