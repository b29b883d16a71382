#pragma once

#include <string>

namespace wb {

// A file name as a question read it. `cut` says the answer's line was
// longer than the 255 characters an answer keeps: the name is then not the
// one typed, and its open is refused with "Bad file name" (the message for
// a name too long) instead of opening another file under its first part.
struct FileName {
  std::string text;
  bool cut = false;
};

}  // namespace wb
