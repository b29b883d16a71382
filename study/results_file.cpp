#include "study/results_file.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "study/study_error.h"
#include "study/study_folder.h"

namespace wb::study {

namespace {

std::optional<double> number_of(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (error != std::errc{} || end != line.data() + line.size()) return std::nullopt;
  return value;
}

}  // namespace

ResultsData read_results_file(const std::filesystem::path& path, std::size_t statistics) {
  const std::string name = path.string();
  const auto text = read_text_file(path);
  if (!text) throw StudyError("the results file " + name + " is missing");

  std::vector<std::string_view> lines;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    if (end == std::string_view::npos) {
      throw StudyError("the results file " + name + " is cut short: its last line (line " +
                       std::to_string(lines.size() + 1) + ") has no line end");
    }
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    rest.remove_prefix(end + 1);
  }
  const auto whole = [&](std::size_t index, const char* what) -> std::uint64_t {
    if (index >= lines.size()) {
      throw StudyError("the results file " + name + " is cut short: it has no " + what +
                       " (line " + std::to_string(index + 1) + ")");
    }
    const auto value = number_of(lines[index]);
    if (!value || !(*value >= 0) || *value != std::floor(*value) || *value > 1e15) {
      throw StudyError("the results file " + name + " line " + std::to_string(index + 1) +
                       ": '" + std::string(lines[index]) + "' is not a whole number of " + what);
    }
    return static_cast<std::uint64_t>(*value);
  };
  ResultsData data;
  data.samplings = whole(0, "samplings");
  const std::uint64_t stored = whole(1, "statistics");
  if (stored != statistics) {
    throw StudyError("the results file " + name + " holds " + std::to_string(stored) +
                     (stored == 1 ? " statistic" : " statistics") +
                     " (its second line) but the labels name " + std::to_string(statistics));
  }
  const std::uint64_t expected = 2 + data.samplings * stored;
  if (lines.size() < expected) {
    throw StudyError("the results file " + name + " is cut short: it has " +
                     std::to_string(lines.size()) + " of its " + std::to_string(expected) +
                     " lines");
  }
  if (lines.size() > expected) {
    throw StudyError("the results file " + name + " has " + std::to_string(lines.size()) +
                     " lines, more than the " + std::to_string(expected) + " its header gives");
  }
  data.values.assign(stored, {});
  for (std::uint64_t k = 0; k < stored; ++k) {
    data.values[k].reserve(data.samplings);
    for (std::uint64_t j = 0; j < data.samplings; ++j) {
      const std::size_t index = 2 + k * data.samplings + j;
      const auto value = number_of(lines[index]);
      if (!value) {
        throw StudyError("the results file " + name + " line " + std::to_string(index + 1) +
                         ": '" + std::string(lines[index]) + "' is not a number");
      }
      data.values[k].push_back(*value);
    }
  }
  return data;
}

}  // namespace wb::study
