// The sort of the sample with its median and hinges (the lower and upper
// fourths).
//
// References. The median of X(1) <= ... <= X(N) is X((N + 1) / 2), the
// mean of its two neighbours when that depth is a half. The hinges are
// Tukey's: depth d = (floor((N + 1) / 2) + 1) / 2 from either end, the mean
// of two neighbours when d is a half (J. W. Tukey, Exploratory Data
// Analysis, Addison-Wesley 1977, ch. 2; D. C. Hoaglin, F. Mosteller and
// J. W. Tukey, Understanding Robust and Exploratory Data Analysis, Wiley
// 1983, ch. 2); R's fivenum gives the same.
//
// The order the sort leaves matters beyond the sorted values: later sums of
// the same sampling run over the buffer in its order, and the F-ratio takes
// its groups by position. So the algorithm is fixed exactly: the pivot is a
// copy of the middle value, both scans compare strictly (a value equal to
// the pivot stops them and takes part in an exchange), the right part
// waits on the pending stack and the left part is partitioned at once.

#include "statistics/sort.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "statistics/statistic_request.h"

namespace wb {

// Ascending, and with no +0 next to -0: then every value equal to another
// is the same bit pattern (NaN compares equal to nothing), so the ascending
// order is unique and the sort would hand back exactly this buffer.
// Statistics sort the same sample again and again within a sampling; this
// check keeps the repeats linear.
bool in_final_order(const float* x, std::int64_t last) {
  for (std::int64_t p = 1; p < last; ++p) {
    const float a = x[p];
    const float b = x[p + 1];
    if (!(a <= b)) return false;
    if (a == b && std::signbit(a) != std::signbit(b)) return false;
  }
  return true;
}

void quicksort_positions(float* x, std::int64_t last, StatWorkspace& work) {
  work.peak_pending = 0;
  if (last < 2) return;

  const auto capacity = static_cast<std::size_t>(last / 2);
  grow_storage(work.pending, capacity);
  PendingRange* pending = work.pending.data();
  std::size_t pending_count = 0;
  std::size_t peak = 0;

  std::int64_t left = 1;
  std::int64_t right = last;
  for (;;) {
    // Partition left..right around the middle value.
    const float pivot = x[left + (right - left) / 2];
    std::int64_t i = left;
    std::int64_t j = right;
    for (;;) {
      while (x[i] < pivot) ++i;
      while (x[j] > pivot) --j;
      if (i > j) break;
      if (i != j) std::swap(x[i], x[j]);
      ++i;
      --j;
      if (i > j) break;
    }
    if (i < right) {
      assert(pending_count < capacity);
      pending[pending_count++] = {i, right};
      if (pending_count > peak) peak = pending_count;
    }
    right = j;
    if (left < right) continue;
    if (pending_count == 0) break;
    --pending_count;
    left = pending[pending_count].left;
    right = pending[pending_count].right;
  }
  work.peak_pending = peak;
}

namespace {

// When the values hold no NaN and not both +0 and -0, values that compare
// equal are the same bit pattern, so ascending order is unique: every
// correct sort leaves the buffer exactly as the quicksort does. Such
// samples (all ordinary data) take a radix sort; the others the quicksort.
bool order_is_unique(const float* x, std::int64_t last) {
  bool positive_zero = false, negative_zero = false;
  for (std::int64_t p = 1; p <= last; ++p) {
    const float v = x[p];
    if (v != v) return false;
    if (v == 0) (std::signbit(v) ? negative_zero : positive_zero) = true;
  }
  return !(positive_zero && negative_zero);
}

// Keys whose unsigned order is the order of the (non-NaN) values: a
// negative value's bits turned over, a positive value's with the sign bit
// set.
constexpr std::uint32_t kSignBit = 0x80000000u;
std::uint32_t order_key(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & kSignBit) ? ~bits : (bits | kSignBit);
}
float value_of_key(std::uint32_t key) {
  std::uint32_t bits = (key & kSignBit) ? (key & ~kSignBit) : ~key;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

constexpr std::int64_t kInsertionSortLimit = 48;

void insertion_sort(float* x, std::int64_t last) {
  for (std::int64_t p = 2; p <= last; ++p) {
    const float v = x[p];
    std::int64_t q = p - 1;
    while (q >= 1 && x[q] > v) {
      x[q + 1] = x[q];
      --q;
    }
    x[q + 1] = v;
  }
}

std::uint32_t key_at(const float* slot) {
  std::uint32_t key;
  std::memcpy(&key, slot, sizeof key);
  return key;
}
void put_key(float* slot, std::uint32_t key) { std::memcpy(slot, &key, sizeof key); }

// Least-significant-digit radix sort on the order keys, one byte a pass; a
// pass whose byte is the same in every key is skipped. The keys travel
// between the buffer itself and one array of N beside it.
constexpr int kKeyBytes = 4;
constexpr int kByteValues = 256;
constexpr std::uint32_t kByteMask = 0xFFu;
constexpr unsigned byte_shift(int d) { return 8u * static_cast<unsigned>(d); }
void radix_sort(float* x, std::int64_t last, StatWorkspace& work) {
  const auto n = static_cast<std::size_t>(last);
  grow_storage(work.aux, n);
  float* const buffer = x + 1;
  float* from = buffer;
  float* to = work.aux.data();
  std::size_t counts[kKeyBytes][kByteValues] = {};
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t key = order_key(buffer[k]);
    put_key(buffer + k, key);
    for (int d = 0; d < kKeyBytes; ++d) ++counts[d][(key >> byte_shift(d)) & kByteMask];
  }
  for (int d = 0; d < kKeyBytes; ++d) {
    std::size_t* count = counts[d];
    if (count[(key_at(from) >> byte_shift(d)) & kByteMask] == n) continue;
    std::size_t offset = 0;
    for (int b = 0; b < kByteValues; ++b) {
      const std::size_t c = count[b];
      count[b] = offset;
      offset += c;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t key = key_at(from + k);
      put_key(to + count[(key >> byte_shift(d)) & kByteMask]++, key);
    }
    std::swap(from, to);
  }
  for (std::size_t k = 0; k < n; ++k) buffer[k] = value_of_key(key_at(from + k));
}

}  // namespace

SortOutcome sort_positions(float* x, std::int64_t last, StatWorkspace& work) {
  work.peak_pending = 0;
  if (last < 2 || in_final_order(x, last)) return SortOutcome::already_in_order;
  if (!order_is_unique(x, last)) {
    quicksort_positions(x, last, work);
    return SortOutcome::sorted_may_move_again;
  }
  if (last <= kInsertionSortLimit) {
    insertion_sort(x, last);
  } else {
    radix_sort(x, last, work);
  }
  return SortOutcome::sorted_for_good;
}

SortedDeviations::SortedDeviations(const SampleView& sample, long double center)
    : n(sample.n), x_(sample.x), count_(sample.count), center_(center) {
  // Positions 1..below_ hold the values under the center.
  std::int64_t above = count_ + 1;
  while (above - below_ > 1) {
    const std::int64_t middle = below_ + (above - below_) / 2;
    if (static_cast<long double>(x_[middle]) < center_) {
      below_ = middle;
    } else {
      above = middle;
    }
  }
}

float SortedDeviations::deviation(std::int64_t position) const {
  return static_cast<float>(std::fabs(static_cast<long double>(x_[position]) - center_));
}

// The k-th smallest of the two ascending runs: the number t taken from
// the run below is the smallest whose next value is not under the other
// run's value before it.
float SortedDeviations::smallest(std::int64_t k) const {
  const std::int64_t in_below = below_;
  const std::int64_t in_above = count_ - below_;
  auto below_run = [&](std::int64_t i) { return deviation(below_ - i); };  // i = 0, 1, ...
  auto above_run = [&](std::int64_t j) { return deviation(below_ + 1 + j); };
  std::int64_t low = std::max<std::int64_t>(0, k - in_above);
  std::int64_t high = std::min(k, in_below);
  while (low < high) {
    const std::int64_t t = low + (high - low) / 2;
    if (above_run(k - t - 1) > below_run(t)) {
      low = t + 1;
    } else {
      high = t;
    }
  }
  const std::int64_t t = low;
  if (t == 0) return above_run(k - 1);
  if (t == k) return below_run(t - 1);
  return std::max(below_run(t - 1), above_run(k - t - 1));
}

float SortedDeviations::at(long double position) const {
  const std::int64_t p = round_half_even(static_cast<double>(position), -1);
  return p >= 1 && p <= count_ ? smallest(p) : std::numeric_limits<float>::quiet_NaN();
}

void note_buffer_ordered(SamplingRecords& records) {
  records.workspace.ordered_version = records.sample.version();
}

void order_sample(SamplingRecords& records) {
  StatWorkspace& work = records.workspace;
  if (work.ordered_version != records.sample.version()) {
    const SampleView view = view_sample(records.sample);
    SortOutcome outcome = SortOutcome::already_in_order;
    work.peak_pending = 0;
    if (!in_final_order(view.x, view.last)) {
      SampleChange change(records.sample);
      outcome = sort_positions(change.positions_through(view.last), view.last, work);
    }
    if (outcome != SortOutcome::sorted_may_move_again) note_buffer_ordered(records);
  }
  leave_kept_median(
      work.sorted_median, records.sample.version(), [&] { return view_sample(records.sample); },
      records.scratch);
}

}  // namespace wb
