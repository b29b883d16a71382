/*
 * Chooses where a loaded study's work goes. The three entry points share one opening step, loading
 * the study and making its folder absolute; a run is then logged before its program is looked up,
 * and branches to Slurm or to run_study. The single-condition and status commands write no log
 * entry here. What the called function returns becomes the exit status.
 */
#include "dispatch/run_commands.h"

#include <ostream>

#include "dispatch/condition_run.h"
#include "dispatch/runner.h"
#include "dispatch/slurm.h"
#include "dispatch/study_status.h"
#include "study/run_record.h"
#include "study/study_folder.h"

namespace wb::study {

namespace {

int run_on_slurm(const Study& study, const RunCommand& command,
                 const std::filesystem::path& program, bool out_is_terminal, std::ostream& out,
                 std::ostream& err) {
  // Filled by position, so the order must match SlurmOptions; for an array, jobs limits the tasks
  // running at once.
  const SlurmOptions options{command.partition, command.time_limit, command.jobs};
  if (command.submit) return submit_study(study, program, options, out_is_terminal, out, err);
  const auto path = study.dir / kBatchScript;
  write_text_file(path, sbatch_script(study, program, options));
  err << "wrote " << path.string() << ", a Slurm job array of " << study.conditions.size()
      << " tasks: submit it with sbatch, or with wbstudy run --slurm --submit\n";
  return 0;
}

}  // namespace

int run_command(const RunCommand& command, const std::vector<std::string>& command_line,
                bool out_is_terminal, std::ostream& out, std::ostream& err) {
  const Study study = with_absolute_dir(load_study(command.dir));
  // Logged before the lookup and the dispatch, so a run that fails in either still leaves its
  // command in the log.
  log_command(study.dir, command_line);
  const auto program = find_program(edition_for(study, command.edition), command.program);
  if (command.slurm) return run_on_slurm(study, command, program, out_is_terminal, out, err);
  RunRequest request;
  request.program = program;
  request.jobs = command.jobs;
  request.sshlogins = command.sshlogins;
  request.ssh = command.ssh;
  return run_study(study, request, out, err);
}

int run_condition_command(const std::string& dir, const std::string& task,
                          const std::optional<std::string>& program, std::ostream& out,
                          std::ostream& err) {
  const Study study = with_absolute_dir(load_study(dir));
  const Condition& condition = study.find(task);
  const auto path = find_program(edition_for(study, std::nullopt), program);
  // Success is true in C++ but 0 as an exit status, hence the swap.
  return run_condition(study, condition, path, out, err) ? 0 : 1;
}

int status_command(const std::string& dir, bool out_is_terminal, std::ostream& out) {
  const Study study = with_absolute_dir(load_study(dir));
  return show_status(study, edition_for(study, std::nullopt), out_is_terminal, out);
}

}  // namespace wb::study
