#pragma once

// Text of a study (labels, factor values, file names, answers) made safe
// for an HTML page and its inline SVG: every markup character escaped,
// control characters other than the line end and the tab shown as U+FFFD,
// and bytes that are not UTF-8 likewise, so no text of a study can change
// the page's structure or make it invalid.

#include <string>
#include <string_view>

namespace wb::studyreport {

// For element content and for attribute values in double quotes.
std::string escaped(std::string_view text);

// A pixel coordinate, to a tenth ("12.5", "40"); 0 for a value that is
// not finite, so a path never holds "nan".
std::string coordinate(double value);

// Base64 (RFC 4648), for a data: URI of the page.
std::string base64(std::string_view bytes);

}  // namespace wb::studyreport
