#include "terminal/terminal_modes.h"

#include <unistd.h>

#include "terminal/line_editor.h"
#include "terminal/signal_state.h"

namespace wb {

bool keep_original_mode() {
  if (::tcgetattr(STDIN_FILENO, &g_original_mode) != 0) return false;
  g_stdin_terminal = 1;
  set_current_mode(g_original_mode);
  return true;
}

void set_current_mode(const struct termios& mode) {
  int next = 1 - g_current_slot;
  g_current_modes[next] = mode;
  g_current_slot = next;
  g_have_current_mode = 1;
}

void set_terminal_mode(const struct termios& mode) {
  set_current_mode(mode);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void restore_original_mode() {
  if (g_stdin_terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_original_mode);
}

void restore_current_mode() {
  if (g_stdin_terminal && g_have_current_mode)
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_current_modes[g_current_slot]);
}

void remember_terminal_mode() {
  struct termios mode {};
  if (g_stdin_terminal && ::tcgetattr(STDIN_FILENO, &mode) == 0) set_current_mode(mode);
}

}  // namespace wb
