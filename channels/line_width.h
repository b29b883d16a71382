#pragma once

namespace wb {

// The screen and the printer are 80 columns wide: after a character lands
// in column 80 the next printable character first ends the line.
inline constexpr int kLineWidth = 80;

}  // namespace wb
