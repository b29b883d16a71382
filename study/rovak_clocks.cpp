#include "study/rovak_clocks.h"

#include <algorithm>
#include <cstdio>

#include "study/study_error.h"

namespace wb::study {

std::string format_clock(int second_of_day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", second_of_day / 3600,
                second_of_day / 60 % 60, second_of_day % 60);
  return text;
}

double rovak_start_state(const TimeOfDay& time) { return ClockSeededGenerator::seed_from(time); }

std::optional<std::uint64_t> first_repeat_within(double start_state, std::uint64_t draws) {
  // With a tail of mu draws and a cycle of lambda, the test fires at c +
  // lambda, c the first checkpoint at or past mu whose span to the next
  // reaches lambda: below 3 max(mu, lambda), so 3 draws per draw suffice.
  const std::uint64_t horizon = draws > UINT64_MAX / 3 ? UINT64_MAX : 3 * draws + 3;
  const std::optional<StreamRepeat> fired = stream_repeat_from(start_state, horizon);
  if (!fired) return std::nullopt;
  // Only a state on the cycle comes back, so the distance from the state
  // kept is the cycle's length.
  const std::uint64_t cycle = fired->cycle_length;
  // The tail: walk from the start and from `cycle` draws ahead until they meet.
  double a = start_state;
  double b = start_state;
  for (std::uint64_t i = 0; i < cycle; ++i) b = ClockSeededGenerator::step(b);
  std::uint64_t tail = 0;
  while (a != b) {
    a = ClockSeededGenerator::step(a);
    b = ClockSeededGenerator::step(b);
    ++tail;
  }
  // Draw tail + cycle returns the state of draw tail; when the start itself
  // is on the cycle (tail 0) the first value repeated is that of draw 1.
  const std::uint64_t repeat = std::max<std::uint64_t>(tail, 1) + cycle;
  if (repeat > draws) return std::nullopt;
  return repeat;
}

std::vector<std::pair<std::size_t, std::size_t>> overlapping_streams(
    const std::vector<double>& start_states, std::uint64_t draws) {
  std::vector<std::pair<double, std::size_t>> lasts;
  for (std::size_t i = 0; i < start_states.size(); ++i) {
    double u = start_states[i];
    for (std::uint64_t d = 0; d < draws; ++d) u = ClockSeededGenerator::step(u);
    lasts.emplace_back(u, i);
  }
  std::sort(lasts.begin(), lasts.end());
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < start_states.size(); ++i) {
    double u = start_states[i];
    for (std::uint64_t d = 0; d < draws; ++d) {
      u = ClockSeededGenerator::step(u);
      auto hit = std::lower_bound(lasts.begin(), lasts.end(), std::pair{u, std::size_t{0}});
      for (; hit != lasts.end() && hit->first == u; ++hit) {
        if (hit->second == i) continue;
        const std::pair<std::size_t, std::size_t> pair = std::minmax(i, hit->second);
        if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
      }
    }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::vector<std::string> plan_rovak_clocks(std::size_t conditions, std::uint64_t draws,
                                           bool same_seed, int first_second) {
  const std::size_t wanted = same_seed ? std::min<std::size_t>(conditions, 1) : conditions;
  std::vector<int> chosen;
  std::vector<double> starts;
  int tried = 0;
  const auto next_acceptable = [&]() -> bool {
    while (tried < ClockSeededGenerator::kSecondsPerDay) {
      const int second = (first_second + tried++) % ClockSeededGenerator::kSecondsPerDay;
      const double start = rovak_start_state({second / 3600, second / 60 % 60, second % 60, 0});
      if (first_repeat_within(start, draws)) continue;
      chosen.push_back(second);
      starts.push_back(start);
      return true;
    }
    return false;
  };
  const auto run_out = [&] {
    throw StudyError("no " + std::to_string(wanted) + " ROVAK clock readings give streams of " +
                     std::to_string(draws) + " draws that neither repeat nor share a draw: " +
                     "only " + std::to_string(chosen.size()) + " of the day's seconds do");
  };
  for (;;) {
    while (chosen.size() < wanted) {
      if (!next_acceptable()) run_out();
    }
    // Of two streams that meet, the later reading gives way to the next second.
    const auto pairs = overlapping_streams(starts, draws);
    if (pairs.empty()) break;
    std::vector<bool> drop(chosen.size(), false);
    for (const auto& [earlier, later] : pairs) {
      if (!drop[earlier]) drop[later] = true;
    }
    for (std::size_t i = chosen.size(); i-- > 0;) {
      if (!drop[i]) continue;
      chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(i));
      starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  std::vector<std::string> clocks;
  for (std::size_t i = 0; i < conditions; ++i) {
    clocks.push_back(format_clock(chosen[same_seed ? 0 : i]));
  }
  return clocks;
}

}  // namespace wb::study
