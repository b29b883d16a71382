#include "console/terminal.h"

namespace wb {

std::unique_ptr<Terminal> make_stdio_terminal() { return nullptr; }

}  // namespace wb
