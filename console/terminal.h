#pragma once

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
};

// Standard input and output of the process; rendering chosen by isatty(1),
// answer echo by !isatty(0).
std::unique_ptr<Terminal> make_stdio_terminal();

}  // namespace wb
