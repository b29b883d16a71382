/*
 * Reads a study's results, turns them into one gnuplot script and hands that script to a gnuplot
 * process on its standard input. The request is checked before the results are read, and the
 * script is finished before the process starts. Both ways of failing to draw leave as StudyError.
 */
#include "dispatch/study_plot.h"

#include <ostream>

#include "dispatch/process.h"
#include "machine/terminal_size.h"
#include "study/plot.h"
#include "study/results_file.h"
#include "study/study_error.h"

namespace wb::study {

namespace {

void run_gnuplot(const std::string& script) {
  ProcessRequest gnuplot;
  gnuplot.argv = {"gnuplot"};
  gnuplot.search_path = true;
  gnuplot.stdin_text = script;
  const ProcessOutcome outcome = run_process(gnuplot);
  // Looked at before the status, which says something only about a gnuplot that started.
  if (outcome.start_error != 0) {
    throw StudyError(
        "cannot start gnuplot, which draws the plot: install the Debian package gnuplot-nox");
  }
  if (outcome.status != 0) {
    throw StudyError("gnuplot failed (status " + std::to_string(outcome.status) + ")");
  }
}

}  // namespace

int plot_command(const PlotCommand& command, std::ostream& out, std::ostream& err) {
  const Study study = load_study(command.dir);
  PlotRequest request;
  request.kind = command.kind == "hist" ? PlotKind::histogram : PlotKind::box;
  request.output = command.output;
  request.terminal = command.terminal;
  const TerminalSize size = standard_output_drawing_size();
  request.columns = size.columns;
  request.rows = size.rows;
  check_plot_request(request);
  const StudyResults read = read_study_results(study, err);
  const std::vector<PanelData> panels = plot_panels(study, read.results);
  const std::string script = gnuplot_script(study.labels, panels, request);
  // Written before gnuplot runs, so the script is kept even when the drawing fails.
  if (command.script) write_text_file(*command.script, script);
  // gnuplot's text drawing follows what is already on standard output.
  out.flush();
  run_gnuplot(script);
  if (request.output) {
    for (const std::string& file : picture_files(*request.output, panels.size())) {
      err << "wrote " << file << "\n";
    }
  }
  // 1 tells of results left out of a plot that was otherwise drawn.
  return read.all_read ? 0 : 1;
}

}  // namespace wb::study
