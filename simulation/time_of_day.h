#pragma once

#include <optional>
#include <string_view>

namespace wb {

// A reading of the local time of day, 24-hour clock.
struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

// The system's local time of day (ROVAK's generator, which reads it).
TimeOfDay local_time_of_day();

// A reading written HH:MM:SS or HH:MM:SS.cc, two digits each (one or two
// after the point, .5 being half a second): 00:00:00 to 23:59:59.99, and
// 24:00:00 itself, the reading a clock rounds to from half a second before
// midnight on. The one text form of a reading, for --clock and for studies.
std::optional<TimeOfDay> read_time_of_day(std::string_view text);

}  // namespace wb
