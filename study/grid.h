#pragma once

// `wbstudy grid`: every combination of the values of the template's
// placeholders becomes one condition, with the planned seed or clock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/study_folder.h"
#include "study/study_template.h"

namespace wb::study {

struct Dimension {
  std::string name;
  std::vector<std::string> values;
};

// "N=10,40": the name and its values, each trimmed of blanks. Throws
// StudyError for a missing '=', a bad name, an empty list or value, a value
// given twice or holding a control character.
Dimension parse_dimension(std::string_view assignment);

struct GridRequest {
  std::vector<Dimension> dimensions;
  std::optional<std::uint64_t> draws;  // uniforms one condition draws
  bool same_seed = false;              // one seed (or clock) for every condition
};

struct GridPlan {
  Study study;                       // dir, labels, columns, conditions
  std::vector<std::string> answers;  // answers.txt of each condition
  std::vector<std::string> warnings;
};

// The conditions of the grid, in the order of the dimensions with the last
// varying fastest, each with its answers and, where the template asks,
// its planned seed answer or clock. Throws StudyError for a placeholder
// without values, values for no placeholder, a clock that is not
// HH:MM:SS[.cc] or whose stream repeats within the draws, and a seed or
// clock plan without --draws or that does not fit.
GridPlan plan_grid(const StudyTemplate& study_template, const GridRequest& request,
                   const std::filesystem::path& dir);

// Writes the planned study into dir, which must not exist or be empty (a
// study already there is never overwritten).
void write_grid(const GridPlan& plan, const std::string& template_text);

}  // namespace wb::study
