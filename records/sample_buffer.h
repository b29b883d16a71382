#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>

namespace wb {

// X(0..), single precision, and the sample size N held with it; a sample
// occupies X(1..N) and position 0 is not part of it. Holds at least
// positions 0..1000 and grows as a sample needs; positions never written
// read as 0. The storage comes zeroed from the system, so room made for a
// large N costs memory only where values land.
//
// Read access is open to all; values and N change only through a
// SampleChange, which advances the buffer's version. Whatever is worked out
// from the buffer and kept for later (sums, the sorted state) is kept under
// the version it was worked out at, and holds while the version is the same.
struct SampleView;

class SampleBuffer {
 public:
  static constexpr std::size_t kMinimumPositions = 1001;

  SampleBuffer() { grow(kMinimumPositions); }
  // The buffer lives as long as the run; replacing it wholesale would
  // bypass its version.
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;

  float get(std::int64_t position) const {
    return position >= 0 && static_cast<std::size_t>(position) < size_
               ? values_[static_cast<std::size_t>(position)]
               : 0.0f;
  }
  // N, single precision as the dialogue reads it; it may be non-whole or
  // below 1.
  float sample_size() const { return sample_size_; }
  // Makes positions 0..last addressable without further growth. Values do
  // not change (new positions read 0 before as after), so the version
  // stays. A size the machine could never hold raises std::bad_alloc.
  void reserve_positions(std::int64_t last) {
    if (last >= 0 && static_cast<std::size_t>(last) >= size_)
      grow(static_cast<std::size_t>(last) + 1);
  }
  // The positions held, 0..positions()-1.
  std::size_t positions() const { return size_; }
  const float* data() const { return values_.get(); }

  // Advanced whenever a change of the values or of N opens or closes.
  std::uint64_t version() const { return version_; }
  // Advanced only by changes that may write values (not those of N alone),
  // when the first write opens and again when the change closes. What is
  // kept under it together with N holds while both are the same.
  std::uint64_t values_version() const { return values_version_; }
  // Advanced for every new sample acquired.
  std::uint64_t serial() const { return serial_; }

 private:
  friend class SampleChange;
  struct Release {
    void operator()(float* p) const { std::free(p); }
  };
  // Raises std::bad_alloc when the system cannot give the room, or when
  // the machine could never hold it.
  void grow(std::size_t positions);
  friend SampleView view_sample(SampleBuffer& sample);
  // Works out the positions of the view for the current N.
  void make_view_positions();
  std::unique_ptr<float[], Release> values_;
  std::size_t size_ = 0;
  float sample_size_ = 0;
  // The positions of the last view, for the N it was made for: asked for by
  // every statistic, they stay while N does.
  bool viewed_ = false;
  std::uint32_t viewed_size_bits_ = 0;
  std::int64_t viewed_count_ = 0;
  std::int64_t viewed_last_ = 0;
  std::uint64_t version_ = 1;
  std::uint64_t values_version_ = 1;
  std::uint64_t serial_ = 1;
};

// The one way to change the sample: its values, their order, or N. The
// buffer's version advances when the change opens and again when it
// closes, so nothing kept before it is taken for the buffer during or after
// it, and nothing kept while it is open (by a change nested in it) outlives
// it. Changes may nest; each lives in one scope.
class SampleChange {
 public:
  enum class Kind {
    same_sample,  // values rewritten or reordered, or N changed
    new_sample,   // a sample acquired: also a new serial
  };

  explicit SampleChange(SampleBuffer& buffer, Kind kind = Kind::same_sample) : buffer_(buffer) {
    ++buffer_.version_;
    if (kind == Kind::new_sample) ++buffer_.serial_;
  }
  ~SampleChange() {
    ++buffer_.version_;
    if (writes_) ++buffer_.values_version_;
  }
  SampleChange(const SampleChange&) = delete;
  SampleChange& operator=(const SampleChange&) = delete;

  // X(position) for writing; position must be >= 0. Grows the buffer when
  // needed.
  float& at(std::int64_t position) {
    writes();
    const auto index = static_cast<std::size_t>(position);
    if (index >= buffer_.size_) buffer_.grow(index + 1);
    return buffer_.values_[index];
  }
  // X(0..last), addressable and writable.
  float* positions_through(std::int64_t last) {
    writes();
    buffer_.reserve_positions(last);
    return buffer_.values_.get();
  }
  // X(first..first+count-1) as one span.
  std::span<float> span(std::int64_t first, std::int64_t count) {
    float* x = positions_through(first + count - 1);
    return {x + first, static_cast<std::size_t>(count)};
  }

  float sample_size() const { return buffer_.sample_size_; }
  void set_sample_size(float n) { buffer_.sample_size_ = n; }

 private:
  void writes() {
    if (writes_) return;
    writes_ = true;
    ++buffer_.values_version_;
  }
  SampleBuffer& buffer_;
  bool writes_ = false;
};

// The sample as the statistics see it. N may be non-whole: sums run over
// floor(N) values, divisors use N as it is, and positions are rounded to
// the nearest integer (halves to even); the sample occupies X(1..round(N)),
// and nothing when N is below 1. The view only reads; whoever writes the
// buffer or N opens a SampleChange.
struct SampleView {
  const float* x = nullptr;  // x[p] is X(p)
  long double n = 0;         // N, for divisors
  std::int64_t count = 0;    // values a sum runs over
  std::int64_t last = 0;     // last position of the sample

  // X(position) with the position rounded; NaN outside the sample. The
  // median and hinges read through it.
  float at(long double position) const;
  // An order statistic: NaN also where the rounded position passes N as
  // the number it is (with N = 3.5, position 4 holds no value of this
  // sample although the sort covers it).
  float order_statistic(long double position) const;
};

// Makes X(1..round(N)) addressable and returns the view. A sample size
// that cannot be held raises std::bad_alloc.
inline SampleView view_sample(SampleBuffer& sample) {
  const auto size_bits = std::bit_cast<std::uint32_t>(sample.sample_size_);
  if (!sample.viewed_ || sample.viewed_size_bits_ != size_bits) sample.make_view_positions();
  SampleView view;
  view.n = sample.sample_size_;
  view.last = sample.viewed_last_;
  view.count = sample.viewed_count_;
  view.x = sample.values_.get();
  return view;
}

}  // namespace wb
