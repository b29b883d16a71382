#pragma once

// The conditions as the summary, the report and the plot show them: the
// factors that make them differ (not the planned seed or clock, which stay
// in the files), a distribution by its name in the workbench's catalogue.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "study/study_folder.h"

namespace wb::study {

struct ShownFactors {
  std::vector<std::size_t> columns;              // of Study::columns
  std::vector<std::vector<std::string>> values;  // per condition, per shown column
};

// A factor whose value in every condition is the distribution answer of
// the condition's first pass (a simulation: source 2, [ROVIN's seed], N, M,
// the distribution), as its answers.txt holds it, is shown by name.
ShownFactors shown_factors(const Study& study);

// "c001: N=10, dist=Gaussian(0,1)": the condition's id and its shown
// factors; the id alone where none is shown.
std::string condition_title(const Study& study, const ShownFactors& shown, std::size_t condition);

// "Gaussian(0,1)" for 3, ...; empty for a code without a distribution.
std::string distribution_name(int code);

}  // namespace wb::study
