#pragma once

namespace wb {

// Thrown to end the program after every channel has been closed with its
// content: 0 by the user's choice, 1 after the fatal error report, 2 at the
// end of input.
struct ProgramExit {
  int status;
};

// Thrown by a question when the input has ended; the run driver decides
// whether that is an orderly end.
struct EndOfInput {};

// Thrown when the screen can no longer be written (a closed pipe, a full
// disk); the run ends as at the end of input.
struct ScreenLost {};

}  // namespace wb
