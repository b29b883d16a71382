/*
 * Chooses which factors of a study to show and replaces distribution codes by names. shown_factors
 * drops the planned columns, copies the remaining values, and reads the conditions' answers files
 * to establish that a column really is the distribution answer. A column is renamed as a whole or
 * not at all. condition_title then builds its text from that result, so it needs the ShownFactors
 * of the same study.
 */
#include "study/condition_names.h"

#include <cmath>
#include <optional>

#include "simulation/distribution_catalogue.h"
#include "study/text.h"

namespace wb::study {

namespace {

// The answers of a condition, one a line, trimmed; empty when unreadable.
std::vector<std::string> answers_of(const Study& study, const Condition& condition) {
  // The loop drops no line, since shown_factors finds answers by index. An empty result fails the
  // size test there, so one unreadable file keeps the codes on show for every condition.
  std::vector<std::string> answers;
  const auto text = read_text_file(study.folder(condition) / kAnswersFile);
  if (!text) return answers;
  for (const std::string_view line : lines_of(*text)) answers.emplace_back(trim(line));
  return answers;
}

// Where the first pass's distribution answer is: after the source answer
// 2, ROVIN's seed answer, N and M.
std::vector<std::size_t> distribution_positions(const Study& study) {
  // Positions count from 0: with a seed the answers run source 0, seed 1, N 2, M 3, distribution
  // 4; without one the distribution moves up to 3. For any other edition value both layouts are
  // tried.
  if (study.edition == StudyEdition::rovin) return {4};
  if (study.edition == StudyEdition::rovak) return {3};
  return {3, 4};
}

bool is_distribution_answer(const std::string& text) {
  // The size test comes before the cast because converting a double outside int's range is
  // undefined. "3.5" fails the floor test and "1e12" the size test.
  const auto value = parse_number(text);
  return value && *value == std::floor(*value) && std::fabs(*value) < 1000 &&
         !distribution_name(static_cast<int>(*value)).empty();
}

}  // namespace

std::string distribution_name(int code) {
  for (const DistributionEntry& entry : kDistributionEntries) {
    if (entry.code != code) continue;
    // The menu text is the code, blanks, the name.
    std::string_view name = entry.menu_text;
    // Takes the leading digits off and leaves the blanks to trim. Were the text digits alone,
    // find_first_not_of would give npos, which min caps at the length, leaving an empty name.
    name.remove_prefix(std::min(name.size(), name.find_first_not_of("0123456789")));
    return std::string(trim(name));
  }
  return "";
}

ShownFactors shown_factors(const Study& study) {
  ShownFactors shown;
  for (std::size_t i = 0; i < study.columns.size(); ++i) {
    const std::string& column = study.columns[i];
    if (!is_planned_column(column)) shown.columns.push_back(i);
  }
  for (const Condition& condition : study.conditions) {
    std::vector<std::string> values;
    // at() throws std::out_of_range when a condition has fewer values than the study has columns.
    for (const std::size_t i : shown.columns) values.push_back(condition.values.at(i));
    shown.values.push_back(std::move(values));
  }
  if (study.conditions.empty()) return shown;

  std::vector<std::vector<std::string>> answers;
  for (const Condition& condition : study.conditions)
    answers.push_back(answers_of(study, condition));
  // When two positions are tried, a column renamed at the first cannot be renamed again: its
  // values are now names, which is_distribution_answer does not accept as numbers.
  for (const std::size_t position : distribution_positions(study)) {
    for (std::size_t c = 0; c < shown.columns.size(); ++c) {
      bool is_distribution = true;
      for (std::size_t k = 0; k < study.conditions.size() && is_distribution; ++k) {
        const auto& given = answers[k];
        // Values are compared as text, so a column value "3" does not match an answer "3.0". One
        // condition that fails any of these tests keeps the whole column as codes.
        is_distribution = given.size() > position && given[0] == "2" &&
                          given[position] == shown.values[k][c] &&
                          is_distribution_answer(given[position]);
      }
      if (!is_distribution) continue;
      for (auto& values : shown.values) {
        // The dereference needs no check, as every value in this column has just passed
        // is_distribution_answer.
        values[c] = distribution_name(static_cast<int>(*parse_number(values[c])));
      }
    }
  }
  return shown;
}

std::string condition_title(const Study& study, const ShownFactors& shown, std::size_t condition) {
  std::string text = study.conditions[condition].id;
  const auto& values = shown.values[condition];
  for (std::size_t i = 0; i < shown.columns.size() && i < values.size(); ++i) {
    text += (i == 0 ? ": " : ", ") + study.columns[shown.columns[i]] + "=" + values[i];
  }
  return text;
}

}  // namespace wb::study
