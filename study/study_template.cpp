#include "study/study_template.h"

#include <algorithm>
#include <cstdlib>

#include "study/run_record.h"
#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

// Files wbstudy keeps in a condition's folder beside the program's own.
constexpr std::string_view kOwnFiles[] = {"answers.txt", "screen.txt", "stderr.txt", "status",
                                           kChecksumsFile, kRunRecordFile};

// "# key: value": the key (lower case) and the value, or nothing.
std::optional<std::pair<std::string, std::string>> directive_of(std::string_view line) {
  if (line.empty() || line[0] != '#') return std::nullopt;
  std::string_view rest = trim(line.substr(1));
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view key = trim(rest.substr(0, colon));
  if (key != "labels" && key != "results" && key != "clock") return std::nullopt;
  return std::pair{std::string(key), std::string(trim(rest.substr(colon + 1)))};
}

// The names of the placeholders in a line, in order.
std::vector<std::string> placeholders_in(std::string_view line) {
  std::vector<std::string> names;
  for (std::size_t open = line.find('{'); open != std::string_view::npos;
       open = line.find('{', open + 1)) {
    const auto close = line.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = line.substr(open + 1, close - open - 1);
    if (is_placeholder_name(name)) names.emplace_back(name);
  }
  return names;
}

bool is_answer(std::string_view line) { return line.empty() || line[0] != '#'; }

}  // namespace

bool is_placeholder_name(std::string_view name) {
  if (name.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

StudyTemplate parse_template(std::string_view text, std::string source) {
  StudyTemplate study;
  study.source = std::move(source);
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    study.lines.emplace_back(line);
    start = end + 1;
  }
  const auto fail = [&](std::size_t index, const std::string& what) {
    throw StudyError(study.source + " line " + std::to_string(index + 1) + ": " + what);
  };

  bool have_labels = false;
  std::size_t answers_before = 0;
  std::optional<std::size_t> first_answer;
  for (std::size_t i = 0; i < study.lines.size(); ++i) {
    const std::string& line = study.lines[i];
    const std::vector<std::string> names = placeholders_in(line);
    for (const std::string& name : names) {
      if (std::find(study.placeholders.begin(), study.placeholders.end(), name) ==
          study.placeholders.end()) {
        study.placeholders.push_back(name);
      }
    }
    const bool has_seed = std::find(names.begin(), names.end(), kSeedPlaceholder) != names.end();
    const bool has_clock = std::find(names.begin(), names.end(), kClockPlaceholder) != names.end();
    if (const auto directive = directive_of(line)) {
      const auto& [key, value] = *directive;
      if (has_seed) fail(i, "{seed} is the answer to ROVIN's seed question, not part of a directive");
      if (key == "labels") {
        if (have_labels) fail(i, "a second '# labels:' line");
        if (!names.empty()) fail(i, "the labels hold a placeholder; they must be the same in every condition");
        for (const std::string& label : split_commas(value)) {
          if (label.empty()) fail(i, "an empty label in '# labels: " + value + "'");
          if (std::find(study.labels.begin(), study.labels.end(), label) != study.labels.end()) {
            fail(i, "the label '" + label + "' is given twice");
          }
          study.labels.push_back(label);
        }
        have_labels = true;
      } else if (key == "results") {
        if (!names.empty()) fail(i, "the results file name holds a placeholder; it must be one name");
        if (value.empty() || value == "." || value == ".." || value.find('/') != std::string::npos) {
          fail(i, "the results file '" + value + "' must be a plain file name in the condition's folder");
        }
        if (std::find(std::begin(kOwnFiles), std::end(kOwnFiles), value) != std::end(kOwnFiles)) {
          fail(i, "the results file may not be named " + value + ", a file wbstudy keeps");
        }
        study.results_file = value;
      } else {
        if (study.clock) fail(i, "a second '# clock:' line");
        if (value.empty()) fail(i, "the clock directive gives no time");
        if (has_clock && value != "{clock}") fail(i, "a planned clock is the whole directive: '# clock: {clock}'");
        study.clock = value;
      }
      continue;
    }
    if (has_clock) fail(i, "{clock} is not an answer (ROVAK asks no time): write it as '# clock: {clock}'");
    if (has_seed && !is_answer(line)) fail(i, "{seed} must be the second answer, not in a comment");
    if (!is_answer(line)) continue;
    if (has_seed) {
      if (study.plans_seed) fail(i, "{seed} appears twice; only the first pass's seed is planned");
      if (trim(line) != "{seed}") fail(i, "{seed} must be the whole answer to the seed question");
      // The first answer must be the source answer 2 (exactly), so that the
      // seed question follows it.
      const std::string first = first_answer ? std::string(trim(study.lines[*first_answer])) : "";
      char* end = nullptr;
      const double source_answer = std::strtod(first.c_str(), &end);
      if (answers_before != 1 || first.empty() || *end != '\0' || source_answer != 2) {
        fail(i, "{seed} answers the seed question of the first pass, so it must be the second "
                "answer, after the source answer 2");
      }
      study.plans_seed = true;
    }
    if (!first_answer) first_answer = i;
    ++answers_before;
  }
  if (!have_labels) {
    throw StudyError(study.source + ": no '# labels:' line naming the stored statistics in "
                     "order (for example '# labels: mean, median, biweight')");
  }
  if (study.plans_seed && study.clock) {
    throw StudyError(study.source + ": {seed} is ROVIN's and '# clock:' is ROVAK's; a study "
                     "runs one edition");
  }
  return study;
}

std::vector<std::string> fill_placeholders(const std::vector<std::string>& lines,
                                           const std::map<std::string, std::string>& values) {
  std::vector<std::string> filled;
  for (const std::string& line : lines) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t open = line.find('{'); open != std::string::npos;
         open = line.find('{', open + 1)) {
      const auto close = line.find('}', open + 1);
      if (close == std::string::npos) break;
      const auto value = values.find(line.substr(open + 1, close - open - 1));
      if (value == values.end()) continue;
      out.append(line, at, open - at);
      out += value->second;
      at = close + 1;
      open = close;
    }
    out.append(line, at, std::string::npos);
    filled.push_back(std::move(out));
  }
  return filled;
}

std::string answers_of(const std::vector<std::string>& filled_lines) {
  std::string answers;
  for (const std::string& line : filled_lines) {
    if (!is_answer(line)) continue;
    answers += line;
    answers += '\n';
  }
  return answers;
}

std::optional<std::string> clock_of(const std::vector<std::string>& filled_lines) {
  for (const std::string& line : filled_lines) {
    const auto directive = directive_of(line);
    if (directive && directive->first == "clock") return directive->second;
  }
  return std::nullopt;
}

}  // namespace wb::study
