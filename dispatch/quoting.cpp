/*
 * Builds the word one character at a time: it's becomes 'it'\''s'.
 */
#include "dispatch/quoting.h"

namespace wb::study {

std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace wb::study
