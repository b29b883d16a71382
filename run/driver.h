#pragma once

#include "records/edition.h"
#include "terminal/terminal.h"

namespace wb {

struct State;

// The line on standard error when the answers end before the program does
// (exit status 2); wbstudy tells such a condition by it.
inline constexpr const char* kEndOfInputNotice = "end of input";

// The program: banner, pause, passes until the user declines to continue.
// Returns the exit status.
int run_program(const Edition& edition, Terminal& terminal);

// One pass, from the clearing of the screen to the continue question;
// returns whether the user wants another.
bool run_pass(State& state);

}  // namespace wb
