// The text form of a reading of the time of day.

#include "simulation/time_of_day.h"

namespace wb {

namespace {

// Two decimal digits at text[at], at most `most`.
std::optional<int> two_digits(std::string_view text, std::size_t at, int most) {
  if (at + 2 > text.size()) return std::nullopt;
  const char high = text[at];
  const char low = text[at + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
  const int value = (high - '0') * 10 + (low - '0');
  if (value > most) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TimeOfDay> read_time_of_day(std::string_view text) {
  // The length test comes first, so the reads of text[2] and text[5] stay in range.
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  // Hour 24 is let through here and narrowed at the end to midnight exactly.
  const auto hours = two_digits(text, 0, 24);
  const auto minutes = two_digits(text, 3, 59);
  const auto seconds = two_digits(text, 6, 59);
  if (!hours || !minutes || !seconds) return std::nullopt;
  TimeOfDay time{*hours, *minutes, *seconds, 0};
  if (text.size() > 8) {
    // With nine characters, as in "12:00:00.", substr(9) starts at the end and gives an empty view
    // rather than throwing, and the next test refuses it.
    const std::string_view fraction = text.substr(9);
    if (text[8] != '.' || fraction.empty() || fraction.size() > 2) return std::nullopt;
    for (char digit : fraction)
      if (digit < '0' || digit > '9') return std::nullopt;
    // A lone digit counts tenths: ".5" gives 50, ".05" gives 5.
    time.hundredths = (fraction[0] - '0') * 10 + (fraction.size() == 2 ? fraction[1] - '0' : 0);
  }
  // "24:00:00.00" passes, "24:00:00.01" does not.
  if (time.hours == 24 && (time.minutes != 0 || time.seconds != 0 || time.hundredths != 0))
    return std::nullopt;
  return time;
}

}  // namespace wb
