// The shared running sums over the sample, kept and worked out together.
//
// Every sum is [sum + term] in position order, the term in extended
// precision and the sum rounded to single at each addition; a sum of plain
// values adds in single precision, which rounds the same (64 >= 2*24 + 2
// bits). Chains worked out in one loop share the loop and nothing else.

#include "statistics/kept_sums.h"

#include <bit>
#include <cmath>

namespace wb {

namespace {

using ld = long double;
using KeptSums = StatWorkspace::KeptSums;

constexpr unsigned kPlainSums = kMeanSum | kTrimmedSum | kMidmeanSum;
constexpr unsigned kCenteredSums = kSquaresSum | kAbsDevSum | kBiweightSums;

ld squared_deviation(float x, ld center) {
  const ld deviation = static_cast<ld>(x) - center;
  return deviation * deviation;
}
ld absolute_deviation(float x, ld center) { return std::fabs(x - center); }

// A value within the window (its edge included) adds x w and w; a value at
// the center has u = 0, also when the window is 0.
void add_biweight_term(float x, const BiweightWindow& b, float& sum, float& weight_sum) {
  const ld deviation = x - b.center;
  if (!(std::fabs(deviation) <= b.window)) return;
  const ld u = deviation == 0 ? 0 : deviation / b.window;
  const ld w = (1 - u * u) * (1 - u * u);
  sum = static_cast<float>(sum + x * w);
  weight_sum = static_cast<float>(weight_sum + w);
}

// Goes on with sum = [sum + term(X(p))] for p = from..count. Once the sum
// is no longer finite a finite term leaves it exactly as it is (Inf stays
// Inf, a NaN the same NaN), and with a center that is not NaN only a value
// that is not finite can give a term that is not: so from there on only
// those values are worked out. The same sum, without the x87's slow
// handling of infinities and NaN at every later value (a hundred times the
// time of a finite operation).
template <class Term>
float finish_rounded_sum(const float* x, std::int64_t from, std::int64_t count, ld center,
                         float sum, Term term) {
  std::int64_t p = from;
  for (; p <= count && std::isfinite(sum); ++p) sum = static_cast<float>(sum + term(x[p], center));
  const bool every_value = std::isnan(center);
  for (; p <= count; ++p)
    if (every_value || !std::isfinite(x[p])) sum = static_cast<float>(sum + term(x[p], center));
  return sum;
}

std::uint32_t size_bits(float n) { return std::bit_cast<std::uint32_t>(n); }

// The kept sums under the buffer's values version and N, the least used of
// the two made over for them when neither is.
KeptSums& entry_for(StatWorkspace& work, std::uint64_t values_version, float n) {
  KeptSums* oldest = &work.sums[0];
  for (KeptSums& k : work.sums) {
    if (k.values_version == values_version && k.sample_size_bits == size_bits(n)) {
      k.last_used = ++work.sums_uses;
      work.last_sums = static_cast<std::size_t>(&k - work.sums.data());
      return k;
    }
    if (k.last_used < oldest->last_used) oldest = &k;
  }
  KeptSums& k = *oldest;
  k = {};
  k.values_version = values_version;
  k.sample_size_bits = size_bits(n);
  k.last_used = ++work.sums_uses;
  work.last_sums = static_cast<std::size_t>(&k - work.sums.data());
  return k;
}

// The kept sums of the F-ratio's first group beside `whole` (N2 another N,
// its values among the sample's), made when missing; null otherwise.
KeptSums* first_group_entry(const StatisticRequest& request, const SampleView& view,
                            const KeptSums& whole) {
  const float n2 = request.inputs.denominator_size;
  if (!(n2 >= 1) || size_bits(n2) == whole.sample_size_bits || loop_turns(n2) > view.count)
    return nullptr;
  return &entry_for(request.records.workspace, whole.values_version, n2);
}

// The sampling's state of the buffer for the plan: 1 when it stands as a
// sort leaves it.
int buffer_state(const SamplingRecords& records) {
  return records.workspace.ordered_version == records.sample.version() ? 1 : 0;
}

// What the previous sampling asked for in this state; the plan moves on
// at a new sample.
StatWorkspace::SumPlan& current_plan(SamplingRecords& records) {
  StatWorkspace::SumPlan& plan = records.workspace.sum_plan;
  if (plan.sample_serial != records.sample.serial()) {
    plan.expected = plan.asked;
    plan.asked = {};
    plan.sample_serial = records.sample.serial();
  }
  return plan;
}

// The plain sums of `chains` (and of the first group) in one loop. A sum
// over fewer positions than the loop adds +0 at the others, which leaves a
// single sum that starts at +0 as it is.
void add_plain_sums(const StatisticRequest& request, KeptSums& whole, unsigned chains) {
  const SampleView view = request.view();
  KeptSums* first = nullptr;
  if ((chains & kFirstGroupMean) != 0) {
    first = first_group_entry(request, view, whole);
    if (first != nullptr && (first->held & kMeanSum) != 0) first = nullptr;
  }
  const bool mean = (chains & kMeanSum) != 0;
  const TrimmedRange trims[2] = {trimmed_range(view, kTrimmedFraction),
                                 trimmed_range(view, kMidmeanFraction)};
  const bool trimmed[2] = {(chains & kTrimmedSum) != 0, (chains & kMidmeanSum) != 0};
  const std::int64_t first_count =
      first != nullptr ? loop_turns(request.inputs.denominator_size) : 0;
  const std::int64_t lo[2] = {trims[0].first, trims[1].first};
  const std::int64_t hi[2] = {trims[0].first + trims[0].turns - 1,
                              trims[1].first + trims[1].turns - 1};
  std::int64_t last = 0;
  if (mean) last = view.count;
  for (int t = 0; t < 2; ++t)
    if (trimmed[t] && hi[t] > last) last = hi[t];
  if (first_count > last) last = first_count;

  const float* x = view.x;
  float sum = 0, sums[2] = {0, 0}, first_sum = 0;
  for (std::int64_t p = 1; p <= last; ++p) {
    const float v = x[p];
    if (mean) sum += v;
    if (trimmed[0]) sums[0] += p >= lo[0] && p <= hi[0] ? v : 0.0f;
    if (trimmed[1]) sums[1] += p >= lo[1] && p <= hi[1] ? v : 0.0f;
    if (first != nullptr) first_sum += p <= first_count ? v : 0.0f;
  }
  if (mean) whole.mean = {sum, static_cast<float>(sum / view.n)};
  for (int t = 0; t < 2; ++t)
    if (trimmed[t]) whole.trimmed_sum[t] = sums[t];
  whole.held |= chains & kPlainSums;
  if (first != nullptr) {
    first->mean = {first_sum, static_cast<float>(first_sum /
                                                 static_cast<ld>(request.inputs.denominator_size))};
    first->held |= kMeanSum;
  }
}

// The biweight's window as the biweight would take it now, when its median
// and MAD are kept for the buffer as it stands (taken by rank, so asking
// them changes nothing).
bool kept_biweight_window(const SamplingRecords& records, BiweightWindow& b) {
  const StatWorkspace& work = records.workspace;
  const std::uint64_t version = records.sample.version();
  if (work.ordered_version != version || work.sorted_median.version != version ||
      work.deviations_median.version != version || !work.deviations_by_rank)
    return false;
  b = {work.sorted_median.median,
       kBiweightWindowMads * static_cast<ld>(work.deviations_median.median)};
  return true;
}

bool same_window(const KeptSums& k, const BiweightWindow& b) {
  return k.biweight_center == b.center && k.biweight_window == b.window;
}

// The sums about a center of `chains` (and the first group's squares) in
// one loop, as long as the sums with a shortcut for non-finite values stay
// finite; from there each chain goes on by itself.
void add_centered_sums(const StatisticRequest& request, KeptSums& whole, unsigned chains,
                       const BiweightWindow* biweight) {
  const SampleView view = request.view();
  if ((whole.held & kMeanSum) == 0) chains &= ~(kSquaresSum | kAbsDevSum);
  BiweightWindow window;
  if ((chains & kBiweightSums) != 0) {
    if (biweight != nullptr) {
      window = *biweight;
    } else if (!kept_biweight_window(request.records, window)) {
      chains &= ~kBiweightSums;
    }
  }
  KeptSums* first = nullptr;
  if ((chains & kFirstGroupSquares) != 0) {
    first = first_group_entry(request, view, whole);
    if (first != nullptr && ((first->held & kMeanSum) == 0 || (first->held & kSquaresSum) != 0))
      first = nullptr;
  }
  const bool squares = (chains & kSquaresSum) != 0;
  const bool absolute = (chains & kAbsDevSum) != 0;
  const bool weights = (chains & kBiweightSums) != 0;
  const ld mean = whole.mean.value;
  const ld first_mean = first != nullptr ? first->mean.value : 0;
  const std::int64_t first_count =
      first != nullptr ? loop_turns(request.inputs.denominator_size) : 0;

  const float* x = view.x;
  float square_sum = 0, absolute_sum = 0, weighted_sum = 0, weight_sum = 0, first_squares = 0;
  std::int64_t p = 1;
  if (squares || absolute || weights || first != nullptr) {
    for (; p <= view.count; ++p) {
      const float v = x[p];
      if (squares) square_sum = static_cast<float>(square_sum + squared_deviation(v, mean));
      if (absolute) absolute_sum = static_cast<float>(absolute_sum + absolute_deviation(v, mean));
      if (weights) add_biweight_term(v, window, weighted_sum, weight_sum);
      if (p <= first_count)
        first_squares = static_cast<float>(first_squares + squared_deviation(v, first_mean));
      if (!(std::isfinite(square_sum) && std::isfinite(absolute_sum) &&
            std::isfinite(first_squares))) [[unlikely]] {
        ++p;
        break;
      }
    }
  }
  if (squares) {
    square_sum = finish_rounded_sum(x, p, view.count, mean, square_sum, squared_deviation);
    whole.std_dev = {square_sum, static_cast<float>(std::sqrt(square_sum / (view.n - 1)))};
  }
  if (absolute) {
    whole.mean_abs_dev_sum =
        finish_rounded_sum(x, p, view.count, mean, absolute_sum, absolute_deviation);
  }
  if (weights) {
    for (std::int64_t q = p; q <= view.count; ++q)
      add_biweight_term(x[q], window, weighted_sum, weight_sum);
    whole.biweight_center = window.center;
    whole.biweight_window = window.window;
    whole.biweight_sum = weighted_sum;
    whole.biweight_weight_sum = weight_sum;
  }
  whole.held |= chains & kCenteredSums;
  if (first != nullptr) {
    first_squares =
        finish_rounded_sum(x, p, first_count, first_mean, first_squares, squared_deviation);
    const ld n2 = request.inputs.denominator_size;
    first->std_dev = {first_squares, static_cast<float>(std::sqrt(first_squares / (n2 - 1)))};
    first->held |= kSquaresSum;
  }
}

}  // namespace

// g and N - 2 g in double precision: the product of two single values is
// exact in double as in extended, and so is what follows from it, and the
// x87's conversion to an integer is slow.
TrimmedRange trimmed_range(const SampleView& view, float fraction) {
  TrimmedRange range;
  const auto n = static_cast<double>(view.n);
  const double g = std::floor(static_cast<double>(fraction) * n);
  range.kept = n - 2 * g;
  // Positions g+1 .. floor(N)-g; none when N is below 1.
  range.turns = n >= 1 ? loop_turns(n - 2 * g) : 0;
  range.first = range.turns > 0 ? static_cast<std::int64_t>(g) + 1 : 1;
  return range;
}

SummedValue mean_of(const SampleView& view) {
  float sum = 0;
  for (std::int64_t p = 1; p <= view.count; ++p) sum += view.x[p];
  return {sum, static_cast<float>(sum / view.n)};
}

SummedValue std_dev_of(const SampleView& view, float mean) {
  const float sum = finish_rounded_sum(view.x, 1, view.count, mean, 0.0f, squared_deviation);
  return {sum, static_cast<float>(std::sqrt(sum / (view.n - 1)))};
}

void expect_sums(const StatisticRequest& request, unsigned chains) {
  current_plan(request.records).asked[static_cast<std::size_t>(buffer_state(request.records))] |=
      chains;
}

namespace {

// Works out the missing sums, with those the sampling is expected to ask
// for in this state of the buffer. Kept apart from the look-up, which most
// requests end at.
[[gnu::noinline]] void add_missing_sums(const StatisticRequest& request, KeptSums& whole,
                                        unsigned missing, unsigned expected,
                                        const BiweightWindow* biweight) {
  unsigned plain = missing & kPlainSums;
  const unsigned centered = missing & kCenteredSums;
  if ((centered & (kSquaresSum | kAbsDevSum)) != 0 && (whole.held & kMeanSum) == 0)
    plain |= kMeanSum;
  if (plain != 0)
    add_plain_sums(request, whole,
                   plain | (expected & ~whole.held & kPlainSums) | (expected & kFirstGroupMean));
  if (centered != 0) {
    const unsigned also =
        (expected & ~whole.held & kCenteredSums) | (expected & kFirstGroupSquares);
    add_centered_sums(request, whole, centered | also, biweight);
  }
}

}  // namespace

KeptSums& work_out_sums(const StatisticRequest& request, unsigned chains,
                        const BiweightWindow* biweight) {
  SamplingRecords& records = request.records;
  StatWorkspace::SumPlan& plan = current_plan(records);
  const auto state = static_cast<std::size_t>(buffer_state(records));
  plan.asked[state] |= chains;
  KeptSums& whole =
      entry_for(records.workspace, records.sample.values_version(), records.sample.sample_size());
  unsigned missing = chains & ~whole.held;
  if ((chains & kBiweightSums) != 0 && !same_window(whole, *biweight)) missing |= kBiweightSums;
  if (missing != 0) add_missing_sums(request, whole, missing, plan.expected[state], biweight);
  return whole;
}

}  // namespace wb
