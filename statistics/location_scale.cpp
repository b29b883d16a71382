// Location and scale statistics, codes 1 to 18.
//
// Formulas are evaluated in extended precision and rounded to single when
// stored in their StatScratch field; running sums are rounded at every
// addition. Sums run over the buffer in position order, so they see the
// sample in acquisition order, or sorted once a statistic of the same
// sampling has sorted it.

#include "statistics/location_scale.h"

#include <bit>
#include <cmath>

#include "records/rounding.h"
#include "statistics/sort.h"

namespace wb {

namespace {

using ld = long double;

// Trimming fractions and weights, single-precision constants.
constexpr float kTenPercent = 0.1f;
constexpr float kQuarter = 0.25f;
constexpr float kHalf = 0.5f;
constexpr float kBiweightWindowMads = 6.0f;

// Adding a single value to a single sum and rounding to single gives the
// same result whether the addition is formed in extended or in single
// precision (64 >= 2*24 + 2 bits), so these sums use single additions.
float sum_positions(const float* x, std::int64_t first, std::int64_t turns) {
  float sum = 0;
  for (std::int64_t p = first; p < first + turns; ++p) sum += x[p];
  return sum;
}

// The mean of the values between the g smallest and the g largest, g being
// the given fraction of N rounded down.
void trimmed_mean(const StatisticRequest& request, float fraction, float& field) {
  SamplingRecords& records = request.records;
  sort_sample(records);
  const SampleView view = request.view();
  const ld g = std::floor(static_cast<ld>(fraction) * view.n);
  const ld kept = view.n - 2 * g;
  // Positions g+1 .. floor(N)-g; none when N is below 1.
  const std::int64_t turns = view.n >= 1 ? loop_turns(static_cast<double>(kept)) : 0;
  const std::int64_t first = turns > 0 ? static_cast<std::int64_t>(g) + 1 : 1;
  records.scratch.sum = sum_positions(view.x, first, turns);
  field = static_cast<float>(records.scratch.sum / kept);
  request.store(field);
}

void order_statistic(const StatisticRequest& request, bool from_top, int offset) {
  sort_sample(request.records);
  const SampleView view = request.view();
  const ld position = from_top ? view.n - offset : static_cast<ld>(1 + offset);
  request.store(view.order_statistic(position));
}

}  // namespace

SummedValue mean_of(const SampleView& view) {
  const float sum = sum_positions(view.x, 1, view.count);
  return {sum, static_cast<float>(sum / view.n)};
}

namespace {

// sum = [sum + term(X(p))] for p = 1..count, the terms in extended
// precision about a center. Once the sum is no longer finite a finite term
// leaves it exactly as it is (Inf stays Inf, a NaN the same NaN), and with
// a center that is not NaN only a value that is not finite can give a term
// that is not: so from there on only those values are worked out. This is
// the same sum, without the x87's slow handling of infinities and NaN at
// every later value (a hundred times the time of a finite operation).
template <class Term>
float rounded_sum(const float* x, std::int64_t count, ld center, Term term) {
  float sum = 0;
  std::int64_t p = 1;
  for (; p <= count; ++p) {
    sum = static_cast<float>(sum + term(x[p]));
    if (!std::isfinite(sum)) [[unlikely]]
      break;
  }
  const bool every_value = std::isnan(center);
  for (++p; p <= count; ++p)
    if (every_value || !std::isfinite(x[p])) sum = static_cast<float>(sum + term(x[p]));
  return sum;
}

}  // namespace

SummedValue std_dev_of(const SampleView& view, float mean) {
  const ld center = mean;
  const float sum = rounded_sum(view.x, view.count, center, [center](float x) {
    const ld deviation = static_cast<ld>(x) - center;
    return deviation * deviation;
  });
  return {sum, static_cast<float>(std::sqrt(sum / (view.n - 1)))};
}

namespace {

// The mean and standard deviation are asked for again and again within a
// sampling (codes 9, 11, 12, 19, 21, 25, 27 all start from them, and the
// F-ratio at N2 and at N1 + N2); while the buffer's values and N are
// unchanged the sums would repeat exactly, so they are kept and reused.
StatWorkspace::Moments& moments_for_current_buffer(SamplingRecords& records) {
  StatWorkspace& work = records.workspace;
  const std::uint64_t values = records.sample.values_version();
  const auto n = std::bit_cast<std::uint32_t>(records.sample.sample_size());
  StatWorkspace::Moments* oldest = &work.moments[0];
  for (StatWorkspace::Moments& m : work.moments) {
    if (m.values_version == values && m.sample_size_bits == n) {
      m.last_used = ++work.moments_uses;
      return m;
    }
    if (m.last_used < oldest->last_used) oldest = &m;
  }
  StatWorkspace::Moments& m = *oldest;
  m = {};
  m.values_version = values;
  m.sample_size_bits = n;
  m.last_used = ++work.moments_uses;
  m.mean = mean_of(view_sample(records.sample));
  return m;
}

// Leaves a summed value in StatScratch, its sum and its own field, stamped
// as describing the sample as it stands, and stores it.
void leave_summed(const StatisticRequest& request, const SummedValue& summed, float& field,
                  ScratchStamp& stamp) {
  request.records.scratch.sum = summed.sum;
  field = summed.value;
  stamp_current(request.records, stamp);
  request.store(summed.value);
}

}  // namespace

void compute_mean(const StatisticRequest& request) {
  SamplingRecords& records = request.records;
  leave_summed(request, moments_for_current_buffer(records).mean, records.scratch.mean,
               records.workspace.mean);
}

void compute_median(const StatisticRequest& request) {
  sort_sample(request.records);
  request.store(request.records.scratch.median);
}

void compute_trimmed_mean(const StatisticRequest& request) {
  trimmed_mean(request, kTenPercent, request.records.scratch.trimmed_mean);
}

void compute_midmean(const StatisticRequest& request) {
  trimmed_mean(request, kQuarter, request.records.scratch.midmean);
}

void compute_trimean(const StatisticRequest& request) {
  sort_sample(request.records);
  StatScratch& s = request.records.scratch;
  s.trimean = static_cast<float>(kHalf * static_cast<ld>(s.median) +
                                 kQuarter * (static_cast<ld>(s.lower_hinge) + s.upper_hinge));
  request.store(s.trimean);
}

// A one-step biweight from the median with scale 6 MAD; values outside the
// window (its edge included in it) add nothing.
void compute_biweight(const StatisticRequest& request) {
  StatScratch& s = request.records.scratch;
  s.sum = 0;
  s.biweight_weight_sum = 0;
  compute_median(request);
  s.biweight_center = s.median;
  compute_mad(request);

  const SampleView view = request.view();
  const ld center = s.biweight_center;
  const ld window = kBiweightWindowMads * static_cast<ld>(s.mad);
  float sum = 0;
  float weight_sum = 0;
  for (std::int64_t p = 1; p <= view.count; ++p) {
    const ld deviation = view.x[p] - center;
    if (!(std::fabs(deviation) <= window)) continue;
    // A value at the center has u = 0, also when the window is 0.
    const ld u = deviation == 0 ? 0 : deviation / window;
    const ld w = (1 - u * u) * (1 - u * u);
    sum = static_cast<float>(sum + view.x[p] * w);
    weight_sum = static_cast<float>(weight_sum + w);
  }
  s.sum = sum;
  s.biweight_weight_sum = weight_sum;
  s.biweight = static_cast<float>(static_cast<ld>(sum) / weight_sum);
  request.store(s.biweight);
}

// The range keeps the edition's precision: double in one, single in the
// other.
void compute_range(const StatisticRequest& request) {
  sort_sample(request.records);
  const SampleView view = request.view();
  request.records.scratch.range = round_to_kind(
      static_cast<ld>(view.order_statistic(view.n)) - view.order_statistic(1), request.precision);
  request.store(request.records.scratch.range);
}

void compute_hinge_width(const StatisticRequest& request) {
  SamplingRecords& records = request.records;
  sort_sample(records);
  StatScratch& s = records.scratch;
  s.hinge_width = static_cast<float>(static_cast<ld>(s.upper_hinge) - s.lower_hinge);
  stamp_current(records, records.workspace.hinge_width);
  request.store(s.hinge_width);
}

void compute_mean_abs_dev(const StatisticRequest& request) {
  StatScratch& s = request.records.scratch;
  compute_mean(request);
  const SampleView view = request.view();
  const ld mean = s.mean;
  const float sum =
      rounded_sum(view.x, view.count, mean, [mean](float x) { return std::fabs(x - mean); });
  s.sum = sum;
  s.mean_abs_dev = static_cast<float>(sum / view.n);
  request.store(s.mean_abs_dev);
}

namespace {

// The MAD of a sample in its unique ascending order, whose deviations a
// sort would leave in their unique order too: their median and hinges are
// taken by rank (SortedDeviations), and the buffer is not touched.
void mad_by_rank(const StatisticRequest& request, const SampleView& view) {
  SamplingRecords& records = request.records;
  StatScratch& s = records.scratch;
  const SortedDeviations deviations(view, s.median);
  s.median = median_of_sorted(deviations);
  hinges_of_sorted(deviations, s.lower_hinge, s.upper_hinge);
  records.workspace.median = {};  // the median now describes the deviations
  s.mad = s.median;
  request.store(s.mad);
}

}  // namespace

// The median of the absolute deviations from the median. The sorted sample
// is kept in the workspace's copy while the deviations are sorted in the
// buffer, and put back afterwards; median and hinges are then those of
// the deviations until the next sort. The deviations and the putting back
// are loops over the sample's floor(N) values; the sort of the deviations
// covers round(N) positions as every sort does, so when round(N) > N that
// last position keeps what the deviations' sort left there.
void compute_mad(const StatisticRequest& request) {
  SamplingRecords& records = request.records;
  StatWorkspace& work = records.workspace;
  compute_median(request);
  const SampleView view = request.view();
  const bool sample_was_ordered = work.ordered_version == records.sample.version();
  if (work.deviations_by_rank && sample_was_ordered && view.count == view.last && view.count >= 1 &&
      std::isfinite(records.scratch.median)) {
    mad_by_rank(request, view);
    return;
  }
  {
    SampleChange change = request.change();
    float* x = change.positions_through(view.last);
    grow_storage(work.copy, static_cast<std::size_t>(view.count) + 1);
    float* kept = work.copy.data();
    const ld median = records.scratch.median;
    for (std::int64_t p = 1; p <= view.count; ++p) kept[p] = x[p];
    for (std::int64_t p = 1; p <= view.count; ++p)
      x[p] = static_cast<float>(std::fabs(x[p] - median));
    sort_sample(records);
    work.median = {};  // the median now describes the deviations
    records.scratch.mad = records.scratch.median;
    request.store(records.scratch.mad);
    for (std::int64_t p = 1; p <= view.count; ++p) x[p] = kept[p];
  }
  // The buffer holds the sorted sample again, exactly as before, unless a
  // position beyond the sample's values kept a deviation.
  if (sample_was_ordered && view.count == view.last) note_buffer_ordered(records);
}

void compute_std_dev(const StatisticRequest& request) {
  SamplingRecords& records = request.records;
  compute_mean(request);
  StatWorkspace::Moments& moments = moments_for_current_buffer(records);
  if (!moments.has_std_dev) {
    moments.std_dev = std_dev_of(request.view(), records.scratch.mean);
    moments.has_std_dev = true;
  }
  leave_summed(request, moments.std_dev, records.scratch.std_dev, records.workspace.std_dev);
}

// The square goes to the result table without passing through a
// single-precision field.
void compute_variance(const StatisticRequest& request) {
  compute_std_dev(request);
  const ld sd = request.records.scratch.std_dev;
  request.store(sd * sd);
}

void compute_smallest(const StatisticRequest& request) { order_statistic(request, false, 0); }
void compute_second_smallest(const StatisticRequest& request) {
  order_statistic(request, false, 1);
}
void compute_third_smallest(const StatisticRequest& request) { order_statistic(request, false, 2); }
void compute_largest(const StatisticRequest& request) { order_statistic(request, true, 0); }
void compute_second_largest(const StatisticRequest& request) { order_statistic(request, true, 1); }
void compute_third_largest(const StatisticRequest& request) { order_statistic(request, true, 2); }

}  // namespace wb
