#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wb::study {

// RFC 4180: a field is quoted when it holds a comma, a double quote, CR or
// LF, a quote inside doubled; every record ends with CR LF.
std::string csv_field(std::string_view text);
std::string csv_record(const std::vector<std::string>& fields);

// The records of a CSV text (CR LF or LF line ends, a last line end
// optional). Throws StudyError, naming `source` and the line, where a quoted
// field is not closed or text follows its closing quote.
std::vector<std::vector<std::string>> parse_csv(std::string_view text, std::string_view source);

}  // namespace wb::study
