#pragma once

#include <algorithm>
#include <cstdint>

#include "machine/memory_bound.h"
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

  // The most the records of samplings of `values` values come to hold:
  // X(0..values) (at least the buffer's minimum), the workspace's copy of
  // X(0..values), the radix sort's N keys and the quicksort's N/2 pending
  // ranges.
  static std::uint64_t most_bytes(std::int64_t values) {
    const auto n = static_cast<std::uint64_t>(values < 0 ? 0 : values);
    const std::uint64_t buffer =
        std::max<std::uint64_t>(SampleBuffer::kMinimumPositions, saturating_add(n, 1));
    const std::uint64_t floats = saturating_add(saturating_add(buffer, n + 1), n);
    return saturating_add(sizeof(SamplingRecords),
                          saturating_add(saturating_product(floats, sizeof(float)),
                                         saturating_product(n / 2, sizeof(PendingRange))));
  }
};

}  // namespace wb
