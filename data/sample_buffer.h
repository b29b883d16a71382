#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace wb {

// X(0..), single precision; a sample occupies X(1..N) and position 0 is not
// part of it. Holds at least positions 0..1000 and grows as a sample needs;
// positions never written read as 0. The storage comes zeroed from the
// system, so room made for a large N costs memory only where values land.
class SampleBuffer {
 public:
  static constexpr std::size_t kMinimumPositions = 1001;

  SampleBuffer() { grow(kMinimumPositions); }

  float get(std::int64_t position) const {
    return position >= 0 && static_cast<std::size_t>(position) < size_
               ? values_[static_cast<std::size_t>(position)]
               : 0.0f;
  }
  // Write access; position must be >= 0. Grows the buffer when needed.
  float& at(std::int64_t position) {
    auto index = static_cast<std::size_t>(position);
    if (index >= size_) grow(index + 1);
    return values_[index];
  }
  // Makes positions 0..last writable without further growth.
  void reserve_positions(std::int64_t last) {
    if (last >= 0 && static_cast<std::size_t>(last) >= size_)
      grow(static_cast<std::size_t>(last) + 1);
  }
  std::size_t size() const { return size_; }
  float* data() { return values_.get(); }
  const float* data() const { return values_.get(); }

 private:
  struct Release {
    void operator()(float* p) const { std::free(p); }
  };
  // Raises std::bad_alloc when the system cannot give the room.
  void grow(std::size_t positions);
  std::unique_ptr<float[], Release> values_;
  std::size_t size_ = 0;
};

}  // namespace wb
