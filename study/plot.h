#pragma once

// `wbstudy plot`: the sampling distribution of each stored statistic, one
// panel per condition, as box plots or histograms. The figures are computed
// here; gnuplot draws them from the script this file writes.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "study/results_file.h"
#include "study/study_folder.h"

namespace wb::study {

// A box plot by the workbench's own median and hinge rule (the fourths of
// the sorted values); whiskers to the most extreme values within 1.5 hinge
// widths of the hinges, values beyond them outliers. Over the finite values.
struct BoxFigures {
  float low_whisker, lower_hinge, median, upper_hinge, high_whisker;
  std::vector<float> outliers;
  std::size_t finite = 0;
  std::size_t non_finite = 0;
};
BoxFigures box_figures(const std::vector<double>& values);

enum class PlotKind { box, histogram };

struct PanelData {
  std::string title;                        // the condition, described
  std::vector<std::vector<double>> values;  // per statistic
};

struct PlotRequest {
  PlotKind kind = PlotKind::box;
  std::optional<std::string> output;  // a .svg or .png file
  bool terminal = false;              // also drawn as text on standard output
  int columns = 80;                   // of that text
  int rows = 24;
};

// Throws StudyError for a request that draws nowhere, or an output that is
// not a .svg or .png file.
void check_plot_request(const PlotRequest& request);

// A panel for each condition whose results could be read (results[c] for
// condition c), titled as the summary names the condition
// ("c001: N=10, dist=Gaussian(0,1)"). Throws StudyError when there is none.
std::vector<PanelData> plot_panels(const Study& study,
                                   const std::vector<std::optional<ResultsData>>& results);

// At most this many panels go on one page, a picture of at most 2520 x
// 1700 pixels; a plot of more conditions takes several pages.
inline constexpr std::size_t kPanelsAcross = 6;
inline constexpr std::size_t kPanelsPerPage = kPanelsAcross * 5;

// The pictures of a plot of `panels` panels: `output` itself on one page,
// else NAME-1.EXT, NAME-2.EXT, ... for its pages.
std::vector<std::string> picture_files(const std::string& output, std::size_t panels);

// The gnuplot script for the panels, page by page. Every text of the study
// (labels, values, the output name) stands in single quotes, where gnuplot
// substitutes nothing, so a label can never run a command; an output name
// with a control character is refused (StudyError).
std::string gnuplot_script(const std::vector<std::string>& labels,
                           const std::vector<PanelData>& panels, const PlotRequest& request);

// Quotes text for a gnuplot single-quoted string: quotes doubled, control
// characters made blanks.
std::string gnuplot_quoted(const std::string& text);

}  // namespace wb::study
