/*
 * Starts the ROVIN program: main reads the command line, stores the chosen key, then hands the
 * edition and a terminal to the driver, whose result is the exit status. The edition is a
 * compile-time constant built with a pointer to make_generator, so that function learns the choice
 * from a variable of this file.
 */
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <variant>

#include "apps/command_line.h"
#include "apps/standard_descriptors.h"
#include "records/editions.h"
#include "run/driver.h"
#include "simulation/philox_generator.h"
#include "simulation/twenty_four_bit_generator.h"
#include "terminal/readline_editor.h"
#include "terminal/terminal.h"

namespace {

// --generator philox: the long stream's key. The edition makes its
// generator through a plain function, so the choice waits here.
std::optional<std::uint64_t> long_stream_key;

std::unique_ptr<wb::UniformSource> make_generator() {
  if (long_stream_key)
    return std::make_unique<wb::PhiloxGenerator>(wb::kRovinLongStream, *long_stream_key);
  return std::make_unique<wb::TwentyFourBitGenerator>();
}

constexpr wb::Edition kEdition = wb::with_uniform_source(wb::kRovin, &make_generator);

}  // namespace

int main(int argc, char** argv) {
  wb::occupy_closed_standard_descriptors();
  const auto command =
      wb::parse_command_line(wb::kRovinInterface, argc, argv, std::cout, std::cerr);
  if (const int* status = std::get_if<int>(&command)) return *status;
  // Stored before run_program, since make_generator tests it on each call.
  long_stream_key = std::get<wb::ProgramOptions>(command).long_stream_key;
  auto terminal = wb::make_stdio_terminal(kEdition.program, wb::make_readline_editor);
  return wb::run_program(kEdition, *terminal);
}
