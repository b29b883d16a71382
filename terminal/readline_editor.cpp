// GNU readline behind the LineEditor interface: the keys reach it through a
// KeyFilter, the prompt is the question the console has already shown, and
// the answers are appended to the history file after every answer.

#include "terminal/readline_editor.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// readline's headers use FILE without including stdio.h themselves.
#include <readline/history.h>
#include <readline/readline.h>

#include "terminal/history_file.h"
#include "terminal/key_filter.h"

namespace wb {

namespace {

// readline keeps its state in globals; so does its adapter.
KeyFilter g_filter;
std::string g_keys;
std::size_t g_next_key = 0;
bool g_file_name_question = false;
std::uint64_t g_continues_seen = 0;

int filtered_key(FILE*) {
  for (;;) {
    if (g_next_key < g_keys.size()) return static_cast<unsigned char>(g_keys[g_next_key++]);
    g_keys.clear();
    g_next_key = 0;
    unsigned char byte = 0;
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) {
      g_filter.feed(byte, g_keys);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      // Back from a stop: the shell has written over the line; show it again.
      if (continue_count() != g_continues_seen) {
        g_continues_seen = continue_count();
        rl_forced_update_display();
      }
      continue;
    }
    return EOF;
  }
}

int keys_waiting() {
  if (g_next_key < g_keys.size()) return 1;
  int timeout_us = rl_set_keyboard_input_timeout(0);
  rl_set_keyboard_input_timeout(timeout_us);
  struct pollfd input {
    STDIN_FILENO, POLLIN, 0
  };
  return ::poll(&input, 1, timeout_us / 1000) > 0 ? 1 : 0;
}

void prepare_terminal(int meta) {
  rl_prep_terminal(meta);
  remember_terminal_mode();
}
void restore_terminal() {
  rl_deprep_terminal();
  remember_terminal_mode();
}

// Tab completes file names where a file name is asked, and nothing else; a
// second Tab lists the candidates, as in a shell. (Bound to this function
// rather than rl_complete, readline would not know the second Tab for one:
// rl_completion_mode tells it from the last command.)
int tab_key(int, int) {
  return g_file_name_question ? rl_complete_internal(rl_completion_mode(tab_key)) : 0;
}
char* file_names(const char* text, int state) {
  return g_file_name_question ? rl_filename_completion_function(text, state) : nullptr;
}

void bind_in_both_modes(const char* sequence, rl_command_func_t* command) {
  rl_bind_keyseq_in_map(sequence, command, emacs_standard_keymap);
  rl_bind_keyseq_in_map(sequence, command, vi_insertion_keymap);
}

class ReadlineEditor final : public LineEditor {
 public:
  explicit ReadlineEditor(std::string_view program)
      : program_(program), history_(history_place_from_environment(program)) {
    rl_readline_name = program_.c_str();
    // The terminal's own handlers end the run and put the mode back; the
    // editor reads the screen size at every line.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_change_environment = 0;
    rl_instream = stdin;
    rl_outstream = stdout;
    rl_getc_function = filtered_key;
    rl_input_available_hook = keys_waiting;
    rl_prep_term_function = prepare_terminal;
    rl_deprep_term_function = restore_terminal;
    rl_completion_entry_function = file_names;
    rl_initialize();  // reads the user's inputrc
    // Each pasted line is one answer.
    rl_variable_bind("enable-bracketed-paste", "off");
    rl_bind_key_in_map('\t', tab_key, emacs_standard_keymap);
    rl_bind_key_in_map('\t', tab_key, vi_insertion_keymap);
    bind_in_both_modes(keys::kUp, rl_get_previous_history);
    bind_in_both_modes(keys::kDown, rl_get_next_history);
    bind_in_both_modes(keys::kRight, rl_forward_char);
    bind_in_both_modes(keys::kLeft, rl_backward_char);
    bind_in_both_modes(keys::kHome, rl_beg_of_line);
    bind_in_both_modes(keys::kEnd, rl_end_of_line);
    bind_in_both_modes(keys::kDelete, rl_delete);
    using_history();
    stifle_history(kHistoryEntries);
  }

  bool read_line(std::string& line, std::string_view shown, bool file_name) override {
    bool warned_now = false;
    if (!history_loaded_) {
      history_loaded_ = true;
      warned_now = load_history();
    }
    prompt_.assign(shown);
    g_file_name_question = file_name;
    rl_reset_screen_size();
    // The console has shown the question; after a warning the editor
    // shows it again on a line of its own.
    rl_already_prompted = warned_now ? 0 : 1;
    char* text = ::readline(prompt_.c_str());
    g_file_name_question = false;
    if (text == nullptr) return false;
    line = text;
    std::free(text);
    keep(line);
    return true;
  }

 private:
  // Returns whether a warning was written.
  bool load_history() {
    std::vector<std::string> entries;
    if (!history_.load(entries)) return warn(history_.problem(), true);
    for (const std::string& entry : entries) add_history(entry.c_str());
    return false;
  }

  void keep(const std::string& line) {
    HIST_ENTRY* last =
        history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
    std::string previous = last != nullptr ? last->line : "";
    if (!worth_keeping(line, last != nullptr ? &previous : nullptr)) return;
    add_history(line.c_str());
    if (history_.usable() && !history_.append(line)) warn(history_.problem(), false);
  }

  // One line on standard error for the whole run; returns whether the
  // question must be shown again.
  // When standard error is the terminal too and the line already holds the
  // question, the warning takes a line of its own and the question is shown
  // again under it.
  bool warn(const HistoryProblem& problem, bool after_prompt) {
    if (warned_) return false;
    warned_ = true;
    bool on_the_screen = after_prompt && ::isatty(STDERR_FILENO) == 1;
    std::fprintf(stderr, "%s%s: %s %s: %s\n", on_the_screen ? "\n" : "", program_.c_str(),
                 problem.what.c_str(), problem.path.c_str(), problem.reason.c_str());
    std::fflush(stderr);
    return on_the_screen;
  }

  std::string program_;
  HistoryFile history_;
  std::string prompt_;
  bool history_loaded_ = false;
  bool warned_ = false;
};

}  // namespace

std::unique_ptr<LineEditor> make_readline_editor(std::string_view program) {
  return std::make_unique<ReadlineEditor>(program);
}

}  // namespace wb
