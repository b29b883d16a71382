/*
 * Turns text into a single shell word. shell_quoted wraps any text, while quoted_word picks the
 * plainest of three forms, testing for a bare word first and for control characters second.
 */
#include "study/quoting.h"

#include <algorithm>
#include <cstdio>

#include "study/text.h"

namespace wb::study {

std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

namespace {

// A word a shell reads as itself, unquoted.
bool plain_word(std::string_view word) {
  // An empty word fails, since unquoted it would vanish from the command.
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  });
}

}  // namespace

std::string quoted_word(std::string_view word) {
  if (plain_word(word)) return std::string(word);
  if (!has_control_character(word)) return shell_quoted(word);
  // A line end or another control character stays on the line: $'...'.
  std::string text = "$'";
  for (const char c : word) {
    // Where char is signed, a byte above 127 would be negative and pass for a control character
    // below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      text += '\\';
      text += c;
    } else if (byte < 32 || byte == 127) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      text += escape;
    } else {
      text += c;
    }
  }
  return text + "'";
}

}  // namespace wb::study
