#pragma once

#include <cstdint>
#include <string_view>

#include "records/result_records.h"

namespace wb {

struct State;

// One result as it is reported: the label and value of choice position i
// in sampling j.
struct ReportedResult {
  std::string_view label;
  double value;
  std::int64_t position;  // i, the matrix row
  std::int64_t sampling;  // j, the matrix column
};

// The results of one sampling, position after position, each shown,
// printed and stored as the options say; the options are looked at once.
class SamplingReport {
 public:
  SamplingReport(State& state, std::int64_t sampling);
  void result(std::string_view label, double value, std::int64_t position) {
    // Most often the result is only stored, in a cell the matrix holds.
    if (stored_only_ && matrix_.set_held(position, sampling_, static_cast<float>(value))) return;
    report(label, value, position);
  }

 private:
  void report(std::string_view label, double value, std::int64_t position);

  State& state_;
  ResultMatrix& matrix_;
  std::int64_t sampling_;
  bool to_monitor_;
  bool to_printer_;
  bool stored_;
  bool stored_only_;
};
// Writes M, K and the matrix's results, position by position, to the results
// file.
void write_result_file(State& state);

}  // namespace wb
