// The floor of workload W: the pass of W (M samplings of N Gaussian values,
// the 27 statistics in code order, the results file) written once more as
// straight-line code, with the programs' arithmetic, so that it writes the
// same results file byte for byte:
//   w_floor rovak|rovin N M OUTFILE [SEED]
// SEED is ROVAK's time of day (default 13:07:42) or ROVIN's seed answer
// (default 1). The yardstick of what the programs' statistics cost beside
// their arithmetic: no dialogue, no dispatch, no kept values looked up, no
// sort that finds the sample sorted, each sum once, the independent sums of
// a pass over the sample in one loop.
//
// It draws with the editions' own generators, sorts with their sort and
// formats with their number format, so the programs and the floor share
// those costs and differ by the statistics' bookkeeping alone. What W
// leaves out it leaves out too: it needs what W's samples give (no NaN, a
// finite median, N whole and at least 4; the F-ratio's groups N/2 - 1 + 1
// each, so N + 1 - N mod 2 is N1 + N2) and says so when a sample breaks it.
//
// The sampling, as the programs run W's choices over it (x in the
// acquisition order until code 2 sorts it, in ascending order from then):
//   1 the mean in acquisition order; 2..8 from the sorted sample, the MAD
//   of 6 by rank, the biweight summed over the sorted sample; 9, 11, 12
//   and the rest from the mean and standard deviation of the sorted
//   sample; 27 from the first N2 sorted values and the first N1 + N2.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "numbers/number_format.h"
#include "records/rounding.h"
#include "simulation/clock_seeded_generator.h"
#include "simulation/sample_request.h"
#include "simulation/twenty_four_bit_generator.h"
#include "statistics/sort.h"

namespace {

using ld = long double;
using wb::NumberKind;

constexpr int kStatistics = 27;
constexpr int kGaussianCode = 3;
// The answers of W's dialogue, read as the programs read them: a number
// answer rounded to double, then to single.
const float kTQuantile = static_cast<float>(1.962);
const float kChi2Low = static_cast<float>(913.3);
const float kChi2High = static_cast<float>(1088.5);
constexpr float kTenPercent = 0.1f;
constexpr float kQuarter = 0.25f;
constexpr float kHalf = 0.5f;
constexpr float kBiweightWindowMads = 6.0f;
constexpr float kHingeWidthPerScale = 1.075f;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "w_floor: %s\n", why.c_str());
  std::exit(1);
}

// One sampling's 27 results, each as the result matrix holds it.
class Sampling {
 public:
  Sampling(NumberKind kind, float n1, float n2) : kind_(kind), n1_(n1), n2_(n2) {}

  // x[1..N] holds the sample (x[0] unused); sorts it in place.
  void compute(float* x, float n, float* results);

 private:
  float stored(ld value) const { return static_cast<float>(wb::round_to_kind(value, kind_)); }

  NumberKind kind_;
  float n1_, n2_;
  wb::StatWorkspace work_;
};

// The sum [sum + term] in position order, as every running sum: rounded to
// single at each addition.
inline float add(float sum, ld term) { return static_cast<float>(sum + term); }

void Sampling::compute(float* x, float n_single, float* r) {
  const ld n = n_single;
  const std::int64_t count = wb::loop_turns(n_single);
  wb::SampleView view{x, n, count, count};

  // 1: the mean in acquisition order.
  float sum0 = 0;
  for (std::int64_t p = 1; p <= count; ++p) sum0 += x[p];
  r[0] = stored(static_cast<float>(sum0 / n));

  // 2: the sort, the median and the hinges.
  if (wb::sort_positions(x, count, work_) == wb::SortOutcome::sorted_may_move_again)
    fail("a sample with NaN or zeros of both signs is beyond W");
  const float median = wb::median_of_sorted(view);
  float lower = 0, upper = 0;
  wb::hinges_of_sorted(view, lower, upper);
  if (!std::isfinite(median)) fail("a median that is not finite is beyond W");
  r[1] = stored(median);

  // 3, 4 and the first sums over the sorted sample, in one loop: the whole
  // sample (the mean of 9), the trimmed ranges, the F-ratio's first group.
  const ld g10 = std::floor(static_cast<ld>(kTenPercent) * n);
  const ld g25 = std::floor(static_cast<ld>(kQuarter) * n);
  const ld kept10 = n - 2 * g10, kept25 = n - 2 * g25;
  const std::int64_t first10 = static_cast<std::int64_t>(g10) + 1;
  const std::int64_t last10 = first10 + wb::loop_turns(static_cast<double>(kept10)) - 1;
  const std::int64_t first25 = static_cast<std::int64_t>(g25) + 1;
  const std::int64_t last25 = first25 + wb::loop_turns(static_cast<double>(kept25)) - 1;
  const ld n2 = n2_;
  const ld n12 = static_cast<float>(n2 + n1_);
  const std::int64_t count2 = wb::loop_turns(n2_);
  const std::int64_t count12 = wb::loop_turns(static_cast<double>(n12));
  if (count2 < 1 || count12 > count || count2 > count12) fail("F-ratio groups beyond W");
  float sum = 0, sum10 = 0, sum25 = 0, sum2 = 0;
  for (std::int64_t p = 1; p <= count; ++p) {
    const float v = x[p];
    sum += v;
    if (p >= first10 && p <= last10) sum10 += v;
    if (p >= first25 && p <= last25) sum25 += v;
    if (p <= count2) sum2 += v;
  }
  r[2] = stored(static_cast<float>(sum10 / kept10));
  r[3] = stored(static_cast<float>(sum25 / kept25));
  r[4] = stored(static_cast<float>(kHalf * static_cast<ld>(median) +
                                   kQuarter * (static_cast<ld>(lower) + upper)));

  // 6 and 10: the MAD by rank.
  const wb::SortedDeviations deviations(view, median);
  const float mad = wb::median_of_sorted(deviations);
  r[9] = stored(mad);

  const float mean = static_cast<float>(sum / n);
  const float mean2 = static_cast<float>(sum2 / n2);
  // The second loop: the biweight's sums, the absolute and squared
  // deviations about the mean, the first group's squares.
  const ld center = median;
  const ld window = kBiweightWindowMads * static_cast<ld>(mad);
  const ld m = mean, m2 = mean2;
  float bw_sum = 0, bw_weights = 0, abs_sum = 0, squares = 0, squares2 = 0;
  for (std::int64_t p = 1; p <= count; ++p) {
    const float v = x[p];
    const ld deviation = v - center;
    if (std::fabs(deviation) <= window) {
      const ld u = deviation == 0 ? 0 : deviation / window;
      const ld w = (1 - u * u) * (1 - u * u);
      bw_sum = add(bw_sum, v * w);
      bw_weights = add(bw_weights, w);
    }
    abs_sum = add(abs_sum, std::fabs(v - m));
    const ld d = static_cast<ld>(v) - m;
    squares = add(squares, d * d);
    if (p <= count2) {
      const ld d2 = static_cast<ld>(v) - m2;
      squares2 = add(squares2, d2 * d2);
    }
  }
  r[5] = stored(static_cast<float>(static_cast<ld>(bw_sum) / bw_weights));

  // 7, 8.
  const double range =
      wb::round_to_kind(static_cast<ld>(view.order_statistic(n)) - view.order_statistic(1), kind_);
  r[6] = stored(range);
  const float width = static_cast<float>(static_cast<ld>(upper) - lower);
  r[7] = stored(width);

  // 9, 11, 12.
  r[8] = stored(static_cast<float>(abs_sum / n));
  const float sd = static_cast<float>(std::sqrt(squares / (n - 1)));
  const ld s = sd;
  r[10] = stored(sd);
  r[11] = stored(s * s);

  // 13 to 18.
  for (int k = 0; k < 3; ++k) {
    r[12 + k] = stored(view.order_statistic(static_cast<ld>(1 + k)));
    r[15 + k] = stored(view.order_statistic(n - k));
  }

  // 19 to 26.
  const ld root_n = std::sqrt(n);
  r[18] = stored(root_n * mean / sd);
  r[19] = stored(root_n * median * kHingeWidthPerScale / width);
  const ld mean_half = (kTQuantile / root_n) * sd;
  r[20] = stored(mean - mean_half);
  r[21] = stored(mean + mean_half);
  const ld robust_half = (kTQuantile / (root_n * kHingeWidthPerScale)) * width;
  r[22] = stored(median - robust_half);
  r[23] = stored(median + robust_half);
  r[24] = stored((n - 1) * (s * s) / kChi2High);
  r[25] = stored((n - 1) * (s * s) / kChi2Low);

  // 27: the first group's moments, then those of N1 + N2 values (the
  // whole sample's when that is N).
  const float sd2 = static_cast<float>(std::sqrt(squares2 / (n2 - 1)));
  const float variance2 = static_cast<float>(static_cast<ld>(sd2) * sd2);
  float mean12 = mean, sd12 = sd;
  if (n12 != n) {
    float sum12 = 0;
    for (std::int64_t p = 1; p <= count12; ++p) sum12 += x[p];
    mean12 = static_cast<float>(sum12 / n12);
    float squares12 = 0;
    for (std::int64_t p = 1; p <= count12; ++p) {
      const ld d = static_cast<ld>(x[p]) - mean12;
      squares12 = add(squares12, d * d);
    }
    sd12 = static_cast<float>(std::sqrt(squares12 / (n12 - 1)));
  }
  const ld s12 = sd12, v2 = variance2;
  const ld shift = static_cast<ld>(mean12) - mean2;
  float f = static_cast<float>((n12 - 1) * (s12 * s12) / v2 - (n2 - static_cast<ld>(1)) -
                               n12 * n2_ * (shift * shift) / (v2 * n1_));
  f = static_cast<float>(f / (static_cast<ld>(n1_) - 1));
  r[26] = stored(f);
}

std::unique_ptr<wb::UniformSource> generator_for(bool rovak, const char* seed) {
  if (rovak) {
    const std::optional<wb::TimeOfDay> time = wb::read_time_of_day(seed ? seed : "13:07:42");
    if (!time) fail("the time of day reads HH:MM:SS");
    auto g = std::make_unique<wb::ClockSeededGenerator>([t = *time] { return t; });
    g->seed_for_pass();
    return g;
  }
  auto g = std::make_unique<wb::TwentyFourBitGenerator>();
  g->seed_for_pass();
  const int answer = seed ? std::atoi(seed) : 1;
  g->set_seed_word(static_cast<std::uint16_t>(static_cast<std::int16_t>(answer)));
  return g;
}

// Writes number lines, each value in the free format for single precision
// and CR LF, a block of values at a time.
class NumberLines {
 public:
  explicit NumberLines(const char* path) : path_(path), file_(std::fopen(path, "wb")) {
    if (file_ == nullptr) fail(std::string("cannot write ") + path_);
  }
  void write(const float* values, std::size_t count) {
    constexpr std::size_t kBlock = 4096;
    for (std::size_t first = 0; first < count; first += kBlock) {
      const std::size_t part = std::min(kBlock, count - first);
      items_.clear();
      wb::append_number_items(items_, values + first, static_cast<std::int64_t>(part));
      lines_.clear();
      for (std::size_t from = 0; from < items_.size();) {
        const std::size_t end = items_.find('\n', from);
        lines_.append(items_, from, end - from);
        lines_ += "\r\n";
        from = end + 1;
      }
      if (std::fwrite(lines_.data(), 1, lines_.size(), file_) != lines_.size())
        fail(std::string("cannot write ") + path_);
    }
  }
  void close() {
    if (std::fclose(file_) != 0) fail(std::string("cannot write ") + path_);
  }

 private:
  const char* path_;
  std::FILE* file_;
  std::string items_, lines_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) fail("usage: w_floor rovak|rovin N M OUTFILE [SEED]");
  const std::string edition = argv[1];
  if (edition != "rovak" && edition != "rovin") fail("the edition is rovak or rovin");
  const bool rovak = edition == "rovak";
  const long size = std::atol(argv[2]);
  const long samplings = std::atol(argv[3]);
  if (size < 4 || samplings < 1) fail("W needs N >= 4 and M >= 1");
  const NumberKind kind = rovak ? NumberKind::double_precision : NumberKind::single;

  std::unique_ptr<wb::UniformSource> uniform = generator_for(rovak, argc == 6 ? argv[5] : nullptr);
  wb::SampleRequest request;
  request.code = kGaussianCode;
  request.formulas = rovak ? wb::SimulationFormulas::rovak : wb::SimulationFormulas::rovin;
  request.parameters.mu = 0;
  request.parameters.sigma = 1;
  request.pi = rovak ? static_cast<double>(4.0L * std::atan(1.0L)) : 0;

  // The F-ratio's groups as W answers them (N/2 - 1, held plus one); they
  // leave N at N1 + N2 for the samplings after the first.
  const float group = static_cast<float>(static_cast<ld>(static_cast<float>(size / 2 - 1)) + 1);
  Sampling sampling(kind, group, group);
  const auto m = static_cast<std::size_t>(samplings);
  std::vector<float> results(m * kStatistics);  // statistic by statistic, as the file lists them
  std::vector<float> x(static_cast<std::size_t>(size) + 1);
  float n = static_cast<float>(size);
  float row[kStatistics];
  for (std::size_t j = 0; j < m; ++j) {
    const std::int64_t count = wb::loop_turns(n);
    uniform->fill_sample(request, std::span<float>(x.data() + 1, static_cast<std::size_t>(count)));
    sampling.compute(x.data(), n, row);
    for (int i = 0; i < kStatistics; ++i) results[static_cast<std::size_t>(i) * m + j] = row[i];
    n = static_cast<float>(static_cast<ld>(group) + group);
  }

  NumberLines out(argv[4]);
  const float header[] = {static_cast<float>(samplings), kStatistics};
  out.write(header, 2);
  out.write(results.data(), results.size());
  out.close();
  return 0;
}
