/*
 * Grows the sample's storage, reads it by rounded position and works out how far the current N
 * reaches. A view holds a raw pointer and positions fixed when it was made, so take a new one
 * after growth or a change of N.
 */
#include "records/sample_buffer.h"

#include <bit>
#include <cstring>
#include <new>

#include "machine/memory_bound.h"
#include "records/rounding.h"

namespace wb {

void SampleBuffer::grow(std::size_t positions) {
  std::size_t wanted = size_ == 0 ? positions : size_;
  while (wanted < positions) wanted = wanted > positions / 2 ? positions : wanted * 2;
  if (wanted > SIZE_MAX / sizeof(float)) throw std::bad_alloc();
  require_memory(static_cast<std::uint64_t>(wanted) * sizeof(float));
  auto* fresh = static_cast<float*>(std::calloc(wanted, sizeof(float)));
  if (fresh == nullptr) throw std::bad_alloc();
  if (size_ > 0) std::memcpy(fresh, values_.get(), size_ * sizeof(float));
  // The old block is freed only here, after the last throw and the copy, so a failed growth leaves
  // the values as they were.
  values_.reset(fresh);
  size_ = wanted;
}

// With last = 4, position 2.5 reads X(2) and 3.5 reads X(4).
float SampleView::at(long double position) const {
  const std::int64_t p = round_half_even(static_cast<double>(position), -1);
  return p >= 1 && p <= last ? x[p] : std::numeric_limits<float>::quiet_NaN();
}

float SampleView::order_statistic(long double position) const {
  const std::int64_t p = round_half_even(static_cast<double>(position), -1);
  return p >= 1 && p <= last && static_cast<long double>(p) <= n
             ? x[p]
             : std::numeric_limits<float>::quiet_NaN();
}

void SampleBuffer::make_view_positions() {
  std::int64_t last = 0, count = 0;
  if (sample_size_ >= 1) {
    last = round_half_even(sample_size_, -1);
    if (last < 0) throw std::bad_alloc();  // beyond any buffer
    count = loop_turns(sample_size_);
    reserve_positions(last);
  }
  viewed_last_ = last;
  viewed_count_ = count;
  viewed_size_bits_ = std::bit_cast<std::uint32_t>(sample_size_);
  viewed_ = true;
}

}  // namespace wb
