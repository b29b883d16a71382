#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::study {

// The text without blanks, tabs and carriage returns at either end.
std::string_view trim(std::string_view text);

// The items of a list between separators, each trimmed; split_commas's
// "a, b,,c" gives a, b, "", c.
std::vector<std::string> split_at(std::string_view text, char separator);
std::vector<std::string> split_commas(std::string_view text);

// The text as a whole number 0 .. 2^64 - 1 in decimal digits only.
std::optional<std::uint64_t> whole_number(std::string_view text);

// A finite number in the C locale's syntax, the whole text (blanks around
// it and a leading '+' allowed).
std::optional<long double> parse_number(std::string_view text);

// The lines of the text without their line ends; a last line without one
// is a line, a line end at the very end starts none.
std::vector<std::string_view> lines_of(std::string_view text);

// The last line of the text that holds `part`, without its line end; empty
// when none does.
std::string last_line_with(std::string_view text, std::string_view part);

// Whether the text holds a control character (a byte below 32, or 127),
// which a line-oriented script (a Slurm batch script, a gnuplot script)
// cannot hold as data.
bool has_control_character(std::string_view text);

// The text with each control character made '?', to stand on one line.
std::string one_line(std::string text);

// The text for a message: each control character as \n, \t, \r or \xHH.
std::string visible(std::string_view text);

}  // namespace wb::study
