#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wb {

// X(0..), single precision; a sample occupies X(1..N) and position 0 is not
// part of it. Holds at least positions 0..1000 and grows as a sample needs;
// positions never written read as 0.
class SampleBuffer {
 public:
  static constexpr std::size_t kMinimumPositions = 1001;

  float get(std::int64_t position) const {
    return position >= 0 && static_cast<std::size_t>(position) < values_.size()
               ? values_[static_cast<std::size_t>(position)]
               : 0.0f;
  }
  // Write access; position must be >= 0. Grows the buffer when needed.
  float& at(std::int64_t position) {
    auto index = static_cast<std::size_t>(position);
    if (index >= values_.size()) grow(index + 1);
    return values_[index];
  }
  // Makes positions 0..last writable without further growth.
  void reserve_positions(std::int64_t last) {
    if (last >= 0 && static_cast<std::size_t>(last) >= values_.size())
      grow(static_cast<std::size_t>(last) + 1);
  }
  std::size_t size() const { return values_.size(); }
  float* data() { return values_.data(); }
  const float* data() const { return values_.data(); }

 private:
  void grow(std::size_t positions);
  std::vector<float> values_ = std::vector<float>(kMinimumPositions, 0.0f);
};

}  // namespace wb
