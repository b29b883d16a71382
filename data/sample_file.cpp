/*
 * Prints a value and then ends its line on one target.
 */
#include "data/sample_file.h"

#include "console/number_format.h"

namespace wb {

void write_number_line(Console& console, Target to, float value) {
  console.print_number(to, value, NumberKind::single);
  console.end_line(to);
}

}  // namespace wb
