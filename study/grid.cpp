/*
 * Turns a template and lists of values into a study: parse_dimension reads one list, plan_grid
 * builds the conditions and their answers in memory, and write_grid puts them on disk. plan_grid
 * does its checks on names, draws and grid size first, then plans seeds and clocks for the whole
 * grid, and only then fills the template once per condition. Columns and each condition's values
 * are built in the same order, the dimensions first, then the seed, then the clock, and
 * plan.answers runs parallel to study.conditions. Doubts that need not stop the grid are collected
 * in plan.warnings.
 */
#include "study/grid.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "study/rovak_clocks.h"
#include "study/rovin_seeds.h"
#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

// The names a value list may not use. plan_grid also passes over them when it looks for
// placeholders without values, since no list could supply them.
bool is_reserved(std::string_view name) {
  return name == kSeedPlaceholder || name == kClockPlaceholder || name == "condition";
}

// The clocks of the conditions, checked: each must read as a time, and its
// stream must not repeat within the draws.
void check_given_clocks(const Study& study, std::size_t clock_column, std::uint64_t draws,
                        std::vector<std::string>& warnings) {
  // Conditions that share a clock text need the costlier stream test only once, so the texts
  // already tested are kept here.
  std::set<std::string> checked;
  for (const Condition& condition : study.conditions) {
    const std::string& clock = condition.values[clock_column];
    const auto time = read_time_of_day(clock);
    if (!time) {
      throw StudyError("condition " + study.describe(condition) + ": the clock '" + clock +
                       "' is not a time of day HH:MM:SS or HH:MM:SS.cc");
    }
    if (!checked.insert(clock).second) continue;
    // A stream that repeats within one condition's own draws is an error, while two streams that
    // overlap each other give only a warning further down.
    if (const auto repeat = first_repeat_within(rovak_start_state(*time), draws)) {
      throw StudyError("condition " + study.describe(condition) + ": ROVAK's stream from --clock " +
                       clock + " repeats from draw " + std::to_string(*repeat) +
                       " on, within the " + std::to_string(draws) +
                       " draws a condition needs: choose another time");
    }
  }
  // starts and clocks are filled together, so the index pairs that overlapping_streams returns
  // also pick out the clock texts for the warning.
  std::vector<double> starts;
  std::vector<std::string> clocks;
  for (const std::string& clock : checked) {
    clocks.push_back(clock);
    // The time can be dereferenced unchecked: a text enters the set only after it has read as a
    // time of day in the loop above.
    starts.push_back(rovak_start_state(*read_time_of_day(clock)));
  }
  for (const auto& [a, b] : overlapping_streams(starts, draws)) {
    warnings.push_back("the streams of --clock " + clocks[a] + " and --clock " + clocks[b] +
                       " share draws, so their conditions are not independent");
  }
}

}  // namespace

Dimension parse_dimension(std::string_view assignment) {
  const auto equals = assignment.find('=');
  if (equals == std::string_view::npos) {
    throw StudyError("'" + std::string(assignment) + "' is not NAME=v1,v2,...");
  }
  // The split is at the first '=', so a value may hold one itself: "F=a=b" gives the name F and
  // the list "a=b".
  Dimension dimension{std::string(trim(assignment.substr(0, equals))), {}};
  const std::string_view list = assignment.substr(equals + 1);
  if (!is_placeholder_name(dimension.name)) {
    throw StudyError("'" + dimension.name + "' in '" + std::string(assignment) +
                     "' cannot name a placeholder (a letter or _, then letters, digits, _)");
  }
  // Tested before the split so that "N=" is reported as an empty list, not as an empty value.
  if (trim(list).empty()) {
    throw StudyError("the value list of " + dimension.name + " is empty: give " +
                     dimension.name + "=v1,v2,...");
  }
  for (const std::string& value : split_commas(list)) {
    if (value.empty()) {
      throw StudyError("an empty value in " + std::string(assignment));
    }
    // Taking the character as unsigned keeps bytes above 127, as in UTF-8 text, from comparing as
    // negative and being refused as control characters.
    if (std::any_of(value.begin(), value.end(),
                    [](unsigned char c) { return c < 32 || c == 127; })) {
      throw StudyError("a value of " + dimension.name + " holds a control character");
    }
    // A value listed twice would make two conditions with the same settings. The comparison is of
    // text, so 1 and 1.0 count as different values.
    if (std::find(dimension.values.begin(), dimension.values.end(), value) !=
        dimension.values.end()) {
      throw StudyError(dimension.name + " lists the value " + value + " twice");
    }
    dimension.values.push_back(value);
  }
  return dimension;
}

GridPlan plan_grid(const StudyTemplate& study_template, const GridRequest& request,
                   const std::filesystem::path& dir) {
  GridPlan plan;
  Study& study = plan.study;
  study.dir = dir;
  study.labels = study_template.labels;
  study.results_file = study_template.results_file;

  // Every placeholder has values and every value list a placeholder.
  std::set<std::string> given;
  for (const Dimension& dimension : request.dimensions) {
    if (is_reserved(dimension.name)) {
      throw StudyError("{" + dimension.name + "} is filled by wbstudy grid and takes no values" +
                       (dimension.name == "condition"
                            ? std::string(" ('condition' names the id column)")
                            : ": to give your own, name the placeholder otherwise"));
    }
    if (!given.insert(dimension.name).second) {
      throw StudyError(dimension.name + " is given twice");
    }
    const auto& names = study_template.placeholders;
    if (std::find(names.begin(), names.end(), dimension.name) == names.end()) {
      throw StudyError(dimension.name + "=... names no placeholder of " + study_template.source +
                       " (it has no {" + dimension.name + "})");
    }
  }
  // A clock line that holds {clock} gets planned times. Any other clock is the template's own,
  // perhaps filled from a dimension, and is checked after the answers are made.
  const bool plans_clock = study_template.clock &&
                           study_template.clock->find("{clock}") != std::string::npos;
  for (const std::string& name : study_template.placeholders) {
    if (is_reserved(name) || given.count(name)) continue;
    throw StudyError(study_template.source + ": the placeholder {" + name +
                     "} has no values: give " + name + "=v1,v2,...");
  }
  // The draws are needed for a clock the template gives as well, since the test for a repeating
  // stream runs over that many draws.
  if ((study_template.plans_seed || study_template.clock) && !request.draws) {
    throw StudyError(study_template.source + std::string(": ") +
                     (study_template.plans_seed ? "{seed}" : "the clock") +
                     " needs --draws D, the uniforms one condition draws (N x M x the "
                     "uniforms per value: 1 uniform, 2 Gaussian, 3 slash, ...)");
  }
  // 0 stands for draws not given, which passes only when the template has neither a seed to plan
  // nor a clock. An explicit 0 is refused.
  const std::uint64_t draws = request.draws.value_or(0);
  if (request.draws && draws == 0) throw StudyError("--draws must be at least 1");
  study.draws = draws;
  study.edition = study_template.plans_seed ? "rovin" : study_template.clock ? "rovak" : "";

  std::size_t count = 1;
  for (const Dimension& dimension : request.dimensions) {
    // Dividing before multiplying catches the overflow without causing it. The division needs at
    // least one value in each dimension, which parse_dimension ensures by refusing an empty list.
    // With no dimensions the count stays 1, a single condition.
    if (count > std::numeric_limits<std::size_t>::max() / dimension.values.size()) {
      throw StudyError("the grid has too many conditions");
    }
    count *= dimension.values.size();
  }

  // The order in which columns are added here must match the order in which the loop below pushes
  // values into each condition.
  for (const Dimension& dimension : request.dimensions) study.columns.push_back(dimension.name);
  std::vector<std::string> seeds;
  std::vector<std::string> clocks;
  if (study_template.plans_seed) {
    // Seeds and clocks are planned for the whole grid at once, because the planner needs the
    // number of conditions and the draws of each to place the streams.
    for (const std::int16_t answer : plan_rovin_seeds(count, draws, request.same_seed)) {
      seeds.push_back(std::to_string(answer));
    }
    study.columns.emplace_back(kSeedPlaceholder);
  }
  if (plans_clock) clocks = plan_rovak_clocks(count, draws, request.same_seed);
  // The clock column is added even when the template gives its own clocks, so clocks may be empty
  // while the column exists.
  if (study_template.clock) study.columns.emplace_back(kClockPlaceholder);

  for (std::size_t number = 0; number < count; ++number) {
    std::map<std::string, std::string> values;
    Condition condition{condition_id(number + 1, count), {}};
    std::size_t rest = number;
    std::vector<std::string> picked(request.dimensions.size());
    // Reads the condition's number as digits, the last dimension being the lowest, so that it
    // varies fastest. With N=10,40 and M=1,2,3, number 4 gives M index 4 % 3 = 1, the value 2, and
    // leaves 4 / 3 = 1, which picks N = 40.
    for (std::size_t d = request.dimensions.size(); d-- > 0;) {
      const auto& choices = request.dimensions[d].values;
      picked[d] = choices[rest % choices.size()];
      rest /= choices.size();
      values[request.dimensions[d].name] = picked[d];
    }
    condition.values = picked;
    if (!seeds.empty()) {
      values[std::string(kSeedPlaceholder)] = seeds[number];
      condition.values.push_back(seeds[number]);
    }
    if (!clocks.empty()) values[std::string(kClockPlaceholder)] = clocks[number];
    const std::vector<std::string> filled = fill_placeholders(study_template.lines, values);
    // The clock is read back from the filled lines, not taken from clocks, so the column shows
    // what this condition's template text says whether the time was planned or given.
    if (study_template.clock) condition.values.push_back(clock_of(filled).value_or(""));
    plan.answers.push_back(answers_of(filled));
    study.conditions.push_back(std::move(condition));
  }
  // This has to wait until the conditions are filled, because a given clock may depend on a
  // dimension. The clock was the last column added, hence size() - 1.
  if (study_template.clock && !plans_clock) {
    check_given_clocks(study, study.columns.size() - 1, draws, plan.warnings);
  }

  // The answers should name the results file; a condition whose answers
  // do not will fail, so say it now.
  std::size_t silent = 0;
  const Condition* first_silent = nullptr;
  for (std::size_t i = 0; i < plan.answers.size(); ++i) {
    const std::string& answers = plan.answers[i];
    bool names_results = false;
    for (std::size_t at = 0; at < answers.size() && !names_results;) {
      const auto end = answers.find('\n', at);
      // The whole trimmed line must equal the file name; a line that merely contains it does not
      // count.
      names_results = trim(std::string_view(answers).substr(at, end - at)) == study.results_file;
      at = end + 1;
    }
    if (names_results) continue;
    // Only the first silent condition is kept, to be named in the warning; the others are counted.
    // The pointer stays good because no condition is added after this. Three silent conditions
    // read as the first "and 2 more".
    if (silent++ == 0) first_silent = &study.conditions[i];
  }
  if (silent > 0) {
    plan.warnings.push_back("no answer of " + study.describe(*first_silent) +
                            (silent > 1 ? " and " + std::to_string(silent - 1) + " more" : "") +
                            " is the results file name " + study.results_file +
                            " (set it with '# results: NAME')");
  }
  return plan;
}

void write_grid(const GridPlan& plan, const std::string& template_text) {
  const Study& study = plan.study;
  std::error_code error;
  // A folder that exists but is empty is accepted; a plain file, or a folder with anything in it,
  // is refused before a single write.
  if (std::filesystem::exists(study.dir, error)) {
    if (!std::filesystem::is_directory(study.dir, error) ||
        !std::filesystem::is_empty(study.dir, error)) {
      throw StudyError(study.dir.string() +
                       " already exists and is not an empty folder: a study is never written "
                       "over another; choose a new folder");
    }
  }
  // Makes missing parent folders too, and reports no error when the empty folder is already there.
  std::filesystem::create_directories(study.dir, error);
  if (error) throw StudyError("cannot make " + study.dir.string() + ": " + error.message());
  for (std::size_t i = 0; i < study.conditions.size(); ++i) {
    const auto folder = study.folder(study.conditions[i]);
    std::filesystem::create_directory(folder, error);
    if (error) throw StudyError("cannot make " + folder.string() + ": " + error.message());
    // The same index serves both lists, so plan.answers must keep one entry per condition, in the
    // conditions' order.
    write_text_file(folder / kAnswersFile, plan.answers[i]);
  }
  write_text_file(study.dir / kTemplateCopy, template_text);
  write_study_files(study);
}

}  // namespace wb::study
