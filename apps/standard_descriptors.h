#pragma once

namespace wb {

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, so the
// first file the program opens (printer.txt, a number file) can never take
// the number of standard error and receive its messages. Called first in
// main, before anything opens a file. /dev/null is opened for the other
// direction (standard input for writing, output and error for reading):
// reads and writes keep failing as they did on the closed descriptor, so a
// run without a screen ends as it always has.
void occupy_closed_standard_descriptors();

}  // namespace wb
