#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/memory_bound.h"

namespace wb {

// Grows working storage to n elements (never shrinks it), first asking
// whether the machine could hold the growth.
template <typename T>
void grow_storage(std::vector<T>& storage, std::size_t n) {
  if (storage.size() >= n) return;
  require_memory(saturating_product(n - storage.size(), sizeof(T)));
  storage.resize(n);
}

// A running sum and the value formed from it.
struct SummedValue {
  float sum = 0;
  float value = 0;
};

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
// ranges, a copy of the sample (the right ends of the intervals sort it,
// since they must not reorder the buffer; the MAD keeps the sorted sample
// in it while it sorts the deviations), what is kept to spare repeated
// work, and
// the stamps that tell whether a StatScratch value still describes the
// sample as it now stands.
struct StatWorkspace {
  std::vector<PendingRange> pending;  // room for N/2 ranges, grown with N
  std::size_t peak_pending = 0;       // most ranges pending in the last sort (0: none ran)
  std::vector<float> copy;            // positions 0..round(N)
  std::vector<float> aux;             // the radix sort's second key array, N values

  // The mean and standard deviation kept under the buffer's values version
  // and N: a sum over the buffer worked out with the same values and N would
  // come out the same, bit for bit. Two are kept, so that the F-ratio's
  // first group and its whole sample (most often N itself) both stay.
  struct Moments {
    std::uint64_t values_version = 0;  // 0: nothing kept
    std::uint32_t sample_size_bits = 0;
    std::uint64_t last_used = 0;
    SummedValue mean;
    bool has_std_dev = false;
    SummedValue std_dev;
  };
  std::array<Moments, 2> moments{};
  std::uint64_t moments_uses = 0;
  // The version under which X(1..round(N)) stood as a sort leaves it, so
  // that a sort has nothing to do; 0 when not known.
  std::uint64_t ordered_version = 0;

  // Whether the MAD may take its deviations by rank instead of sorting
  // them (the same values; off only where a test compares the two).
  bool deviations_by_rank = true;

  // Drops what is kept to spare work; every result stays the same, only
  // slower. The stamps are no such thing: they say what StatScratch holds.
  void forget_kept_values() {
    moments = {};
    ordered_version = 0;
  }

  ScratchStamp mean;
  ScratchStamp std_dev;
  ScratchStamp median;
  ScratchStamp hinge_width;
};

}  // namespace wb
