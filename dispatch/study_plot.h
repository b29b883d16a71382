#pragma once

// `wbstudy plot`: the study's sampling distributions, computed by
// study/plot.h and drawn by gnuplot.

#include <iosfwd>
#include <optional>
#include <string>

#include "study/plot.h"
#include "study/study_folder.h"

namespace wb::study {

// Draws the panels of every condition with results: the pictures, each
// told on `err` ("wrote boxes.svg"), or the text drawing on standard
// output; the script also kept in `script_file` where given. A condition
// whose results cannot be read is told on `err` and left out. Returns the
// exit status: 0 when every condition was drawn. Throws StudyError for a
// request that draws nowhere, a study without results, or gnuplot missing
// or failing.
int plot_study(const Study& study, const PlotRequest& request,
               const std::optional<std::string>& script_file, std::ostream& out, std::ostream& err);

}  // namespace wb::study
