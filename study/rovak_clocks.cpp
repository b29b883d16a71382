#include "study/rovak_clocks.h"

#include <algorithm>
#include <cstdio>

#include "study/study_error.h"

namespace wb::study {

namespace {

TimeOfDay time_of(int second) { return {second / 3600, second / 60 % 60, second % 60, 0}; }

double step_over(double u, std::uint64_t draws) {
  for (std::uint64_t d = 0; d < draws; ++d) u = ClockSeededGenerator::step(u);
  return u;
}

}  // namespace

std::string format_clock(int second_of_day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", second_of_day / 3600, second_of_day / 60 % 60,
                second_of_day % 60);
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
  double b = step_over(start_state, cycle);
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
    const std::vector<RovakStream>& streams) {
  std::vector<std::pair<double, std::size_t>> lasts;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].draws > 0)
      lasts.emplace_back(step_over(streams[i].start_state, streams[i].draws), i);
  }
  std::sort(lasts.begin(), lasts.end());
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    double u = streams[i].start_state;
    for (std::uint64_t d = 0; d < streams[i].draws; ++d) {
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

std::pair<std::uint64_t, std::uint64_t> first_shared_draw(const RovakStream& a,
                                                          const RovakStream& b) {
  // The draws of b, in order, against each draw of a: the streams are
  // short enough to be compared once they are known to meet.
  std::vector<std::pair<double, std::uint64_t>> drawn;
  double u = b.start_state;
  for (std::uint64_t d = 1; d <= b.draws; ++d) {
    u = ClockSeededGenerator::step(u);
    drawn.emplace_back(u, d);
  }
  std::sort(drawn.begin(), drawn.end());
  u = a.start_state;
  for (std::uint64_t d = 1; d <= a.draws; ++d) {
    u = ClockSeededGenerator::step(u);
    const auto hit = std::lower_bound(drawn.begin(), drawn.end(), std::pair{u, std::uint64_t{0}});
    if (hit != drawn.end() && hit->first == u) return {d, hit->second};
  }
  return {0, 0};
}

std::vector<std::string> plan_rovak_clocks(const std::vector<std::uint64_t>& draws, bool same_seed,
                                           const std::vector<RovakStream>& held, int first_second) {
  const std::uint64_t most = draws.empty() ? 0 : *std::max_element(draws.begin(), draws.end());
  const std::vector<std::uint64_t> wanted =
      same_seed ? std::vector<std::uint64_t>(draws.empty() ? 0 : 1, most) : draws;
  std::vector<int> chosen(wanted.size());
  int tried = 0;
  std::size_t found = 0;
  // The next second whose stream does not repeat within `length` draws.
  const auto next_acceptable = [&](std::uint64_t length) -> int {
    while (tried < ClockSeededGenerator::kSecondsPerDay) {
      const int second = (first_second + tried++) % ClockSeededGenerator::kSecondsPerDay;
      if (first_repeat_within(rovak_start_state(time_of(second)), length)) continue;
      ++found;
      return second;
    }
    throw StudyError("no " + std::to_string(wanted.size()) +
                     " ROVAK clock readings give "
                     "streams of the draws planned that neither repeat nor share a draw" +
                     (held.empty() ? "" : std::string(" with each other or a registered study's")) +
                     ": the day's seconds ran out after " + std::to_string(found) +
                     " fitting ones");
  };
  for (std::size_t k = 0; k < wanted.size(); ++k) chosen[k] = next_acceptable(wanted[k]);
  for (;;) {
    std::vector<RovakStream> streams = held;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      streams.push_back({rovak_start_state(time_of(chosen[k])), wanted[k]});
    }
    // Of two streams that meet, the later reading gives way to the next second.
    std::vector<bool> drop(streams.size(), false);
    bool any = false;
    for (const auto& [earlier, later] : overlapping_streams(streams)) {
      if (later < held.size() || drop[earlier]) continue;
      drop[later] = true;
      any = true;
    }
    if (!any) break;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      if (drop[held.size() + k]) chosen[k] = next_acceptable(wanted[k]);
    }
  }
  std::vector<std::string> clocks;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    clocks.push_back(format_clock(chosen[same_seed ? 0 : i]));
  }
  return clocks;
}

}  // namespace wb::study
