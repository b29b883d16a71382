/*
 * Writes text to the paper file while counting the column, so that a full line ends itself. Text
 * is gathered by chars and reaches the system in line_end or close. An empty view means success;
 * otherwise the caller gets the message to report.
 */
#include "channels/printer.h"

#include <cerrno>

#include "channels/line_width.h"

namespace wb {

namespace {

constexpr char kBackspace = '\b';
constexpr unsigned char kFirstPrintable = 32;

std::string_view write_message(int error) {
  return error == ENOSPC || error == EDQUOT ? "Out of paper" : "Device fault";
}

}  // namespace

std::string_view Printer::failed(int error) {
  // Abandoned, not closed: closing would first try to write the remaining bytes again.
  paper_.abandon();
  return write_message(error);
}

// A backspace moves the column back; other control characters take none.
std::string_view Printer::chars(std::string_view text) {
  for (char c : text) {
    paper_.append(c);
    if (c == kBackspace) {
      if (column_ > 0) --column_;
    } else if (static_cast<unsigned char>(c) >= kFirstPrintable) {
      ++column_;
    }
    // Tested after each character, so column_ is back at 0 once the 80th lands: 85 letters from
    // column 0 leave column 5.
    if (column_ >= kLineWidth)
      if (std::string_view failure = line_end(); !failure.empty()) return failure;
  }
  return {};
}

std::string_view Printer::line_end() {
  paper_.append("\r\n");
  column_ = 0;
  if (int error = paper_.hand_over()) return failed(error);
  return {};
}

std::string_view Printer::close() {
  if (!paper_.is_open()) return {};
  if (int error = paper_.close()) return write_message(error);
  return {};
}

}  // namespace wb
