#pragma once

#include <cstdint>
#include <string>

namespace wb {

// The progress of a sampling loop at sampling `current` of `total`, after
// `elapsed` seconds, e.g. "sampling 4711 of 10000   0:12 elapsed, about 0:13 left".
// The time left is estimated from the samplings finished so far.
std::string sampling_status_text(std::int64_t current, std::int64_t total, double elapsed);

// m:ss, or h:mm:ss from an hour on.
std::string clock_text(double seconds);

}  // namespace wb
