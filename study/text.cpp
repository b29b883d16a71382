/*
 * Helpers that trim and split text, parse numbers strictly and make control characters fit for one
 * line. They share no state and report unusable input by an empty optional or an empty result, not
 * by an exception of their own. Where a string_view is returned it points into the caller's text,
 * which must outlive it.
 */
#include "study/text.h"

#include <charconv>
#include <cmath>

namespace wb::study {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const auto first = text.find_first_not_of(kBlanks);
  // Text of nothing but blanks ends here, before last - first could be computed from npos.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::vector<std::string> split_at(std::string_view text, char separator) {
  std::vector<std::string> items;
  // The <= allows one more round at the very end, so "a," gives a and "", and an empty text gives
  // one empty item. Reaching the end sets `from` to size + 1, which stops the loop.
  for (std::size_t from = 0; from <= text.size();) {
    auto at = text.find(separator, from);
    if (at == std::string_view::npos) at = text.size();
    items.emplace_back(trim(text.substr(from, at - from)));
    from = at + 1;
  }
  return items;
}

std::vector<std::string> split_commas(std::string_view text) { return split_at(text, ','); }

std::optional<std::uint64_t> whole_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no blanks or sign here and stops at the first non-digit, so the `end` test
  // refuses "12x"; 2^64 and above come back as an error.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Without a line end the count is npos and substr takes the rest. A '\r' before the line end
    // stays in the line.
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string last_line_with(std::string_view text, std::string_view part) {
  std::string_view found;
  for (const std::string_view line : lines_of(text)) {
    if (line.find(part) != std::string_view::npos) found = line;
  }
  return std::string(found);
}

std::string one_line(std::string text) {
  for (char& c : text) {
    // The cast matters where char is signed: bytes from 128 up, as in UTF-8, would be negative and
    // be replaced as if below 32.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return text;
}

bool has_control_character(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return true;
  }
  return false;
}

std::string visible(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 32 || byte == 127) {
      shown += "\\x";
      // High half first, then low: byte 27 gives \x1b.
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::optional<long double> parse_number(std::string_view text) {
  text = trim(text);
  // from_chars reads a leading '-' but not a '+'.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", so finiteness needs a test of its own.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace wb::study
