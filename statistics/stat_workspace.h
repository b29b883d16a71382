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
  // Advanced for every sample acquired and whenever a statistic may have
  // reordered or rewritten the buffer: a sum over the buffer computed under
  // the same version and N would come out the same, bit for bit.
  std::uint64_t buffer_version = 1;
  struct Moments {
    std::uint64_t buffer_version = 0;  // 0: nothing kept
    float sample_size = 0;
    float mean_sum = 0, mean = 0;
    bool has_std_dev = false;
    float std_dev_sum = 0, std_dev = 0;
  } moments;
  // The buffer version under which X(1..ordered_last) was last left in
  // ascending order by a sort; a sort under the same version has nothing
  // to do.
  std::uint64_t ordered_version = 0;
  std::int64_t ordered_last = 0;
  const float* ordered_data = nullptr;
  ScratchStamp mean;
  ScratchStamp std_dev;
  ScratchStamp median;
  ScratchStamp hinge_width;
};

}  // namespace wb
