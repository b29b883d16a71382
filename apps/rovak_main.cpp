#include <memory>

#include "console/readline_editor.h"
#include "console/terminal.h"
#include "run/driver.h"
#include "simulation/clock_seeded_generator.h"

namespace {

std::unique_ptr<wb::UniformSource> make_generator() {
  return std::make_unique<wb::ClockSeededGenerator>();
}

constexpr wb::Edition kRovak{"ROVAK", wb::NumberKind::double_precision,
                             wb::SimulationFormulas::rovak, &make_generator};

}  // namespace

int main() {
  auto terminal = wb::make_stdio_terminal("rovak", wb::make_readline_editor);
  return wb::run_program(kRovak, *terminal);
}
