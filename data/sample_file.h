#pragma once

#include "console/console.h"

namespace wb {

// One number line of a number file: the value in the free format for single
// precision (sign position, digits, one blank) and CR LF.
void write_number_line(Console& console, Target to, float value);

}  // namespace wb
