// The handler table indexed by statistic code, and what the handlers share.

#include "statistics/handlers.h"

#include <array>
#include <new>
#include <stdexcept>

#include "run/counting.h"
#include "statistics/inference_statistics.h"
#include "statistics/location_scale.h"
#include "statistics/statistic_context.h"

namespace wb {

Dispatch current_dispatch(State& state) {
  // Ties go to the even position: 2.5 picks choice 2, 3.5 picks choice 4.
  const std::int64_t position = round_half_even(state.run.choice_position, -1);
  return {state, menu_code(state.choices.at(position))};
}

// Rounds the position first, ties to even; a result outside 1..last, the fallback -1 included,
// gives NaN instead of a read outside the sample.
float SampleView::at(long double position) const {
  const std::int64_t p = round_half_even(static_cast<double>(position), -1);
  return p >= 1 && p <= last ? x[p] : kNaN;
}

// Stricter than at(): last is N rounded, so it can exceed N. With N = 3.5, last is 4 and at(4)
// reads X(4), but here 4 > 3.5 gives NaN.
float SampleView::order_statistic(long double position) const {
  const std::int64_t p = round_half_even(static_cast<double>(position), -1);
  return p >= 1 && p <= last && static_cast<long double>(p) <= n ? x[p] : kNaN;
}

// An N below 1, or NaN, skips the block, so nothing is reserved and last and count keep their
// initial values.
SampleView view_sample(State& state) {
  SampleView view;
  view.n = state.run.sample_size;
  if (view.n >= 1) {
    const std::int64_t last = round_half_even(state.run.sample_size, -1);
    if (last < 0) throw std::bad_alloc();  // beyond any buffer
    view.last = last;
    view.count = loop_turns(state.run.sample_size);
    try {
      state.sample.reserve_positions(last);
    } catch (const std::length_error&) {
      // Callers then meet one exception type for a sample too large to hold.
      throw std::bad_alloc();
    }
  }
  // Read after the reservation, which may move the buffer as it grows.
  view.x = state.sample.data();
  return view;
}

namespace {

using Step = void (*)(const Dispatch&);

// Runs a handler for the code at the current choice position.
template <Step step>
void dispatched(State& state) {
  // The code is looked up at each call, so the choice position must already be set when the
  // handler runs.
  step(current_dispatch(state));
}

// The index is the statistic code itself, so entries must stay in code order; the null at 0 keeps
// code 1 at index 1.
constexpr std::array<StatisticHandler, 28> kHandlers = {
    nullptr,
    &dispatched<compute_mean>,                     // 1
    &dispatched<compute_median>,                   // 2
    &dispatched<compute_trimmed_mean>,             // 3
    &dispatched<compute_midmean>,                  // 4
    &dispatched<compute_trimean>,                  // 5
    &dispatched<compute_biweight>,                 // 6
    &dispatched<compute_range>,                    // 7
    &dispatched<compute_hinge_width>,              // 8
    &dispatched<compute_mean_abs_dev>,             // 9
    &dispatched<compute_mad>,                      // 10
    &dispatched<compute_std_dev>,                  // 11
    &dispatched<compute_variance>,                 // 12
    &dispatched<compute_smallest>,                 // 13
    &dispatched<compute_second_smallest>,          // 14
    &dispatched<compute_third_smallest>,           // 15
    &dispatched<compute_largest>,                  // 16
    &dispatched<compute_second_largest>,           // 17
    &dispatched<compute_third_largest>,            // 18
    &dispatched<compute_t_statistic>,              // 19
    &dispatched<compute_robust_t_statistic>,       // 20
    &dispatched<compute_mean_interval_left>,       // 21
    &dispatched<compute_mean_interval_right>,      // 22
    &dispatched<compute_robust_interval_left>,     // 23
    &dispatched<compute_robust_interval_right>,    // 24
    &dispatched<compute_variance_interval_left>,   // 25
    &dispatched<compute_variance_interval_right>,  // 26
    &dispatched<compute_f_ratio>,                  // 27
};

}  // namespace

StatisticHandler statistic_handler(int code) {
  // The lower bound is tested before the cast, which would turn -1 into a huge index.
  return code >= 1 && code < static_cast<int>(kHandlers.size())
             ? kHandlers[static_cast<std::size_t>(code)]
             : nullptr;
}

}  // namespace wb
