// wbstudy: simulation studies with the workbench programs. A template of
// answers becomes a grid of conditions, each run by rovin or rovak as they
// are (answers in, results file out), in parallel or as a Slurm job array,
// then summarised with Monte Carlo standard errors and plotted.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/licence.h"
#include "apps/standard_descriptors.h"
#include "dispatch/run_commands.h"
#include "dispatch/study_plot.h"
#include "grid/grid_command.h"
#include "streams/registry.h"
#include "streams/stream_commands.h"
#include "studyreport/report_commands.h"
#include "summary/summary_command.h"

namespace {

using namespace wb::study;

// The two failure statuses the help's footer promises: main returns kUsageError when the parse
// fails and kStudyFailed when a subcommand throws. A subcommand that returns normally chooses its
// own status.
constexpr int kStudyFailed = 1;
constexpr int kUsageError = 2;

// A subcommand as declared, and what runs it once its options are read.
struct Subcommand {
  // Owned by the top CLI::App in main, so the pointer is good only while that object lives.
  CLI::App* app;
  // Also the owner of the option values: CLI11 holds only references to the fields it fills in,
  // and the shared pointer captured here keeps them alive from the declaration, through the parse,
  // to the run.
  std::function<int()> run;
};

// The command line as given, for the study's record of its commands.
using CommandLine = std::vector<std::string>;

bool is_terminal(int fd) { return isatty(fd) == 1; }

// command_line is captured by reference and has to outlive the returned object; the option values
// are captured by shared pointer and need nothing from the caller.
Subcommand add_grid(CLI::App& app, const CommandLine& command_line) {
  auto args = std::make_shared<GridCommand>();
  auto* grid = app.add_subcommand("grid", "Expand templates into one folder per condition");
  // Templates and factors arrive as one positional list; required() asks for at least one word,
  // and nothing here tells the two kinds apart.
  grid->add_option("templates-and-factors", args->arguments,
                   "TEMPLATE... and NAME=v1,v2,... or NAME:NAME=a1:b1,a2:b2,... for the "
                   "placeholders")
      ->required();
  grid->add_option("-o,--output", args->output, "The study folder to make (new or empty)")
      ->required();
  grid->add_option("--exclude", args->exclusions,
                   "NAME=value,NAME=value: leave out the conditions with these values "
                   "(repeatable)");
  grid->add_option("--draws", args->draws,
                   "Uniforms a pass of a condition draws, where its answers do not fix them");
  grid->add_flag("--same-seed", args->same_seed,
                 "One seed (or clock) for every condition: common random numbers");
  grid->add_flag("--no-registry", args->no_registry,
                 "Plan without the registry of other studies' streams, and leave this one out "
                 "of it");
  // The terminal test is made for the descriptor behind the stream passed, here standard error,
  // and only when the subcommand runs.
  return {grid, [args, &command_line] {
            return grid_command(*args, command_line, std::cerr, is_terminal(STDERR_FILENO));
          }};
}

Subcommand add_run(CLI::App& app, const CommandLine& command_line) {
  auto args = std::make_shared<RunCommand>();
  auto* run = app.add_subcommand("run", "Run every condition not yet complete");
  run->add_option("dir", args->dir, "The study folder")->required();
  // A count of 0 or less fails the check, so it ends as a usage error before run_command is
  // called.
  run->add_option("-j,--jobs", args->jobs,
                  "Conditions run at once (on each host with --sshlogin; tasks of the job array "
                  "with --slurm)")
      ->check(CLI::PositiveNumber);
  // The match is exact in case: ROVAK is refused.
  run->add_option("--edition", args->edition, "rovak or rovin (default: as planned)")
      ->check(CLI::IsMember({"rovak", "rovin"}));
  run->add_option("--program", args->program, "The program to run instead of the edition's");
  auto* sshlogin = run->add_option(
      "--sshlogin", args->sshlogins,
      "Run on this host through GNU parallel (repeatable); the study folder must be shared");
  // One host an occurrence, so a `--` after it still ends the options.
  sshlogin->allow_extra_args(false);
  run->add_option("--ssh", args->ssh, "The ssh command GNU parallel uses")->needs(sshlogin);
  auto* slurm =
      run->add_flag("--slurm", args->slurm, "Write DIR/study.sbatch, a Slurm job array, instead");
  // CLI11 records an exclusion on both sides, so the two options are refused together in either
  // order.
  slurm->excludes(sshlogin);
  // --submit, --partition and --time have a meaning only for a job array, so each needs --slurm:
  // run DIR --submit without it is a usage error.
  run->add_flag("--submit", args->submit,
                "Submit the conditions not complete with sbatch and follow them")
      ->needs(slurm);
  run->add_option("--partition", args->partition, "The Slurm partition")->needs(slurm);
  run->add_option("--time", args->time_limit, "The time limit of each Slurm task")->needs(slurm);
  return {run, [args, &command_line] {
            return run_command(*args, command_line, is_terminal(STDOUT_FILENO), std::cout,
                               std::cerr);
          }};
}

Subcommand add_status(CLI::App& app) {
  auto dir = std::make_shared<std::string>();
  auto* status = app.add_subcommand("status", "Conditions complete, running, failed and to run");
  status->add_option("dir", *dir, "The study folder")->required();
  return {status, [dir] { return status_command(*dir, is_terminal(STDOUT_FILENO), std::cout); }};
}

Subcommand add_run_condition(CLI::App& app) {
  struct Args {
    std::string dir;
    // Kept as text, since it may be a number or an id; this function does not check the range.
    std::string task;
    std::optional<std::string> program;
  };
  auto args = std::make_shared<Args>();
  auto* condition = app.add_subcommand(
      "run-condition", "Run one condition (what the jobs of run and of study.sbatch do)");
  condition->add_option("dir", args->dir, "The study folder")->required();
  condition->add_option("task", args->task, "Condition number (from 1) or id")->required();
  condition->add_option("--program", args->program, "The program to run");
  return {condition, [args] {
            return run_condition_command(args->dir, args->task, args->program, std::cout,
                                         std::cerr);
          }};
}

// The options that choose the summary's measures, for summary and report.
void add_summary_options(CLI::App& command, wb::summary::SummaryOptions& options) {
  // Each field is bound by reference, so options has to outlive the parse. Both callers pass a
  // member of the object their run function shares.
  command.add_option("--true", options.truths,
                     "VALUE, {FACTOR}, LABEL=VALUE or LABEL={FACTOR}: the true value, for "
                     "bias, MSE and coverage (repeatable)");
  command.add_option("--reference", options.reference,
                     "The statistic the relative efficiency is against");
  command.add_option("--interval", options.intervals,
                     "NAME=LOWER:UPPER: an interval's ends, for coverage and width (repeatable)");
  command.add_option("--test", options.tests,
                     "LABEL=CRIT: the rejection rate of |LABEL| > CRIT, a number or {FACTOR} "
                     "(repeatable)");
  command.add_option("--model-se", options.model_ses,
                     "LABEL=SE_LABEL[/sqrt(N)]: the model SE of LABEL, N a number or {FACTOR} "
                     "(repeatable)");
}

Subcommand add_summary(CLI::App& app) {
  auto args = std::make_shared<wb::summary::SummaryCommand>();
  auto* summary = app.add_subcommand("summary", "Performance of each statistic in each condition");
  summary->add_option("dir", args->dir, "The study folder")->required();
  add_summary_options(*summary, args->options);
  summary->add_option("--csv", args->csv, "Also write the figures to FILE (RFC 4180)");
  summary->add_flag("--long", args->long_csv,
                    "The CSV with one row per condition, statistic and measure");
  summary->add_flag("--wide", args->wide, "Every measure of a statistic on one line, however wide");
  summary->add_flag("--allow-overdrawn", args->allow_overdrawn,
                    "Summarise conditions that drew beyond their planned streams");
  return {summary, [args] { return wb::summary::summary_command(*args, std::cout, std::cerr); }};
}

Subcommand add_streams(CLI::App& app) {
  struct Args {
    std::vector<std::string> dirs;
    // CLI11 writes to the field only when the flag is given, so the false set here is what
    // streams_command gets otherwise.
    bool registered = false;
  };
  auto args = std::make_shared<Args>();
  auto* streams =
      app.add_subcommand("streams", "Whether studies share a uniform: the first shared stretch");
  // Not required, so streams --registered can be asked without naming a folder.
  streams->add_option("dirs", args->dirs, "Study folders");
  streams->add_flag("--registered", args->registered, "Also every study in the registry");
  return {streams,
          [args] { return streams_command(args->dirs, args->registered, std::cout, std::cerr); }};
}

Subcommand add_release(CLI::App& app) {
  auto dir = std::make_shared<std::string>();
  auto* release = app.add_subcommand("release", "Release a study's streams from the registry");
  // The path is not checked for existence, because it may name the place where a study used to be.
  release->add_option("dir", *dir, "The study folder (or where it was)")->required();
  // No status is taken from release_streams, so the result is 0 unless it throws; main then turns
  // the exception into kStudyFailed.
  return {release, [dir] {
            release_streams(registry_place(), *dir, std::cerr);
            return 0;
          }};
}

Subcommand add_report(CLI::App& app, const CommandLine& command_line) {
  auto args = std::make_shared<wb::studyreport::ReportCommand>();
  auto* report = app.add_subcommand(
      "report", "One HTML page: the design, the summary, the figures and how they were made");
  report->add_option("dir", args->dir, "The study folder")->required();
  report->add_option("-o,--output", args->output, "The page to write (FILE.html)")->required();
  add_summary_options(*report, args->options);
  report->add_option("--against", args->against,
                     "The factor the measures are plotted against (default: N)");
  // The delimiter splits one word into several values: --box a,b gives a and b.
  report->add_option("--box", args->box, "The statistics of the box plots (default: all)")
      ->delimiter(',');
  report->add_flag("--allow-overdrawn", args->allow_overdrawn,
                   "Report conditions that drew beyond their planned streams");
  return {report, [args, &command_line] {
            return wb::studyreport::report_command(*args, command_line, std::cerr);
          }};
}

Subcommand add_verify(CLI::App& app) {
  auto args = std::make_shared<wb::studyreport::VerifyCommand>();
  auto* verify = app.add_subcommand(
      "verify", "Run conditions again and prove every file identical to its record (SHA-256)");
  verify->add_option("dir", args->dir, "The study folder")->required();
  // Kept so that --sample can exclude it: the conditions are either named or drawn at random, and
  // giving both is a usage error.
  auto* conditions = verify
                         ->add_option("--conditions", args->conditions,
                                      "The conditions to rerun: ids or numbers (default: all)")
                         ->delimiter(',');
  verify->add_option("--sample", args->sample, "Rerun this many chosen at random")
      ->check(CLI::PositiveNumber)
      ->excludes(conditions);
  verify->add_option("-j,--jobs", args->jobs, "Conditions run at once")->check(CLI::PositiveNumber);
  verify->add_option("--program", args->program, "The program to run instead of the edition's");
  return {verify, [args] { return wb::studyreport::verify_command(*args, std::cout, std::cerr); }};
}

Subcommand add_plot(CLI::App& app) {
  auto args = std::make_shared<PlotCommand>();
  auto* plot = app.add_subcommand("plot", "Box plots or histograms of the sampling distributions");
  plot->add_option("dir", args->dir, "The study folder")->required();
  plot->add_option("-o,--output", args->output, "The picture: FILE.svg or FILE.png");
  // The check runs only on a value that is given; without --kind the field keeps what PlotCommand
  // set.
  plot->add_option("--kind", args->kind, "box (default) or hist")
      ->check(CLI::IsMember({"box", "hist"}));
  plot->add_flag("--terminal", args->terminal, "Draw in the terminal as text");
  plot->add_option("--script", args->script, "Also keep the gnuplot script in FILE");
  return {plot, [args] { return plot_command(*args, std::cout, std::cerr); }};
}

}  // namespace

int main(int argc, char** argv) {
  wb::occupy_closed_standard_descriptors();
  // Writing to a pipe whose reader has gone then fails as an ordinary write error instead of
  // ending the process. An ignored signal stays ignored across exec, so programs started from here
  // inherit the setting unless it is reset.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"wbstudy: simulation studies with the workbench programs rovin and rovak.\n"
               "A template of answers becomes a grid of conditions, run in parallel or on a\n"
               "Slurm cluster, then summarised with Monte Carlo standard errors and plotted.",
               "wbstudy"};
  app.set_version_flag("-V,--version", std::string("wbstudy (workbench) ") + WORKBENCH_VERSION +
                                           "\n" + kLicenceLine);
  // Exactly one subcommand: with none the parse fails, and the loop below relies on finding one.
  app.require_subcommand(1);
  app.footer("Exit status: 0 done; 1 a condition, file or program failed (the message names\n"
             "it); 2 a usage error. See wbstudy(1).");
  // Declared before the subcommands, three of which keep a reference to it. Element 0 is the
  // program's name as it was started.
  const CommandLine command_line(argv, argv + argc);
  // The array has to exist before the parse, since each call adds its options to app, and has to
  // last until run() is called, since it owns the option values. The order is the one in which the
  // help lists the subcommands.
  const Subcommand subcommands[] = {
      add_grid(app, command_line),
      add_run(app, command_line),
      add_status(app),
      add_run_condition(app),
      add_summary(app),
      add_streams(app),
      add_release(app),
      add_report(app, command_line),
      add_verify(app),
      add_plot(app),
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Prints the help of the subcommand if one was named, as in wbstudy grid --help, and returns
    // 0.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // app.exit is not used here: it would return CLI11's own error codes, which start at 100, and
    // not the 2 the footer promises.
    std::cerr << "wbstudy: " << e.what() << "\nRun wbstudy --help for more information.\n";
    return kUsageError;
  }
  // A separate try, so a failure while a subcommand runs ends in 1 and not in the usage error of
  // the parse.
  try {
    for (const Subcommand& subcommand : subcommands) {
      // The App converts to true once the parse has met it, so the dereference matters: the bare
      // pointer is never null and would choose grid on every run.
      if (*subcommand.app) return subcommand.run();
    }
  } catch (const std::exception& error) {
    std::cerr << "wbstudy: " << error.what() << "\n";
    return kStudyFailed;
  }
  // Reached only if no subcommand was parsed, which require_subcommand(1) already refuses; the
  // line gives main a status on that path too.
  return kUsageError;
}
