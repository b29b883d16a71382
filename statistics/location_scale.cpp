// Location and scale statistics, codes 1 to 18.
//
// Formulas are evaluated in extended precision and rounded to single when
// stored in their StatScratch field; running sums are rounded at every
// addition. Sums run over the buffer in position order, so they see the
// sample in acquisition order, or sorted once a statistic of the same
// sampling has sorted it.

#include "statistics/location_scale.h"

#include <algorithm>
#include <cmath>

#include "run/counting.h"
#include "statistics/handlers.h"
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
void trimmed_mean(const Dispatch& dispatch, float fraction, float& field) {
  State& state = dispatch.state;
  sort_sample(state);
  const SampleView view = view_sample(state);
  const ld g = std::floor(static_cast<ld>(fraction) * view.n);
  const ld kept = view.n - 2 * g;
  // Positions g+1 .. floor(N)-g; none when N is below 1.
  const std::int64_t turns = view.n >= 1 ? loop_turns(static_cast<double>(kept)) : 0;
  const std::int64_t first = turns > 0 ? static_cast<std::int64_t>(g) + 1 : 1;
  state.scratch.sum = sum_positions(view.x, first, turns);
  field = static_cast<float>(state.scratch.sum / kept);
  dispatch.store(field);
}

void order_statistic(const Dispatch& dispatch, bool from_top, int offset) {
  State& state = dispatch.state;
  sort_sample(state);
  const SampleView view = view_sample(state);
  const ld position = from_top ? view.n - offset : static_cast<ld>(1 + offset);
  dispatch.store(view.order_statistic(position));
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
// sampling (codes 9, 11, 12, 19, 21, 25, 27 all start from them); while the
// buffer and N are unchanged the sums would repeat exactly, so they are
// kept and reused.
StatWorkspace::Moments& moments_for_current_buffer(State& state) {
  StatWorkspace::Moments& m = state.stat_workspace.moments;
  if (m.buffer_version != state.sample.version()) {
    const SummedValue mean = mean_of(view_sample(state));
    m = {};
    m.buffer_version = state.sample.version();
    m.mean_sum = mean.sum;
    m.mean = mean.value;
  }
  return m;
}

}  // namespace

void compute_mean(const Dispatch& dispatch) {
  State& state = dispatch.state;
  const StatWorkspace::Moments& moments = moments_for_current_buffer(state);
  const SummedValue mean{moments.mean_sum, moments.mean};
  state.scratch.sum = mean.sum;
  state.scratch.mean = mean.value;
  stamp_current(state, state.stat_workspace.mean);
  dispatch.store(mean.value);
}

void compute_median(const Dispatch& dispatch) {
  sort_sample(dispatch.state);
  dispatch.store(dispatch.state.scratch.median);
}

void compute_trimmed_mean(const Dispatch& dispatch) {
  trimmed_mean(dispatch, kTenPercent, dispatch.state.scratch.trimmed_mean);
}

void compute_midmean(const Dispatch& dispatch) {
  trimmed_mean(dispatch, kQuarter, dispatch.state.scratch.midmean);
}

void compute_trimean(const Dispatch& dispatch) {
  State& state = dispatch.state;
  sort_sample(state);
  StatScratch& s = state.scratch;
  s.trimean = static_cast<float>(kHalf * static_cast<ld>(s.median) +
                                 kQuarter * (static_cast<ld>(s.lower_hinge) + s.upper_hinge));
  dispatch.store(s.trimean);
}

// A one-step biweight from the median with scale 6 MAD; values outside the
// window (its edge included in it) add nothing.
void compute_biweight(const Dispatch& dispatch) {
  State& state = dispatch.state;
  StatScratch& s = state.scratch;
  s.sum = 0;
  s.biweight_weight_sum = 0;
  compute_median(dispatch);
  s.biweight_center = s.median;
  compute_mad(dispatch);

  const SampleView view = view_sample(state);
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
  dispatch.store(s.biweight);
}

// The range keeps the edition's precision: double in one, single in the
// other.
void compute_range(const Dispatch& dispatch) {
  State& state = dispatch.state;
  sort_sample(state);
  const SampleView view = view_sample(state);
  state.scratch.range =
      state.to_edition_precision(static_cast<ld>(view.order_statistic(view.n)) -
                                 view.order_statistic(1));
  dispatch.store(state.scratch.range);
}

void compute_hinge_width(const Dispatch& dispatch) {
  State& state = dispatch.state;
  sort_sample(state);
  StatScratch& s = state.scratch;
  s.hinge_width = static_cast<float>(static_cast<ld>(s.upper_hinge) - s.lower_hinge);
  stamp_current(state, state.stat_workspace.hinge_width);
  dispatch.store(s.hinge_width);
}

void compute_mean_abs_dev(const Dispatch& dispatch) {
  State& state = dispatch.state;
  compute_mean(dispatch);
  const SampleView view = view_sample(state);
  const ld mean = state.scratch.mean;
  const float sum =
      rounded_sum(view.x, view.count, mean, [mean](float x) { return std::fabs(x - mean); });
  state.scratch.sum = sum;
  state.scratch.mean_abs_dev = static_cast<float>(sum / view.n);
  dispatch.store(state.scratch.mean_abs_dev);
}

namespace {

// The MAD of a sample in its unique ascending order that a sort would give
// its deviations too (see merge_absolute_deviations): the sorted deviations
// are merged beside the buffer, which is not touched.
void mad_by_merging(const Dispatch& dispatch, const SampleView& view) {
  State& state = dispatch.state;
  StatWorkspace& work = state.stat_workspace;
  grow_storage(work.aux, static_cast<std::size_t>(view.last) + 1);
  merge_absolute_deviations(view.x, view.count, state.scratch.median, work.aux.data());
  // Row 0 of the matrix holds the sorted sample, as after the sort.
  float* kept = state.matrix.scratch_row(static_cast<std::size_t>(view.last) + 1);
  std::copy(view.x + 1, view.x + view.last + 1, kept + 1);
  SampleView deviations = view;
  deviations.x = work.aux.data();
  StatScratch& s = state.scratch;
  s.median = median_of_sorted(deviations);
  hinges_of_sorted(deviations, s.lower_hinge, s.upper_hinge);
  work.median = {};  // the median now describes the deviations
  s.mad = s.median;
  dispatch.store(s.mad);
}

}  // namespace

// The median of the absolute deviations from the median. The sorted sample
// is kept in row 0 of the result matrix while the deviations are sorted in
// the buffer, and put back afterwards; median and hinges are then those of
// the deviations until the next sort. The deviations, a loop over the
// sample, replace floor(N) values; the sort of them covers round(N)
// positions as every sort does. The copy covers every position the sort
// covers, so the buffer always comes back as the sorted sample.
void compute_mad(const Dispatch& dispatch) {
  State& state = dispatch.state;
  compute_median(dispatch);
  const SampleView view = view_sample(state);
  const bool sample_was_ordered =
      state.stat_workspace.ordered_version == state.sample.version();
  if (state.stat_workspace.merge_deviations && sample_was_ordered && view.count == view.last &&
      view.count >= 1 && std::isfinite(state.scratch.median)) {
    mad_by_merging(dispatch, view);
    return;
  }
  {
    SampleChange change = state.change_sample();
    float* x = change.positions_through(view.last);
    float* kept = state.matrix.scratch_row(static_cast<std::size_t>(view.last) + 1);
    const ld median = state.scratch.median;
    for (std::int64_t p = 1; p <= view.last; ++p) kept[p] = x[p];
    for (std::int64_t p = 1; p <= view.count; ++p)
      x[p] = static_cast<float>(std::fabs(x[p] - median));
    sort_sample(state);
    state.stat_workspace.median = {};  // the median now describes the deviations
    state.scratch.mad = state.scratch.median;
    dispatch.store(state.scratch.mad);
    for (std::int64_t p = 1; p <= view.last; ++p) x[p] = kept[p];
  }
  // The buffer holds the sorted sample again, exactly as before.
  if (sample_was_ordered) note_buffer_ordered(state);
}

void compute_std_dev(const Dispatch& dispatch) {
  State& state = dispatch.state;
  compute_mean(dispatch);
  StatWorkspace::Moments& moments = moments_for_current_buffer(state);
  if (!moments.has_std_dev) {
    const SummedValue fresh = std_dev_of(view_sample(state), state.scratch.mean);
    moments.std_dev_sum = fresh.sum;
    moments.std_dev = fresh.value;
    moments.has_std_dev = true;
  }
  const SummedValue sd{moments.std_dev_sum, moments.std_dev};
  state.scratch.sum = sd.sum;
  state.scratch.std_dev = sd.value;
  stamp_current(state, state.stat_workspace.std_dev);
  dispatch.store(sd.value);
}

// The square goes to the result table without passing through a
// single-precision field.
void compute_variance(const Dispatch& dispatch) {
  compute_std_dev(dispatch);
  const ld sd = dispatch.state.scratch.std_dev;
  dispatch.store(sd * sd);
}

void compute_smallest(const Dispatch& dispatch) { order_statistic(dispatch, false, 0); }
void compute_second_smallest(const Dispatch& dispatch) { order_statistic(dispatch, false, 1); }
void compute_third_smallest(const Dispatch& dispatch) { order_statistic(dispatch, false, 2); }
void compute_largest(const Dispatch& dispatch) { order_statistic(dispatch, true, 0); }
void compute_second_largest(const Dispatch& dispatch) { order_statistic(dispatch, true, 1); }
void compute_third_largest(const Dispatch& dispatch) { order_statistic(dispatch, true, 2); }

}  // namespace wb
