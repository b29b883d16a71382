#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "records/editions.h"
#include "simulation/clock_seeded_generator.h"

namespace wb {

// What the command line of one program accepts beyond --help and --version.
struct ProgramInterface {
  std::string_view name;           // "rovak", as the user types it
  std::string_view edition;        // "ROVAK", as the banner shows it
  bool takes_clock;                // ROVAK seeds from the clock; ROVIN has nothing to fix
  std::string_view own_generator;  // the edition's own uniform generator, for --version
};

inline constexpr ProgramInterface kRovakInterface{
    kRovak.program, kRovak.name, true,
    "fractional congruential over doubles, seeded by the time of day"};
inline constexpr ProgramInterface kRovinInterface{
    kRovin.program, kRovin.name, false, "24-bit linear congruential, seeded by the seed question"};

// What a run is started with.
struct ProgramOptions {
  // The time of day every pass reads instead of the system clock.
  std::optional<TimeOfDay> clock;
  // --generator philox: the long stream, under this key (--key, default 0).
  std::optional<std::uint64_t> long_stream_key;
};

// Reads the arguments before anything is shown. Either the options of the
// run, or the exit status of a program that ends here: 0 after the help or
// the version (written to out), 2 after one line naming a bad argument
// (written to err).
std::variant<ProgramOptions, int> parse_command_line(const ProgramInterface& program, int argc,
                                                     const char* const* argv, std::ostream& out,
                                                     std::ostream& err);

// "rovak (workbench) X.Y.Z", the licence, then the uniform generators built
// in.
std::string version_text(const ProgramInterface& program);

}  // namespace wb
