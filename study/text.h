#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::study {

// The text without blanks, tabs and carriage returns at either end.
std::string_view trim(std::string_view text);

// The comma-separated items of a list, each trimmed ("a, b,,c" gives a, b,
// "", c).
std::vector<std::string> split_commas(std::string_view text);

// The text as a whole number 0 .. 2^64 - 1 in decimal digits only.
std::optional<std::uint64_t> whole_number(std::string_view text);

}  // namespace wb::study
