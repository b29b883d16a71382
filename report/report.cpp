#include "report/report.h"

#include "run/state.h"

namespace wb {

void report_result(State&) {}
void write_result_file(State&) {}

}  // namespace wb
