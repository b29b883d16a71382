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

  // The sums over the buffer kept under its values version and N: a sum
  // worked out again with the same values and N would come out the same,
  // bit for bit. Two are kept, so that the F-ratio's first group and its
  // whole sample (most often N itself) both stay. Each sum is there when
  // its bit is in `held` (SumChain, statistics/kept_sums.h).
  struct KeptSums {
    std::uint64_t values_version = 0;  // 0: nothing kept
    std::uint32_t sample_size_bits = 0;
    std::uint64_t last_used = 0;
    unsigned held = 0;
    SummedValue mean;
    SummedValue std_dev;         // about `mean`
    float mean_abs_dev_sum = 0;  // about `mean`
    float trimmed_sum[2] = {};   // the 10% trimmed mean's and the midmean's
    // The biweight's sums, about this center with this window (its median
    // and 6 MAD).
    long double biweight_center = 0;
    long double biweight_window = 0;
    float biweight_sum = 0;
    float biweight_weight_sum = 0;
  };
  std::array<KeptSums, 2> sums{};
  std::uint64_t sums_uses = 0;
  std::size_t last_sums = 0;  // the entry of sums used last
  // Which sums a sampling asked for, by whether the buffer stood sorted
  // (0: not known to, 1: as a sort leaves it): the samplings of a pass ask
  // the same, so the next one works out together what this one asked for.
  struct SumPlan {
    std::uint64_t sample_serial = 0;
    std::array<unsigned, 2> asked{};
    std::array<unsigned, 2> expected{};
  };
  SumPlan sum_plan;

  // The version under which X(1..round(N)) stood as a sort leaves it, so
  // that a sort has nothing to do; 0 when not known.
  std::uint64_t ordered_version = 0;

  // A median and its hinges kept under the buffer version they were worked
  // out at: those of the sorted sample, and those of its absolute
  // deviations from that median taken by rank (the MAD's). About fifteen
  // handlers of a sampling ask the sorted sample's again, and the MAD is
  // asked by itself and by the biweight.
  struct KeptMedian {
    std::uint64_t version = 0;  // 0: nothing kept
    float median = 0;
    float lower_hinge = 0;
    float upper_hinge = 0;
  };
  KeptMedian sorted_median;
  KeptMedian deviations_median;

  // Whether the MAD may take its deviations by rank instead of sorting
  // them (the same values; off only where a test compares the two).
  bool deviations_by_rank = true;

  // Drops what is kept to spare work, and what the sampling was expected
  // to ask for, so each sum is worked out by itself when asked; every
  // result stays the same, only slower. The stamps are no such thing: they
  // say what StatScratch holds.
  void forget_kept_values() {
    sums = {};
    sum_plan = {};
    ordered_version = 0;
    sorted_median = {};
    deviations_median = {};
  }

  ScratchStamp mean;
  ScratchStamp std_dev;
  ScratchStamp median;
  ScratchStamp hinge_width;
};

}  // namespace wb
