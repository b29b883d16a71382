/*
 * Draws a sample as a text histogram on the screen and lets the user redraw it with other
 * end-points. The sample is scanned once for its extremes; each turn of the loop then sets the
 * boundaries, counts the values into classes and prints a bar for each class. The steps hand their
 * results on through HistogramState, so their order matters: boundaries come from the end-points,
 * counts from the boundaries and bars from the counts.
 */
#include "report/histogram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "records/rounding.h"
#include "records/state.h"

namespace wb {

namespace {

constexpr int kBoundaries = 20;
constexpr int kClasses = 21;
constexpr long double kIntervals = 19;  // between the first and the last boundary

constexpr std::string_view kAxis = "0    05   10   15   20   25   30   35   40   45   50%";
constexpr int kAxisColumn = 24;  // the axis's "0"
constexpr int kBarColumn = 25;   // one asterisk per percent from the column after it
constexpr int kLongestBar = 100;

constexpr std::string_view kFirstClass = " -OO  ,###.##";
constexpr std::string_view kMiddleClass = "###.##,###.##";
constexpr std::string_view kLastClass = "###.##, +OO  ";

constexpr std::string_view kPartitionQuestion = "do you wish to change partition (y/n)";
constexpr std::string_view kLowerQuestion = "lower end-point= ";
constexpr std::string_view kUpperQuestion = "upper end-point= ";

std::size_t at(int q) { return static_cast<std::size_t>(q); }

void draw_class_text(State& state, int q) {
  const auto& boundary = state.histogram.boundary;
  const NumberKind kind = state.edition.precision;
  if (q == 1) {
    state.console.print_with_template(kScreen, kFirstClass, boundary[1], kind);
  } else if (q == kClasses) {
    state.console.print_with_template(kScreen, kLastClass, boundary[at(kBoundaries)], kind);
  } else {
    const std::array<double, 2> ends{boundary[at(q - 1)], boundary[at(q)]};
    state.console.print_with_template(kScreen, kMiddleClass, ends, kind);
  }
}

void draw(State& state, float n) {
  Console& console = state.console;
  console.tab_to(kScreen, kAxisColumn);
  console.print_text(kScreen, kAxis);
  console.end_line(kScreen);
  for (int q = 1; q <= kClasses; ++q) {
    draw_class_text(state, q);
    console.tab_to(kScreen, kBarColumn);
    // One item per asterisk, so a bar longer than the line wraps with the screen.
    const int asterisks = bar_length(state.histogram.count[at(q)], n);
    for (int k = 0; k < asterisks; ++k) console.print_text(kScreen, "*");
    console.end_line(kScreen);
  }
  console.end_line(kScreen);
}

// Asks until the answer is exactly "y" or "n"; true for "y".
bool wants_new_partition(State& state) {
  // A reference into the run's shared record, so the final "y" or "n" stays there after the
  // return.
  std::string& answer = state.run.answer;
  do {
    answer = state.console.ask_text(kPartitionQuestion, true);
  } while (answer != "y" && answer != "n");
  return answer == "y";
}

}  // namespace

// Copies position 0 along with the values, so that X(q) keeps index q: N = 3 gives four floats.
// The minimum keeps the copy within the positions the buffer holds.
HistogramSample histogram_sample(const SampleBuffer& sample) {
  const float n = sample.sample_size();
  const std::size_t held =
      std::min(sample.positions(), static_cast<std::size_t>(loop_turns(n)) + 1);
  return {std::vector<float>(sample.data(), sample.data() + held), n};
}

void scan_extremes(HistogramState& histogram, const HistogramSample& sample) {
  const std::int64_t values = loop_turns(sample.n);
  if (values < 1) {
    // With no values the end-points become NaN rather than keeping those of an earlier histogram.
    histogram.lower = histogram.upper = std::numeric_limits<float>::quiet_NaN();
    return;
  }
  // Both start from X(1), so a sample wholly below or above zero still gets its true extremes, and
  // no later value can pass both ends at once.
  histogram.lower = histogram.upper = sample.get(1);
  for (std::int64_t q = 2; q <= values; ++q) {
    const float x = sample.get(q);
    if (x > histogram.upper) {
      histogram.upper = x;
    } else if (x < histogram.lower) {
      histogram.lower = x;
    }
  }
}

void partition(HistogramState& histogram, NumberKind precision) {
  const long double lower = histogram.lower;
  histogram.spread = round_to_kind(static_cast<long double>(histogram.upper) - lower, precision);
  // The width is rounded to single before the boundaries are built from it, so the last boundary
  // can miss the upper end-point slightly; a maximum just above it then counts in the last class.
  histogram.width = static_cast<float>(histogram.spread / kIntervals);
  const long double width = histogram.width;
  for (int q = 1; q <= kBoundaries; ++q)
    histogram.boundary[at(q)] =
        round_to_kind(static_cast<long double>(q - 1) * width + lower, precision);
}

// Returns the first boundary the value does not exceed. With end-points 0 and 19 the boundaries
// are 0, 1, ... 19: 0 falls in class 1, 0.5 in class 2, 19 in class 20 and 19.5 in class 21.
int class_of(const HistogramState& histogram, float value) {
  // At or below the boundary: a value that compares with none (NaN) is left
  // for the last class.
  for (int q = 1; q <= kBoundaries; ++q)
    if (static_cast<double>(value) <= histogram.boundary[at(q)]) return q;
  return kClasses;
}

void count_values(HistogramState& histogram, const HistogramSample& sample) {
  // The same record is counted again for every new partition, so the old counts must go first.
  histogram.count.fill(0);
  const std::int64_t values = loop_turns(sample.n);
  for (std::int64_t i = 1; i <= values; ++i)
    ++histogram.count[at(class_of(histogram, sample.get(i)))];
}

// Percent of n, halves rounded up: 1 of 8 is 12.5 + 0.5, so 13 asterisks, while 1 of 300 gives
// none. The negated test also turns the NaN of 0 / 0 into an empty bar.
int bar_length(std::int64_t count, float n) {
  const long double length = static_cast<long double>(count) * 100 / n + 0.5L;
  if (!(length >= 1)) return 0;
  // A class never holds more than the n values; the cap only keeps the
  // conversion defined whatever the arguments.
  if (length >= kLongestBar) return kLongestBar;
  return static_cast<int>(std::floor(length));
}

void draw_histogram(State& state, const HistogramSample& sample) {
  HistogramState& histogram = state.histogram;
  scan_extremes(histogram, sample);
  for (;;) {
    partition(histogram, state.edition.precision);
    count_values(histogram, sample);
    draw(state, sample.n);
    if (!wants_new_partition(state)) return;
    // The answers replace the scanned extremes, and the next turn partitions from them without a
    // new scan. Values outside the new range stay counted, in the first or last class.
    histogram.lower = state.console.ask_single(kLowerQuestion, true);
    histogram.upper = state.console.ask_single(kUpperQuestion, true);
    state.console.clear_screen();
  }
}

}  // namespace wb
