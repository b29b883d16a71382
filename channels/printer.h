#pragma once

#include <string_view>

#include "channels/file_channel.h"

namespace wb {

// The printer: the file printer.txt in the working directory, opened for
// appending at its first use, so paper already printed is never thrown
// away. 80 columns, the line end (CR LF) after the 80th character; each
// line is handed to the system at its end. A failure comes back as the
// fatal report's message ("Out of paper", "Device fault"), empty when there
// is none; the paper is then given up.
class Printer {
 public:
  static constexpr const char* kFile = "printer.txt";

  bool is_open() const { return paper_.is_open(); }
  // Opens the paper for appending; false when it cannot be opened.
  bool open() { return paper_.open(kFile, false, /*append=*/true) == 0; }
  const FileChannel& paper() const { return paper_; }
  int column() const { return column_; }

  std::string_view chars(std::string_view text);
  std::string_view line_end();
  std::string_view close();
  void close_quietly() { paper_.close(); }

 private:
  std::string_view failed(int error);

  FileChannel paper_;
  int column_ = 0;
};

}  // namespace wb
