/*
 * Gives fixed texts whatever the value: " 0 " in the free format, "0.000" for a field, nothing for
 * a template.
 */
#include "console/number_format.h"

namespace wb {

std::string format_free(double, NumberKind) { return " 0 "; }
void append_free(std::string& out, double value, NumberKind kind) { out += format_free(value, kind); }
std::string format_field(double, int, int, NumberKind) { return "0.000"; }
std::string format_template(std::string_view, std::span<const double>, NumberKind) { return ""; }

}  // namespace wb
