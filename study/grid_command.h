#pragma once

// `wbstudy grid` as its command line gives it: the templates and factors
// read, the study planned and written, and what was made told.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "study/grid.h"

namespace wb::study {

struct GridCommand {
  std::vector<std::string> arguments;  // templates and factors, in their order
  std::vector<std::string> exclusions;
  std::string output;
  std::optional<std::uint64_t> draws;
  bool same_seed = false;
  bool no_registry = false;
};

// The templates (each file read) and the request of the factors,
// exclusions and stream options. Throws StudyError for a template that
// cannot be read or parsed, and for a factor or exclusion that is not one.
struct GridInput {
  std::vector<GridTemplate> templates;
  GridRequest request;
};
GridInput read_grid_input(const GridCommand& command);

// "planning ROVAK clocks: 3 of 30 found, 400 of the day's seconds tried, 2 s"
std::string clock_progress_text(int tried, std::size_t found, std::size_t wanted, long seconds);

// "wrote 4 conditions to DIR (conditions.csv); 4 streams of ROVIN seed
// answers that share no uniform with each other or a registered study's"
std::string grid_outcome(const Study& study, const GridCommand& command);

// Plans and writes the study, logs `command_line` among its commands, and
// tells the planner's warnings and the outcome on `err`, with a progress
// line while ROVAK clocks are planned where `err` is a terminal
// (`err_is_terminal`). Returns the exit status; throws StudyError.
int grid_command(const GridCommand& command, const std::vector<std::string>& command_line,
                 std::ostream& err, bool err_is_terminal);

}  // namespace wb::study
