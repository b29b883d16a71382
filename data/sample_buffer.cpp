#include "data/sample_buffer.h"

namespace wb {

void SampleBuffer::grow(std::size_t positions) {
  std::size_t wanted = values_.size();
  while (wanted < positions) wanted = wanted > positions / 2 ? positions : wanted * 2;
  values_.resize(wanted, 0.0f);
}

}  // namespace wb
