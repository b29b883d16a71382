#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <variant>

#include "apps/command_line.h"
#include "apps/standard_descriptors.h"
#include "records/editions.h"
#include "run/driver.h"
#include "simulation/clock_seeded_generator.h"
#include "simulation/philox_generator.h"
#include "terminal/readline_editor.h"
#include "terminal/terminal.h"

namespace {

// The time of day every pass reads: the system's unless --clock fixes it.
// The edition makes its generator through a plain function, so the choices
// made on the command line wait here.
wb::ClockSeededGenerator::Clock pass_clock = wb::local_time_of_day;
// --generator philox: the long stream's key.
std::optional<std::uint64_t> long_stream_key;

std::unique_ptr<wb::UniformSource> make_generator() {
  // The long stream seeds nothing from the time of day; every pass still
  // reads it.
  if (long_stream_key)
    return std::make_unique<wb::PhiloxGenerator>(wb::kRovakLongStream, *long_stream_key,
                                                 [] { pass_clock(); });
  return std::make_unique<wb::ClockSeededGenerator>(pass_clock);
}

constexpr wb::Edition kEdition = wb::with_uniform_source(wb::kRovak, &make_generator);

}  // namespace

int main(int argc, char** argv) {
  wb::occupy_closed_standard_descriptors();
  const auto command =
      wb::parse_command_line(wb::kRovakInterface, argc, argv, std::cout, std::cerr);
  if (const int* status = std::get_if<int>(&command)) return *status;
  const auto& options = std::get<wb::ProgramOptions>(command);
  if (options.clock) pass_clock = [time = *options.clock] { return time; };
  long_stream_key = options.long_stream_key;
  auto terminal = wb::make_stdio_terminal(kEdition.program, wb::make_readline_editor);
  return wb::run_program(kEdition, *terminal);
}
