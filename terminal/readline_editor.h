#pragma once

#include <memory>
#include <string_view>

#include "terminal/line_editor.h"

namespace wb {

// Line editing and history with GNU readline, for a program's terminal.
// Only the programs link it; tests use the scripted terminal.
std::unique_ptr<LineEditor> make_readline_editor(std::string_view program);

}  // namespace wb
