#pragma once

// The figures of a study's report, each an inline SVG with its caption:
//   - every measure of the summary against a factor (N when the study has
//     it), one line per statistic, one panel per value of the other factor,
//     with Monte Carlo error bars; with more factors, one nested-loop plot
//     (the conditions in order, the factors' levels as steps beneath);
//   - a zip plot of every interval: its M intervals ranked by how far their
//     centre is from the true value, those that miss it at the top;
//   - the box plots of chosen statistics, one panel per condition.
// Figures show the summary's figures; none is computed again here.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/results_file.h"
#include "study/study_folder.h"
#include "summary/summary.h"

namespace wb::studyreport {

struct Figure {
  std::string kind;  // "measure", "zip", "box"
  std::string name;  // the measure, interval or condition it shows
  std::string caption;
  std::string svg;
};

// The factors as the plots arrange them: those whose values differ among
// the conditions with results, in the order of conditions.csv.
struct PlotFactor {
  std::size_t column = 0;  // in Study::columns
  std::string name;
  std::vector<std::string> levels;  // as the summary shows them, in order of appearance
  std::vector<double> numbers;      // the levels' values, when every one is a number
  std::vector<std::size_t> level;   // per condition of the study
};
struct FactorLayout {
  std::optional<PlotFactor> x;          // the factor the measures are plotted against
  std::vector<PlotFactor> others;       // one: a panel for each level; more: nested loop
  std::vector<std::size_t> conditions;  // with results, the others outer, x innermost
  // Factors whose levels go one to one are linked and plotted as one,
  // "N:t" with the levels "10:2.262", ...: each pair (N, t).
  std::vector<std::pair<std::string, std::string>> linked;
};

// `against` names the x factor (or one of linked ones); without it, N when
// it differs among the conditions, else the first factor whose values are
// all numbers, else the first. Throws StudyError for a name that is no factor of the summary.
FactorLayout factor_layout(const study::Study& study, const summary::Summary& summary,
                           const std::optional<std::string>& against);

// The measure against the factor, a figure for every measure the summary
// has a value of.
std::vector<Figure> measure_figures(const study::Study& study, const summary::Summary& summary,
                                    const FactorLayout& layout);

// A zip plot of each interval of the summary with a true value.
std::vector<Figure> zip_figures(const study::Study& study, const summary::Summary& summary,
                                const std::vector<std::optional<study::ResultsData>>& results);

// The box plots of the statistics (indexes of Study::labels), one figure
// per condition with results.
std::vector<Figure> box_figures(const study::Study& study, const summary::Summary& summary,
                                const std::vector<std::optional<study::ResultsData>>& results,
                                const std::vector<std::size_t>& statistics);

// The MCSE multiple of an error bar: a 95 % Monte Carlo interval.
inline constexpr double kErrorBarZ = 1.96;

}  // namespace wb::studyreport
