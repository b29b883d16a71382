/*
 * Runs the command from study folder to printed table and optional CSV. The plan is made before
 * the results are read, so an option that does not fit the study stops the run early.
 */
#include "summary/summary_command.h"

#include <ostream>

#include "study/draws_check.h"
#include "study/results_file.h"
#include "study/study_folder.h"
#include "summary/summary.h"
#include "summary/summary_csv.h"
#include "summary/summary_table.h"

namespace wb::summary {

int summary_command(const SummaryCommand& command, std::ostream& out, std::ostream& err) {
  const study::Study study = study::load_study(command.dir);
  study::refuse_overdrawn(study, command.allow_overdrawn, err);
  const SummaryPlan plan = plan_summary(study, command.options);
  const study::StudyResults read = study::read_study_results(study, err);
  const Summary figures = summarise(study, plan, read.results);
  out << summary_table(study, figures, command.wide ? Layout::wide : Layout::blocks);
  if (command.csv) {
    study::write_text_file(*command.csv, command.long_csv ? summary_long_csv(study, figures)
                                                          : summary_csv(study, figures));
    err << "wrote " << *command.csv << "\n";
  }
  // Conditions that could not be read are missing from the figures, yet the table and CSV are
  // still written.
  return read.all_read ? 0 : 1;
}

}  // namespace wb::summary
