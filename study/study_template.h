#pragma once

// An answers-file template: the answers of one condition with placeholders
// {NAME} for the values of the design. Lines starting with '#' are not
// answers; five of them are directives:
//   # labels: mean, median, biweight   the stored statistics, in order
//   # results: results.txt             the results file the answers write
//   # clock: {clock}                   ROVAK's --clock for the condition
//   # generator: philox                the long stream (--generator philox)
//   # key: {key}                       its --key for the condition
// Three placeholders are filled by the planner: {seed}, a whole answer to
// ROVIN's seed question (of any pass), {clock} in the clock directive and
// {key} in the key directive. On the long stream the key alone keeps the
// conditions' uniforms apart, so {seed} and {clock} then only say the
// edition and take one fixed value in every condition.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/dialogue_walk.h"
#include "study/study_folder.h"

namespace wb::study {

inline constexpr std::string_view kSeedPlaceholder = "seed";
inline constexpr std::string_view kClockPlaceholder = "clock";
inline constexpr std::string_view kKeyPlaceholder = "key";
inline constexpr std::string_view kLongStreamGenerator = "philox";
inline constexpr std::string_view kDefaultResultsFile = "results.txt";

struct StudyTemplate {
  std::string source;               // the template's file name, for messages
  std::vector<std::string> lines;   // as read, without line ends
  std::vector<std::string> labels;  // from "# labels:"
  std::string results_file{kDefaultResultsFile};
  std::optional<std::string> clock;       // the clock directive's text, unfilled
  bool long_stream = false;               // "# generator: philox"
  std::optional<std::string> key;         // the key directive's text, unfilled
  std::vector<std::string> placeholders;  // names in order of first appearance
  std::vector<std::size_t> seed_lines;    // the answers that are {seed}

  bool plans_seed() const { return !seed_lines.empty(); }
  bool plans_clock() const { return clock && *clock == "{clock}"; }
  bool plans_key() const { return key && *key == "{key}"; }
  // The long stream's key as written, unfilled: "0" (the programs'
  // default) without a key directive.
  std::string key_text() const { return key.value_or("0"); }
  // ROVIN for planned seeds, ROVAK for a clock, else unplanned.
  StudyEdition edition() const;
  bool is_answer(std::size_t line) const;
};

// Whether `name` can name a placeholder: a letter or '_', then letters,
// digits and '_'.
bool is_placeholder_name(std::string_view name);

// Parses and checks a template. Throws StudyError naming `source` and the
// line for: no labels, a placeholder in the labels or the results name, a
// results name that is not a plain file name of the condition's folder,
// {seed} that is not a whole answer, {clock} outside the clock directive,
// {seed} and a clock together, a generator other than philox, a key
// without it, {key} outside the key directive, a key that is no key.
StudyTemplate parse_template(std::string_view text, std::string source);

// The template's lines with every {NAME} of `values` replaced.
std::vector<std::string> fill_placeholders(const std::vector<std::string>& lines,
                                           const std::map<std::string, std::string>& values);

// The answers among filled lines (those that are answers in the template),
// with their line numbers.
std::vector<AnswerLine> answer_lines(const StudyTemplate& study_template,
                                     const std::vector<std::string>& filled_lines);

// The answers of filled lines, each ended with a line end.
std::string answers_text(const std::vector<AnswerLine>& answers);

// The clock directive's text in filled lines, if there is one.
std::optional<std::string> clock_of(const StudyTemplate& study_template,
                                    const std::vector<std::string>& filled_lines);

// The long stream's key in filled lines: the key directive's text, "0"
// without one; nothing when the template is not on the long stream.
std::optional<std::string> key_of(const StudyTemplate& study_template,
                                  const std::vector<std::string>& filled_lines);

}  // namespace wb::study
