// Inference statistics, codes 19 to 27.
//
// Codes 19 to 26 store their formula evaluated in extended precision and
// rounded once, to the result table's precision; code 27 stores its
// single-precision field. Formulas are evaluated left to right as written.
//
// The right ends of the intervals (22, 24, 26) run no steps of their own:
// they take mean, std_dev, median and hinge_width from StatScratch when the
// value was computed from the sample as it now stands (typically by the
// left end earlier in the sampling), and otherwise compute the value afresh
// the way the left end's steps would, on a copy where an order is needed,
// so that they reorder nothing and write nothing but their own result.

#include "statistics/inference_statistics.h"

#include <cmath>
#include <cstring>

#include "statistics/kept_sums.h"
#include "statistics/location_scale.h"
#include "statistics/sort.h"

namespace wb {

namespace {

using ld = long double;

// Turns the hinge width into a scale for the robust statistics.
constexpr float kHingeWidthPerScale = 1.075f;

// mean and std_dev for a right end: each from StatScratch when it describes
// the sample as it stands, otherwise fresh. A fresh std_dev is taken about
// a fresh mean of the buffer in its current order, as code 11 computes it.
float current_mean(const SamplingRecords& records, const SampleView& view) {
  if (describes_current_sample(records, records.workspace.mean)) return records.scratch.mean;
  return mean_of(view).value;
}

float current_std_dev(const SamplingRecords& records, const SampleView& view) {
  if (describes_current_sample(records, records.workspace.std_dev)) return records.scratch.std_dev;
  return std_dev_of(view, mean_of(view).value).value;
}

// (N - 1) sd^2 / q, the end points of the interval for sigma^2.
ld scaled_variance(const SampleView& view, float std_dev, float quantile) {
  const ld sd = std_dev;
  return (view.n - 1) * (sd * sd) / quantile;
}

}  // namespace

void compute_t_statistic(const StatisticRequest& request) {
  compute_mean(request);
  compute_std_dev(request);
  const StatScratch& s = request.records.scratch;
  request.store(std::sqrt(request.view().n) * s.mean / s.std_dev);
}

// The robust t statistic; the sort of the hinge width also sets the median.
void compute_robust_t_statistic(const StatisticRequest& request) {
  compute_hinge_width(request);
  const StatScratch& s = request.records.scratch;
  request.store(std::sqrt(request.view().n) * s.median * kHingeWidthPerScale / s.hinge_width);
}

void compute_mean_interval_left(const StatisticRequest& request) {
  compute_mean(request);
  compute_std_dev(request);
  const StatScratch& s = request.records.scratch;
  request.store(s.mean -
                (request.inputs.t_mean_quantile / std::sqrt(request.view().n)) * s.std_dev);
}

void compute_mean_interval_right(const StatisticRequest& request) {
  const SampleView view = request.view();
  const float mean = current_mean(request.records, view);
  const float std_dev = current_std_dev(request.records, view);
  request.store(mean + (request.inputs.t_mean_quantile / std::sqrt(view.n)) * std_dev);
}

void compute_robust_interval_left(const StatisticRequest& request) {
  compute_median(request);
  compute_hinge_width(request);
  const StatScratch& s = request.records.scratch;
  request.store(s.median - (request.inputs.t_robust_quantile /
                            (std::sqrt(request.view().n) * kHingeWidthPerScale)) *
                               s.hinge_width);
}

void compute_robust_interval_right(const StatisticRequest& request) {
  SamplingRecords& records = request.records;
  StatWorkspace& work = records.workspace;
  const SampleView view = request.view();
  const bool median_current = describes_current_sample(records, work.median);
  const bool width_current = describes_current_sample(records, work.hinge_width);
  float median = records.scratch.median;
  float hinge_width = records.scratch.hinge_width;
  if (!median_current || !width_current) {
    // As the left end's steps would, on a copy so that the buffer keeps its
    // order: the median's sort, then the hinge width's sort, which sets the
    // median again. With NaN in the sample the second sort can still move
    // values, so both values are read after it.
    const auto positions = static_cast<std::size_t>(view.last) + 1;
    grow_storage(work.copy, positions);
    float* copy = work.copy.data();
    if (view.last >= 1)
      std::memcpy(copy + 1, view.x + 1, static_cast<std::size_t>(view.last) * sizeof(float));
    SampleView sorted = view;
    sorted.x = copy;
    sort_positions(copy, sorted.last, work);
    sort_positions(copy, sorted.last, work);
    if (!median_current) median = median_of_sorted(sorted);
    if (!width_current) {
      float lower = 0;
      float upper = 0;
      hinges_of_sorted(sorted, lower, upper);
      hinge_width = static_cast<float>(static_cast<ld>(upper) - lower);
    }
  }
  request.store(median +
                (request.inputs.t_robust_quantile / (std::sqrt(view.n) * kHingeWidthPerScale)) *
                    hinge_width);
}

void compute_variance_interval_left(const StatisticRequest& request) {
  compute_std_dev(request);
  request.store(scaled_variance(request.view(), request.records.scratch.std_dev,
                                request.inputs.chi2_high_quantile));
}

void compute_variance_interval_right(const StatisticRequest& request) {
  const SampleView view = request.view();
  request.store(scaled_variance(view, current_std_dev(request.records, view),
                                request.inputs.chi2_low_quantile));
}

SampleSizes f_ratio_sample_sizes(const InferenceInputs& inputs) {
  const float n1 = inputs.numerator_size;
  const float n2 = inputs.denominator_size;
  return {n2, static_cast<float>(static_cast<ld>(n2) + n1)};
}

// The F-ratio of the groups X(N2+1..N2+N1) over X(1..N2), taken by
// position in the buffer's current order, from the decomposition of the
// total sum of squares. It leaves N at N1 + N2.
void compute_f_ratio(const StatisticRequest& request) {
  StatScratch& s = request.records.scratch;
  const float n1 = request.inputs.numerator_size;
  const float n2 = request.inputs.denominator_size;
  const SampleSizes sizes = f_ratio_sample_sizes(request.inputs);

  // Its first group's sums can be worked out with the others of the
  // sample as it stands.
  expect_sums(request, kFirstGroupMean | kFirstGroupSquares);
  request.change().set_sample_size(sizes[0]);
  compute_mean(request);
  s.first_group_mean = s.mean;
  compute_variance(request);
  s.first_group_variance = static_cast<float>(static_cast<ld>(s.std_dev) * s.std_dev);

  request.change().set_sample_size(sizes[1]);
  compute_mean(request);
  compute_variance(request);

  const ld n = request.view().n;
  const ld sd = s.std_dev;
  const ld variance = s.first_group_variance;
  const ld shift = static_cast<ld>(s.mean) - s.first_group_mean;
  s.f_ratio = static_cast<float>((n - 1) * (sd * sd) / variance - (n2 - static_cast<ld>(1)) -
                                 n * n2 * (shift * shift) / (variance * n1));
  s.f_ratio = static_cast<float>(s.f_ratio / (static_cast<ld>(n1) - 1));
  request.store(s.f_ratio);
}

}  // namespace wb
