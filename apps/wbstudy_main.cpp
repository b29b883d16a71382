// wbstudy: simulation studies with the workbench programs. A template of
// answers becomes a grid of conditions, each run by rovin or rovak as they
// are (answers in, results file out), in parallel or as a Slurm job array,
// then summarised with Monte Carlo standard errors and plotted.

#include <sys/ioctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/licence.h"
#include "apps/standard_descriptors.h"
#include "dispatch/condition_run.h"
#include "dispatch/process.h"
#include "dispatch/progress_line.h"
#include "dispatch/runner.h"
#include "dispatch/slurm.h"
#include "dispatch/study_status.h"
#include "study/draws_check.h"
#include "study/grid.h"
#include "study/plot.h"
#include "study/registry.h"
#include "study/results_file.h"
#include "study/run_record.h"
#include "study/stream_audit.h"
#include "study/study_error.h"
#include "studyreport/report_page.h"
#include "studyreport/verify.h"
#include "summary/summary.h"


namespace {

using namespace wb::study;

constexpr int kStudyFailed = 1;

struct GridArgs {
  std::vector<std::string> arguments;  // templates and factors
  std::vector<std::string> exclusions;
  std::string output;
  std::optional<std::uint64_t> draws;
  bool same_seed = false;
  bool no_registry = false;
};

struct StreamsArgs {
  std::vector<std::string> dirs;
  bool registered = false;
};

struct RunArgs {
  std::string dir;
  std::optional<int> jobs;
  std::optional<std::string> edition;
  std::optional<std::string> program;
  std::vector<std::string> sshlogins;
  std::optional<std::string> ssh;
  bool slurm = false;
  bool submit = false;
  std::optional<std::string> partition;
  std::optional<std::string> time_limit;
};

struct StatusArgs {
  std::string dir;
};

struct RunConditionArgs {
  std::string dir;
  std::string task;
  std::optional<std::string> program;
};

struct SummaryArgs {
  std::string dir;
  wb::summary::SummaryOptions options;
  std::optional<std::string> csv;
  bool long_csv = false;
  bool wide = false;
  bool allow_overdrawn = false;
};

struct ReportArgs {
  std::string dir;
  std::string output;
  wb::summary::SummaryOptions options;
  std::optional<std::string> against;
  std::vector<std::string> box;
  bool allow_overdrawn = false;
};

struct VerifyArgs {
  std::string dir;
  std::vector<std::string> conditions;
  std::optional<std::size_t> sample;
  std::optional<std::string> program;
  std::optional<int> jobs;
};

struct PlotArgs {
  std::string dir;
  std::optional<std::string> output;
  std::string kind = "box";
  bool terminal = false;
  std::optional<std::string> script;
};

void warn(const std::string& text) { std::cerr << "wbstudy: warning: " << text << "\n"; }

// The command line as given, for the study's record of its commands.
std::vector<std::string> command_line;

int grid(const GridArgs& args) {
  std::vector<GridTemplate> templates;
  GridRequest request;
  for (const std::string& argument : args.arguments) {
    if (is_factor_argument(argument)) {
      request.factors.push_back(parse_factor(argument));
      continue;
    }
    const auto text = wb::read_text_file(argument);
    if (!text) throw StudyError("cannot read the template " + argument);
    templates.push_back({parse_template(*text, argument), *text});
  }
  for (const std::string& exclusion : args.exclusions) {
    request.exclusions.push_back(parse_exclusion(exclusion));
  }
  request.draws = args.draws;
  request.same_seed = args.same_seed;
  std::optional<std::filesystem::path> registry;
  if (!args.no_registry) registry = registry_place();
  // Planning clocks for long streams walks them: on a terminal, after a
  // second, a line says how far it is.
  ProgressLine progress(std::cerr, isatty(STDERR_FILENO) == 1);
  const auto started = std::chrono::steady_clock::now();
  request.clock_progress = [&](int tried, std::size_t found, std::size_t wanted) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed < std::chrono::seconds(1)) return;
    progress.show(
        "planning ROVAK clocks: " + std::to_string(found) + " of " + std::to_string(wanted) +
        " found, " + std::to_string(tried) + " of the day's seconds tried, " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()) + " s");
  };
  const GridPlan plan = [&] {
    try {
      return grid_study(templates, request, args.output, registry);
    } catch (...) {
      progress.clear();
      throw;
    }
  }();
  progress.clear();
  for (const std::string& warning : plan.warnings) warn(warning);
  const Study& study = plan.study;
  log_command(study.dir, command_line);
  std::cout << "wrote " << study.conditions.size() << " condition"
            << (study.conditions.size() == 1 ? "" : "s") << " to " << study.dir.string()
            << " (" << kConditionsFile << ")";
  const std::size_t streams = study.streams.size();
  if (streams > 0) {
    std::cout << "; " << streams << " stream" << (streams == 1 ? "" : "s") << " of "
              << planned_streams_text(study)
              << (args.same_seed     ? ", one for every condition"
                  : args.no_registry ? " that share no uniform"
                                     : " that share no uniform with each other or a registered "
                                       "study's");
  }
  std::cout << "\n";
  return 0;
}

int streams(const StreamsArgs& args) {
  if (args.dirs.empty() && !args.registered) {
    throw StudyError("streams needs study folders or --registered");
  }
  std::vector<Study> studies;
  for (const std::string& dir : args.dirs) studies.push_back(load_study(dir));
  std::vector<RegisteredStudy> registered;
  if (args.registered) registered = Registry(registry_place(), Registry::Access::read).studies();
  const StreamsAudit audit = audit_streams(studies, registered);
  if (audit.shared) {
    std::cerr << "wbstudy: " << audit.report << "\n";
    return kStudyFailed;
  }
  std::cout << audit.report << "\n";
  return 0;
}

int release(const std::string& dir) {
  Registry registry(registry_place(), Registry::Access::change);
  std::string id;
  if (std::filesystem::exists(std::filesystem::path(dir) / kStudyFile)) {
    id = load_study(dir).registry_id;
  }
  const std::string path = std::filesystem::absolute(dir).lexically_normal().string();
  if (id.empty()) {
    for (const RegisteredStudy& study : registry.studies()) {
      if (study.dir == path) id = study.id;
    }
  }
  if (id.empty() || !registry.remove(id)) {
    throw StudyError(dir + " holds no streams in the registry (released already, or made with "
                     "--no-registry)");
  }
  std::cout << "released the streams of " << path << "\n";
  return 0;
}

int run(const RunArgs& args) {
  const Study study = with_absolute_dir(load_study(args.dir));
  log_command(study.dir, command_line);
  const std::string edition = edition_for(study, args.edition);
  std::optional<std::filesystem::path> given;
  if (args.program) given = *args.program;
  const auto program = find_program(edition, given);
  if (args.slurm) {
    const SlurmOptions options{args.partition, args.time_limit, args.jobs};
    if (args.submit) {
      const bool terminal = isatty(STDOUT_FILENO) == 1;
      return submit_study(study, program, options, terminal, std::cout, std::cerr);
    }
    const auto path = study.dir / kBatchScript;
    write_text_file(path, sbatch_script(study, program, options));
    std::cout << "wrote " << path.string() << ", a Slurm job array of "
              << study.conditions.size() << " tasks: submit it with sbatch, or with wbstudy run "
              << "--slurm --submit\n";
    return 0;
  }
  RunRequest request;
  request.program = program;
  request.jobs = args.jobs;
  request.sshlogins = args.sshlogins;
  request.ssh = args.ssh;
  return run_study(study, request, std::cout, std::cerr);
}

int run_condition_command(const RunConditionArgs& args) {
  const Study study = with_absolute_dir(load_study(args.dir));
  const Condition& condition = study.find(args.task);
  std::optional<std::filesystem::path> given;
  if (args.program) given = *args.program;
  const auto program = find_program(edition_for(study, std::nullopt), given);
  return run_condition(study, condition, program, std::cout, std::cerr) ? 0 : kStudyFailed;
}

int study_status(const StatusArgs& args) {
  const Study study = with_absolute_dir(load_study(args.dir));
  return show_status(study, edition_for(study, std::nullopt), isatty(STDOUT_FILENO) == 1,
                     std::cout);
}

// The readable results of each condition; the others are reported on
// standard error and left out.
std::vector<std::optional<ResultsData>> read_all_results(const Study& study, bool& all_read) {
  std::vector<std::optional<ResultsData>> results;
  all_read = true;
  for (const Condition& condition : study.conditions) {
    try {
      results.push_back(read_results_file(study.results_path(condition), study.labels.size()));
    } catch (const StudyError& error) {
      std::cerr << "wbstudy: " << study.describe(condition) << ": " << error.what() << "\n";
      results.push_back(std::nullopt);
      all_read = false;
    }
  }
  return results;
}

int summary(const SummaryArgs& args) {
  namespace summary = wb::summary;
  const Study study = load_study(args.dir);
  refuse_overdrawn(study, args.allow_overdrawn, std::cerr);
  const summary::SummaryPlan plan = summary::plan_summary(study, args.options);
  bool all_read = true;
  const auto results = read_all_results(study, all_read);
  const summary::Summary figures = summary::summarise(study, plan, results);
  const auto layout = args.wide ? summary::Layout::wide : summary::Layout::blocks;
  std::cout << summary::summary_table(study, figures, layout);
  if (args.csv) {
    write_text_file(*args.csv, args.long_csv ? summary::summary_long_csv(study, figures)
                                             : summary::summary_csv(study, figures));
    std::cerr << "wrote " << *args.csv << "\n";
  }
  return all_read ? 0 : kStudyFailed;
}

int report(const ReportArgs& args) {
  namespace summary = wb::summary;
  const Study study = load_study(args.dir);
  refuse_overdrawn(study, args.allow_overdrawn, std::cerr);
  const summary::SummaryPlan plan = summary::plan_summary(study, args.options);
  wb::studyreport::ReportRequest request;
  request.command = command_line;
  request.against = args.against;
  for (const std::string& label : args.box) {
    request.box_statistics.push_back(summary::label_index(study, label));
  }
  if (args.box.empty()) {
    for (std::size_t k = 0; k < study.labels.size(); ++k) request.box_statistics.push_back(k);
  }
  try {
    request.program = find_program(edition_for(study, std::nullopt), std::nullopt).string();
    request.program_version = wb::studyreport::program_version(request.program);
  } catch (const StudyError& error) {
    warn(std::string(error.what()) + "; the report names no program");
  }
  bool all_read = true;
  const auto results = read_all_results(study, all_read);
  const summary::Summary figures = summary::summarise(study, plan, results);
  write_text_file(args.output, wb::studyreport::report_page(study, figures, results, request));
  std::cout << "wrote " << args.output << "\n";
  return all_read ? 0 : kStudyFailed;
}

int verify(const VerifyArgs& args) {
  const Study study = load_study(args.dir);
  wb::studyreport::VerifyRequest request;
  request.conditions = args.conditions;
  request.sample = args.sample;
  request.jobs = args.jobs;
  std::optional<std::filesystem::path> given;
  if (args.program) given = *args.program;
  request.program = find_program(edition_for(study, std::nullopt), given);
  return wb::studyreport::verify_study(study, request, std::cout, std::cerr);
}

// The options that choose the summary's measures, for summary and report.
void add_summary_options(CLI::App& command, wb::summary::SummaryOptions& options) {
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

std::pair<int, int> terminal_size() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40 && size.ws_row >= 10) {
    return {size.ws_col, size.ws_row};
  }
  const char* columns = std::getenv("COLUMNS");
  const char* lines = std::getenv("LINES");
  const int c = columns ? std::atoi(columns) : 0;
  const int r = lines ? std::atoi(lines) : 0;
  return {c >= 40 ? c : 80, r >= 10 ? r : 24};
}

int plot(const PlotArgs& args) {
  const Study study = load_study(args.dir);
  PlotRequest request;
  request.kind = args.kind == "hist" ? PlotKind::histogram : PlotKind::box;
  request.output = args.output;
  request.terminal = args.terminal;
  if (!args.output && !args.terminal) throw StudyError("plot needs -o FILE.svg|FILE.png or --terminal");
  if (args.output) {
    const std::string& name = *args.output;
    const auto ends = [&](const char* tail) {
      const std::string t = tail;
      return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    if (!ends(".svg") && !ends(".png")) throw StudyError("-o " + name + ": the picture is a .svg or .png file");
  }
  std::tie(request.columns, request.rows) = terminal_size();

  bool all_read = true;
  const auto results = read_all_results(study, all_read);
  std::vector<PanelData> panels;
  for (std::size_t c = 0; c < study.conditions.size(); ++c) {
    if (!results[c]) continue;
    const Condition& condition = study.conditions[c];
    PanelData panel{condition.id, results[c]->values};
    std::string values;
    for (std::size_t i = 0; i < study.columns.size(); ++i) {
      if (is_planned_column(study.columns[i])) continue;
      values += (values.empty() ? "" : ", ") + study.columns[i] + "=" + condition.values[i];
    }
    if (!values.empty()) panel.title += ": " + values;
    panels.push_back(std::move(panel));
  }
  if (panels.empty()) throw StudyError("no condition of " + study.dir.string() + " has a complete results file to plot");
  const std::string script = gnuplot_script(study.labels, panels, request);
  if (args.script) write_text_file(*args.script, script);
  ProcessRequest gnuplot;
  gnuplot.argv = {"gnuplot"};
  gnuplot.search_path = true;
  gnuplot.stdin_text = script;
  std::cout.flush();
  const ProcessOutcome outcome = run_process(gnuplot);
  if (outcome.start_error != 0) {
    throw StudyError("cannot start gnuplot, which draws the plot: install the Debian package gnuplot-nox");
  }
  if (outcome.status != 0) throw StudyError("gnuplot failed (status " + std::to_string(outcome.status) + ")");
  if (args.output) {
    for (const std::string& file : picture_files(*args.output, panels.size())) {
      std::cout << "wrote " << file << "\n";
    }
  }
  return all_read ? 0 : kStudyFailed;
}

}  // namespace

int main(int argc, char** argv) {
  wb::occupy_closed_standard_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"wbstudy: simulation studies with the workbench programs rovin and rovak.\n"
               "A template of answers becomes a grid of conditions, run in parallel or on a\n"
               "Slurm cluster, then summarised with Monte Carlo standard errors and plotted.",
               "wbstudy"};
  app.set_version_flag("-V,--version", std::string("wbstudy (workbench) ") + WORKBENCH_VERSION +
                                            "\n" + kLicenceLine);
  app.require_subcommand(1);
  app.footer("Exit status: 0 done; 1 a condition, file or program failed (the message names\n"
             "it); 2 a usage error. See wbstudy(1).");

  GridArgs grid_args;
  auto* grid_command = app.add_subcommand("grid", "Expand templates into one folder per condition");
  grid_command->add_option("templates-and-factors", grid_args.arguments,
                           "TEMPLATE... and NAME=v1,v2,... or NAME:NAME=a1:b1,a2:b2,... for the "
                           "placeholders")
      ->required();
  grid_command->add_option("-o,--output", grid_args.output, "The study folder to make (new or empty)")->required();
  grid_command->add_option("--exclude", grid_args.exclusions,
                           "NAME=value,NAME=value: leave out the conditions with these values "
                           "(repeatable)");
  grid_command->add_option("--draws", grid_args.draws,
                           "Uniforms a pass of a condition draws, where its answers do not fix "
                           "them");
  grid_command->add_flag("--same-seed", grid_args.same_seed,
                         "One seed (or clock) for every condition: common random numbers");
  grid_command->add_flag("--no-registry", grid_args.no_registry,
                         "Plan without the registry of other studies' streams, and leave this "
                         "one out of it");

  RunArgs run_args;
  auto* run_command = app.add_subcommand("run", "Run every condition not yet complete");
  run_command->add_option("dir", run_args.dir, "The study folder")->required();
  run_command->add_option("-j,--jobs", run_args.jobs,
                          "Conditions run at once (on each host with --sshlogin; tasks of the "
                          "job array with --slurm)")
      ->check(CLI::PositiveNumber);
  run_command->add_option("--edition", run_args.edition, "rovak or rovin (default: as planned)")
      ->check(CLI::IsMember({"rovak", "rovin"}));
  run_command->add_option("--program", run_args.program, "The program to run instead of the edition's");
  auto* sshlogin = run_command->add_option(
      "--sshlogin", run_args.sshlogins,
      "Run on this host through GNU parallel (repeatable); the study folder must be shared");
  // One host an occurrence, so a `--` after it still ends the options.
  sshlogin->allow_extra_args(false);
  run_command->add_option("--ssh", run_args.ssh, "The ssh command GNU parallel uses")
      ->needs(sshlogin);
  auto* slurm = run_command->add_flag("--slurm", run_args.slurm,
                                      "Write DIR/study.sbatch, a Slurm job array, instead");
  slurm->excludes(sshlogin);
  run_command->add_flag("--submit", run_args.submit,
                        "Submit the conditions not complete with sbatch and follow them")
      ->needs(slurm);
  run_command->add_option("--partition", run_args.partition, "The Slurm partition")->needs(slurm);
  run_command->add_option("--time", run_args.time_limit, "The time limit of each Slurm task")
      ->needs(slurm);

  StatusArgs status_args;
  auto* status_command =
      app.add_subcommand("status", "Conditions complete, running, failed and to run");
  status_command->add_option("dir", status_args.dir, "The study folder")->required();

  RunConditionArgs condition_args;
  auto* condition_command = app.add_subcommand(
      "run-condition", "Run one condition (what the jobs of run and of study.sbatch do)");
  condition_command->add_option("dir", condition_args.dir, "The study folder")->required();
  condition_command->add_option("task", condition_args.task, "Condition number (from 1) or id")->required();
  condition_command->add_option("--program", condition_args.program, "The program to run");

  SummaryArgs summary_args;
  auto* summary_command = app.add_subcommand("summary", "Performance of each statistic in each condition");
  summary_command->add_option("dir", summary_args.dir, "The study folder")->required();
  add_summary_options(*summary_command, summary_args.options);
  summary_command->add_option("--csv", summary_args.csv, "Also write the figures to FILE (RFC 4180)");
  summary_command->add_flag("--long", summary_args.long_csv,
                            "The CSV with one row per condition, statistic and measure");
  summary_command->add_flag("--wide", summary_args.wide,
                            "Every measure of a statistic on one line, however wide");
  summary_command->add_flag("--allow-overdrawn", summary_args.allow_overdrawn,
                            "Summarise conditions that drew beyond their planned streams");

  StreamsArgs streams_args;
  auto* streams_command =
      app.add_subcommand("streams", "Whether studies share a uniform: the first shared stretch");
  streams_command->add_option("dirs", streams_args.dirs, "Study folders");
  streams_command->add_flag("--registered", streams_args.registered,
                            "Also every study in the registry");

  std::string release_dir;
  auto* release_command =
      app.add_subcommand("release", "Release a study's streams from the registry");
  release_command->add_option("dir", release_dir, "The study folder (or where it was)")->required();

  ReportArgs report_args;
  auto* report_command = app.add_subcommand(
      "report", "One HTML page: the design, the summary, the figures and how they were made");
  report_command->add_option("dir", report_args.dir, "The study folder")->required();
  report_command->add_option("-o,--output", report_args.output, "The page to write (FILE.html)")
      ->required();
  add_summary_options(*report_command, report_args.options);
  report_command->add_option("--against", report_args.against,
                             "The factor the measures are plotted against (default: N)");
  report_command
      ->add_option("--box", report_args.box, "The statistics of the box plots (default: all)")
      ->delimiter(',');
  report_command->add_flag("--allow-overdrawn", report_args.allow_overdrawn,
                           "Report conditions that drew beyond their planned streams");

  VerifyArgs verify_args;
  auto* verify_command = app.add_subcommand(
      "verify", "Run conditions again and prove every file identical to its record (SHA-256)");
  verify_command->add_option("dir", verify_args.dir, "The study folder")->required();
  auto* conditions_option =
      verify_command
          ->add_option("--conditions", verify_args.conditions,
                       "The conditions to rerun: ids or numbers (default: all)")
          ->delimiter(',');
  verify_command->add_option("--sample", verify_args.sample, "Rerun this many chosen at random")
      ->check(CLI::PositiveNumber)
      ->excludes(conditions_option);
  verify_command->add_option("-j,--jobs", verify_args.jobs, "Conditions run at once")
      ->check(CLI::PositiveNumber);
  verify_command->add_option("--program", verify_args.program,
                             "The program to run instead of the edition's");

  PlotArgs plot_args;
  auto* plot_command = app.add_subcommand("plot", "Box plots or histograms of the sampling distributions");
  plot_command->add_option("dir", plot_args.dir, "The study folder")->required();
  plot_command->add_option("-o,--output", plot_args.output, "The picture: FILE.svg or FILE.png");
  plot_command->add_option("--kind", plot_args.kind, "box (default) or hist")
      ->check(CLI::IsMember({"box", "hist"}));
  plot_command->add_flag("--terminal", plot_args.terminal, "Draw in the terminal as text");
  plot_command->add_option("--script", plot_args.script, "Also keep the gnuplot script in FILE");

  command_line.assign(argv, argv + argc);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "wbstudy: " << e.what() << "\nRun wbstudy --help for more information.\n";
    return 2;
  }

  try {
    if (*grid_command) return grid(grid_args);
    if (*run_command) return run(run_args);
    if (*condition_command) return run_condition_command(condition_args);
    if (*status_command) return study_status(status_args);
    if (*summary_command) return summary(summary_args);
    if (*streams_command) return streams(streams_args);
    if (*release_command) return release(release_dir);
    if (*plot_command) return plot(plot_args);
    if (*report_command) return report(report_args);
    if (*verify_command) return verify(verify_args);
  } catch (const StudyError& error) {
    std::cerr << "wbstudy: " << error.what() << "\n";
    return kStudyFailed;
  } catch (const std::exception& error) {
    std::cerr << "wbstudy: " << error.what() << "\n";
    return kStudyFailed;
  }
  return 2;
}
