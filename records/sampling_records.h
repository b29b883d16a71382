#pragma once

#include "numbers/number_kind.h"
#include "records/result_records.h"
#include "records/sample_buffer.h"
#include "records/stat_scratch.h"
#include "records/stat_workspace.h"

namespace wb {

// The records one sampling's statistics work in, apart from those of the
// whole pass: the sample and N, the values the statistics leave for one
// another, their working storage and their latest results. A statistic
// writes nothing else, so one sampling's statistics could run on records of
// their own.
struct SamplingRecords {
  explicit SamplingRecords(NumberKind result_precision) : results(result_precision) {}

  SampleBuffer sample;
  StatScratch scratch;
  StatWorkspace workspace;
  ResultTable results;
};

}  // namespace wb
