#pragma once

// `wbstudy plot`: the study's sampling distributions, computed by
// study/plot.h and drawn by gnuplot.

#include <iosfwd>
#include <optional>
#include <string>

namespace wb::study {

struct PlotCommand {
  std::string dir;
  std::optional<std::string> output;  // the picture: FILE.svg or FILE.png
  std::string kind = "box";           // or "hist"
  bool terminal = false;              // drawn as text on standard output
  std::optional<std::string> script;  // also the gnuplot script, in this file
};

// Draws a panel for every condition with results: the pictures, each told
// on `err` ("wrote boxes.svg"), and the text drawing, as large as standard
// output's terminal, on `out`. A condition whose results cannot be read is
// told on `err` and left out. Returns the exit status: 0 when every
// condition was drawn. Throws StudyError for a plot that draws nowhere, a
// study without results, and gnuplot missing or failing.
int plot_command(const PlotCommand& command, std::ostream& out, std::ostream& err);

}  // namespace wb::study
