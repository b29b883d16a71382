/*
 * Fills the larger block completely before letting go of the old one, so a std::bad_alloc leaves
 * the values and the size as they were.
 */
#include "data/sample_buffer.h"

#include <cstring>
#include <new>

#include "data/memory_bound.h"

namespace wb {

void SampleBuffer::grow(std::size_t positions) {
  std::size_t wanted = size_ == 0 ? positions : size_;
  while (wanted < positions) wanted = wanted > positions / 2 ? positions : wanted * 2;
  if (wanted > SIZE_MAX / sizeof(float)) throw std::bad_alloc();
  require_memory(static_cast<std::uint64_t>(wanted) * sizeof(float));
  auto* fresh = static_cast<float*>(std::calloc(wanted, sizeof(float)));
  if (fresh == nullptr) throw std::bad_alloc();
  if (size_ > 0) std::memcpy(fresh, values_.get(), size_ * sizeof(float));
  // Frees the old block, so the copy has to come first.
  values_.reset(fresh);
  size_ = wanted;
}

}  // namespace wb
