#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace wb {

// How the screen is rendered: escape sequences for a real terminal, or plain
// text with a form feed for a clear when the screen is a file or a pipe.
enum class Rendering { terminal, stream };

// The machine side of the screen and keyboard. The console keeps columns,
// wrapping and dialogue rules; a Terminal only moves bytes.
class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual Rendering rendering() const = 0;
  // True when typed answers are not shown by the terminal itself, so the
  // console writes each answer to the screen after reading it.
  virtual bool echoes_answers() const = 0;

  // Screen bytes, buffered until flush. Returns false once the screen can no
  // longer be written (closed pipe, full disk).
  virtual bool write(std::string_view bytes) = 0;
  virtual bool flush() = 0;

  // One answer line without its line end; false at the end of input.
  virtual bool read_line(std::string& line) = 0;

  // The start pause and the fatal report's single key (no echo, typed-ahead
  // keys discarded); both do nothing where there is no terminal.
  virtual void start_pause() = 0;
  virtual void wait_for_key() = 0;

  // Whether standard error shows on the screen too (both are the terminal),
  // so that a line written there lands in the dialogue.
  virtual bool shows_standard_error() const { return false; }

  // The next line read answers a question that asks for a file name (a line
  // editor completes file names there and nowhere else).
  virtual void next_line_names_a_file() {}
  // A sampling loop is at sampling `current` of `total` (1 starts a loop);
  // then the loop has ended. A terminal may show the progress beside the
  // dialogue; nothing of it belongs to the screen's text.
  virtual void sampling_progress(std::int64_t /*current*/, std::int64_t /*total*/) {}
  virtual void sampling_ended() {}
};

class LineEditor;
// Makes the line editor for a program, or returns null when there is none.
using LineEditorFactory = std::unique_ptr<LineEditor> (*)(std::string_view program);

// Standard input and output of the process; rendering chosen by isatty(1),
// answer echo by !isatty(0). When both are terminals and an editor factory
// is given, answers are read through the editor it makes. `program` is the
// lower-case program name (for messages and the editor's files).
std::unique_ptr<Terminal> make_stdio_terminal(std::string_view program = "",
                                              LineEditorFactory editor = nullptr);

}  // namespace wb
