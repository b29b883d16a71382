#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "channels/channels.h"
#include "channels/printer.h"

namespace wb {

// The checks made before a file is opened, and so before anything is
// emptied. The same file is told by identity (device and inode), not by
// spelling: "a.dat" and "./a.dat" are one file, so no dialogue can empty a
// file the run is reading from, or the printer's paper.

// What a name denotes before it is opened.
struct NameCheck {
  int error = 0;  // errno of stat, 0 when it succeeded
  bool directory = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
};
NameCheck check_name(const std::string& name);

// Why channel `number` may not open `name`, in the order the checks run:
// the channel is not one of 1..3 or is already open; the name is empty or
// not accepted (`cut`: the answer that gave it was cut short); it is a
// directory; it is the regular file open on another channel or the
// printer's paper. Empty when the open may go ahead.
std::string_view refuse_to_open(const Channels& channels, const Printer& printer, int number,
                                const std::string& name, bool cut = false);

// Whether the printer's paper is a file open on a channel, so that it
// would have two writers.
bool paper_on_a_channel(const Channels& channels);

}  // namespace wb
