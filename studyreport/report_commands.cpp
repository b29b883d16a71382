/*
 * Runs the report and verify subcommands once their options are parsed. Both load the study first;
 * the report then settles its summary plan and box labels, reads the results, summarises them and
 * writes the page, while verify fills a request and leaves the work to verify_study. A StudyError
 * passes through to the caller, except when a report cannot name its program.
 */
#include "studyreport/report_commands.h"

#include <ostream>

#include "dispatch/condition_run.h"
#include "study/draws_check.h"
#include "study/results_file.h"
#include "study/study_error.h"
#include "study/study_folder.h"
#include "studyreport/report_page.h"
#include "studyreport/verify.h"
#include "summary/summary.h"

namespace wb::studyreport {

namespace {

// Turns labels into positions in study.labels, in the order given and with repeats kept. No labels
// means every statistic, so a study with three labels gives 0, 1, 2.
std::vector<std::size_t> box_statistics(const study::Study& study,
                                        const std::vector<std::string>& labels) {
  std::vector<std::size_t> statistics;
  for (const std::string& label : labels) statistics.push_back(summary::label_index(study, label));
  if (labels.empty()) {
    for (std::size_t k = 0; k < study.labels.size(); ++k) statistics.push_back(k);
  }
  return statistics;
}

}  // namespace

int report_command(const ReportCommand& command, const std::vector<std::string>& command_line,
                   std::ostream& err) {
  const study::Study study = study::load_study(command.dir);
  study::refuse_overdrawn(study, command.allow_overdrawn, err);
  const summary::SummaryPlan plan = summary::plan_summary(study, command.options);
  ReportRequest request;
  request.command = command_line;
  request.against = command.against;
  request.box_statistics = box_statistics(study, command.box);
  // If find_program throws, request.program stays empty and the page leaves out its row on the
  // program now.
  try {
    request.program =
        study::find_program(study::edition_for(study, std::nullopt), std::nullopt).string();
    request.program_version = program_version(request.program);
  } catch (const study::StudyError& error) {
    err << "wbstudy: warning: " << error.what() << "; the report names no program\n";
  }
  const study::StudyResults read = study::read_study_results(study, err);
  const summary::Summary figures = summary::summarise(study, plan, read.results);
  study::write_text_file(command.output, report_page(study, figures, read.results, request));
  err << "wrote " << command.output << "\n";
  return read.all_read ? 0 : 1;
}

int verify_command(const VerifyCommand& command, std::ostream& out, std::ostream& err) {
  const study::Study study = study::load_study(command.dir);
  VerifyRequest request;
  request.conditions = command.conditions;
  request.sample = command.sample;
  request.jobs = command.jobs;
  request.program = study::find_program(study::edition_for(study, std::nullopt), command.program);
  return verify_study(study, request, out, err);
}

}  // namespace wb::studyreport
