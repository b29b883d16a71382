/*
 * Carries out one grid command from its parsed options to the closing message. read_grid_input
 * sorts the arguments into templates and factors, grid_study plans and writes the study, and
 * grid_command reports around it. The progress line shares err with the warnings and the outcome,
 * so it is cleared before either is printed. The command is logged last of the study's writes, in
 * the folder that grid_study has made.
 */
#include "study/grid_command.h"

#include <chrono>
#include <ostream>

#include "machine/text_file.h"
#include "study/design.h"
#include "study/progress_line.h"
#include "study/registry.h"
#include "study/run_record.h"
#include "study/study_error.h"

namespace wb::study {

GridInput read_grid_input(const GridCommand& command) {
  GridInput input;
  for (const std::string& argument : command.arguments) {
    // The factor test comes first, so an argument that reads as a factor is never opened as a
    // file. Templates and factors may be mixed; each list keeps its own order.
    if (is_factor_argument(argument)) {
      input.request.factors.push_back(parse_factor(argument));
      continue;
    }
    const auto text = read_text_file(argument);
    if (!text) throw StudyError("cannot read the template " + argument);
    // The raw text is kept beside the parsed template, so the study can be made from the very text
    // that was parsed without reading the file again.
    input.templates.push_back({parse_template(*text, argument), *text});
  }
  for (const std::string& exclusion : command.exclusions) {
    input.request.exclusions.push_back(parse_exclusion(exclusion));
  }
  input.request.draws = command.draws;
  input.request.same_seed = command.same_seed;
  return input;
}

std::string clock_progress_text(int tried, std::size_t found, std::size_t wanted, long seconds) {
  return "planning ROVAK clocks: " + std::to_string(found) + " of " + std::to_string(wanted) +
         " found, " + std::to_string(tried) + " of the day's seconds tried, " +
         std::to_string(seconds) + " s";
}

std::string grid_outcome(const Study& study, const GridCommand& command) {
  const std::size_t conditions = study.conditions.size();
  std::string text = "wrote " + std::to_string(conditions) + " condition" +
                     (conditions == 1 ? "" : "s") + " to " + study.dir.string() + " (" +
                     kConditionsFile + ")";
  const std::size_t streams = study.streams.size();
  // Without planned streams there is nothing to say about uniforms, so the text ends at the
  // folder.
  if (streams == 0) return text;
  text += "; " + std::to_string(streams) + " stream" + (streams == 1 ? "" : "s") + " of " +
          std::string(planned_streams_text(study));
  if (command.same_seed) return text + ", one for every condition";
  // Without the registry no other study was consulted, so the message claims independence only
  // within this one.
  if (command.no_registry) return text + " that share no uniform";
  return text + " that share no uniform with each other or a registered study's";
}

int grid_command(const GridCommand& command, const std::vector<std::string>& command_line,
                 std::ostream& err, bool err_is_terminal) {
  GridInput input = read_grid_input(command);
  std::optional<std::filesystem::path> registry;
  if (!command.no_registry) registry = registry_place();
  // Planning clocks for long streams walks them: on a terminal, after a
  // second, a line says how far it is.
  ProgressLine progress(err, err_is_terminal);
  const auto started = std::chrono::steady_clock::now();
  // The callback holds references to locals of this function, so it may be called only while
  // grid_command is running, as it is during grid_study.
  input.request.clock_progress = [&](int tried, std::size_t found, std::size_t wanted) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // A plan that finishes within a second shows no progress line at all.
    if (elapsed < std::chrono::seconds(1)) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    progress.show(clock_progress_text(tried, found, wanted, static_cast<long>(seconds)));
  };
  // Called on the spot, so that plan can be const and the progress line is still cleared when
  // planning throws, before the error is told elsewhere.
  const GridPlan plan = [&] {
    try {
      return grid_study(input.templates, input.request, command.output, registry);
    } catch (...) {
      progress.clear();
      throw;
    }
  }();
  progress.clear();
  for (const std::string& warning : plan.warnings) err << "wbstudy: warning: " << warning << "\n";
  log_command(plan.study.dir, command_line);
  err << grid_outcome(plan.study, command) << "\n";
  return 0;
}

}  // namespace wb::study
