#include <memory>

#include "console/readline_editor.h"
#include "console/terminal.h"
#include "run/driver.h"
#include "simulation/twenty_four_bit_generator.h"

namespace {

std::unique_ptr<wb::UniformSource> make_generator() {
  return std::make_unique<wb::TwentyFourBitGenerator>();
}

constexpr wb::Edition kRovin{"ROVIN", wb::NumberKind::single, wb::SimulationFormulas::rovin,
                             &make_generator};

}  // namespace

int main() {
  auto terminal = wb::make_stdio_terminal("rovin", wb::make_readline_editor);
  return wb::run_program(kRovin, *terminal);
}
