#pragma once

// The number-file format of the source, echo and results files: one number
// to a line, in the free format for single precision, lines ended by CR LF.
// The reader also takes other arrangements of items (several to a line,
// commas between them).

#include "console/console.h"

namespace wb {

// One number line: the value in the free format for single precision (sign
// position, digits, one blank) and CR LF.
void write_number_line(Console& console, Target to, float value);

// The next item of the number file open on `channel` (data/number_items.h
// says what an item is). A Ctrl-Z ends the file wherever it stands. The
// item's value is that of its longest beginning that forms a number (0 when
// it has no digits), or Inf, -Inf or NaN for those items. No item left is the fatal "Input past end
// of file", an item beyond single precision the fatal "Overflow", a failed read the fatal report of
// its error.
float read_number_item(Console& console, int channel, Site site);

}  // namespace wb
