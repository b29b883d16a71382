#pragma once

namespace wb {

// The stdio terminal's signal handlers. A signal that ends the run (SIGINT,
// SIGTERM, SIGQUIT, and SIGHUP unless it is ignored) writes the lines the
// files hold and the screen text not yet written, puts the terminal back
// and exits with 128 + its number. With `stops` (a terminal at either end)
// Ctrl-Z gives the shell its screen and mode back and `fg` takes them
// again; with `resizes` (the screen is a terminal) a change of size is
// noted for the screen to follow. SIGPIPE and SIGXFSZ are ignored: a write
// fails instead.
void install_terminal_signals(bool stops, bool resizes);

}  // namespace wb
