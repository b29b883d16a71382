// Location and scale statistics, codes 1 to 18.
//
// References (median and hinges: sort.cpp). The trimmed means cut
// g = floor(f N) values from each end, f = 0.1 and, for the midmean, 0.25;
// the trimean is (lower hinge + 2 median + upper hinge) / 4 (Tukey,
// Exploratory Data Analysis, 1977). The MAD is the median of |X - median|,
// without the factor 1.4826 that makes it a Gaussian sigma (F. R. Hampel,
// J. Amer. Statist. Assoc. 69 (1974) 383). The biweight is one step of
// Tukey's biweight from the median with scale 6 MAD: u = (X - M) / (6 MAD),
// weight (1 - u^2)^2 for |u| <= 1 and 0 beyond, the result sum(X w) /
// sum(w) (F. Mosteller and J. W. Tukey, Data Analysis and Regression,
// Addison-Wesley 1977).
//
// Formulas are evaluated in extended precision and rounded to single when
// stored in their StatScratch field; running sums are rounded at every
// addition. Sums run over the buffer in position order, so they see the
// sample in acquisition order, or sorted once a statistic of the same
// sampling has sorted it.

#include "statistics/location_scale.h"

#include <cmath>

#include "records/rounding.h"
#include "statistics/kept_sums.h"
#include "statistics/sort.h"

namespace wb {

namespace {

using ld = long double;

// The trimean's weights, single-precision constants.
constexpr float kQuarter = 0.25f;
constexpr float kHalf = 0.5f;

// The mean of the values between the g smallest and the g largest, g being
// the given fraction of N rounded down.
void trimmed_mean(const StatisticRequest& request, float fraction, unsigned chain, int which,
                  float& field) {
  SamplingRecords& records = request.records;
  sort_sample(records);
  const TrimmedRange range = trimmed_range(request.view(), fraction);
  records.scratch.sum = kept_sums(request, chain).trimmed_sum[which];
  field = static_cast<float>(records.scratch.sum / range.kept);
  request.store(field);
}

void order_statistic(const StatisticRequest& request, bool from_top, int offset) {
  sort_sample(request.records);
  const SampleView view = request.view();
  const ld position = from_top ? view.n - offset : static_cast<ld>(1 + offset);
  request.store(view.order_statistic(position));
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

// The mean and standard deviation are asked for again and again within a
// sampling (codes 9, 11, 12, 19, 21, 25, 27 all start from them, and the
// F-ratio at N2 and at N1 + N2); their sums are kept.
void compute_mean(const StatisticRequest& request) {
  SamplingRecords& records = request.records;
  leave_summed(request, kept_sums(request, kMeanSum).mean, records.scratch.mean,
               records.workspace.mean);
}

void compute_median(const StatisticRequest& request) {
  sort_sample(request.records);
  request.store(request.records.scratch.median);
}

void compute_trimmed_mean(const StatisticRequest& request) {
  trimmed_mean(request, kTrimmedFraction, kTrimmedSum, 0, request.records.scratch.trimmed_mean);
}

void compute_midmean(const StatisticRequest& request) {
  trimmed_mean(request, kMidmeanFraction, kMidmeanSum, 1, request.records.scratch.midmean);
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

  const BiweightWindow window{s.biweight_center, kBiweightWindowMads * static_cast<ld>(s.mad)};
  const StatWorkspace::KeptSums& sums = kept_sums(request, kBiweightSums, &window);
  s.sum = sums.biweight_sum;
  s.biweight_weight_sum = sums.biweight_weight_sum;
  s.biweight = static_cast<float>(static_cast<ld>(s.sum) / s.biweight_weight_sum);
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

// Its first step is the mean's (code 1).
void compute_mean_abs_dev(const StatisticRequest& request) {
  SamplingRecords& records = request.records;
  StatScratch& s = records.scratch;
  const StatWorkspace::KeptSums& sums = kept_sums(request, kMeanSum | kAbsDevSum);
  leave_summed(request, sums.mean, s.mean, records.workspace.mean);
  s.sum = sums.mean_abs_dev_sum;
  s.mean_abs_dev = static_cast<float>(s.sum / request.view().n);
  request.store(s.mean_abs_dev);
}

namespace {

// The MAD of a sample in its unique ascending order, whose deviations a
// sort would leave in their unique order too: their median and hinges are
// taken by rank (SortedDeviations), and the buffer is not touched.
void mad_by_rank(const StatisticRequest& request, const SampleView& view) {
  SamplingRecords& records = request.records;
  StatScratch& s = records.scratch;
  const long double center = s.median;
  leave_kept_median(
      records.workspace.deviations_median, records.sample.version(),
      [&] { return SortedDeviations(view, center); }, s);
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

// Its first step is the mean's (code 1).
void compute_std_dev(const StatisticRequest& request) {
  SamplingRecords& records = request.records;
  const StatWorkspace::KeptSums& sums = kept_sums(request, kMeanSum | kSquaresSum);
  leave_summed(request, sums.mean, records.scratch.mean, records.workspace.mean);
  leave_summed(request, sums.std_dev, records.scratch.std_dev, records.workspace.std_dev);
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
