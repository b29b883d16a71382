#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wb {

// A range of positions the sort has still to partition.
struct PendingRange {
  std::int64_t left;
  std::int64_t right;
};

// Which sample a StatScratch value describes: the serial of the sample it
// was computed from and the N it was computed with. Serial 0 means never.
struct ScratchStamp {
  std::uint64_t sample_serial = 0;
  float sample_size = 0;
};

// Working storage of the statistics, kept from call to call so that no
// handler allocates once the sample size has been seen: the sort's pending
// ranges, a copy of the sample for the right ends of the intervals (which
// must not reorder the buffer), and the stamps that tell whether a
// StatScratch value still describes the sample as it now stands.
struct StatWorkspace {
  std::vector<PendingRange> pending;  // room for N/2 ranges, grown with N
  std::size_t peak_pending = 0;       // most ranges pending in the last sort (0: none ran)
  std::vector<float> copy;            // positions 0..N
  std::vector<std::uint32_t> keys;    // the radix sort's two key arrays

  std::uint64_t sample_serial = 1;  // advanced for every sample acquired
  ScratchStamp mean;
  ScratchStamp std_dev;
  ScratchStamp median;
  ScratchStamp hinge_width;
};

}  // namespace wb
