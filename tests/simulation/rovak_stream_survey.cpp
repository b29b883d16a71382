// The streams of all 86,401 ROVAK start states (00:00:00 to 24:00:00): the
// cycle each leads into, its tail, and its first repeat. Prints the cycles
// with the start seconds leading into each (the table of `man rovak`),
// their smallest states (the table of repeat_notice_test.cpp), the
// earliest and latest first repeat, and whether the pass's RepeatWatch
// finds every repeat in time (a distinguished state in every
// kLatestFinding draws of each cycle longer than kKeepSpacing) and within
// its room (the most distinguished states a pass meets before its repeat is
// found): exit status 0 when it does. Takes a few minutes (some 10^10
// steps); not run by `make test`.
//
//   build/rovak_stream_survey
//
// How: each stream is walked until it meets a state whose tail is known.
// Distinguished states (one in 2^11) met on a tail are remembered with
// their distance to the cycle, so a later stream stops at the first of
// them; each cycle is walked once and its distinguished states remembered
// with their place on it (a cycle without any, by its smallest state),
// and a stream that reaches one of them has its entry found among the
// draws just before.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "simulation/clock_seeded_generator.h"
#include "simulation/repeat_watch.h"

namespace {

using wb::ClockSeededGenerator;

double step(double u) { return ClockSeededGenerator::step(u); }
std::uint64_t key(double u) { return ClockSeededGenerator::key_of(u); }
bool marked(double u) { return (key(u) * 0x9E3779B97F4A7C15) >> 53 == 0; }

struct Cycle {
  std::uint64_t length = 0;
  std::uint64_t distinguished = 0;  // the repeat watch's, round the cycle
  double smallest = 2;
  std::vector<std::pair<std::uint64_t, double>> marks;  // (place, state), by place
  std::uint64_t starts = 0;
};

struct Place {
  std::uint32_t cycle;
  std::uint64_t place;
};
// Of a marked state on a tail, or of a start state: the cycle, the draws to
// it and the repeat watch's distinguished states among them (the marked
// state's own included, a start state's not, as it is no draw).
struct Tail {
  std::uint32_t cycle;
  std::uint64_t to_cycle;
  std::uint64_t distinguished;
};

std::vector<Cycle> cycles;
std::unordered_map<std::uint64_t, Place> on_cycle;  // marks of every cycle
std::unordered_map<std::uint64_t, Tail> on_tail;    // marked states of tails
std::vector<double> unmarked_cycles;                // the smallest of each cycle without marks

void add_cycle(double on) {
  Cycle cycle;
  double u = on;
  do {
    if (marked(u)) cycle.marks.emplace_back(cycle.length, u);
    if (wb::is_distinguished(key(u))) ++cycle.distinguished;
    cycle.smallest = std::min(cycle.smallest, u);
    u = step(u);
    ++cycle.length;
  } while (u != on);
  if (cycle.marks.empty()) {
    std::uint64_t place = 0;
    for (u = on; u != cycle.smallest; u = step(u)) ++place;
    cycle.marks.emplace_back(place, cycle.smallest);
    unmarked_cycles.push_back(cycle.smallest);
  }
  for (const auto& [place, state] : cycle.marks)
    on_cycle[key(state)] = {static_cast<std::uint32_t>(cycles.size()), place};
  cycles.push_back(cycle);
}

// The state `place` on cycle c.
double state_on(const Cycle& cycle, std::uint64_t place) {
  auto mark = std::upper_bound(cycle.marks.begin(), cycle.marks.end(), place,
                               [](std::uint64_t p, const auto& m) { return p < m.first; });
  if (mark == cycle.marks.begin()) mark = cycle.marks.end();
  --mark;
  double u = mark->second;
  for (std::uint64_t k = (place + cycle.length - mark->first) % cycle.length; k > 0; --k)
    u = step(u);
  return u;
}

// The tail and cycle of the stream from u0: the first state on the cycle.
Tail survey(double u0) {
  const auto counted = [](double u) -> std::uint64_t {
    return wb::is_distinguished(key(u)) ? 1 : 0;
  };
  for (;;) {
    struct Met {
      std::uint64_t draw;
      double state;
      std::uint64_t distinguished_before;  // among draws 1 .. draw - 1
    };
    std::vector<Met> marks_met;
    std::vector<double> recent;  // every state since the last mark
    double u = u0;
    std::uint64_t draw = 0;
    std::uint64_t distinguished = 0;  // among draws 1 .. draw - 1
    // Brent's test, for a cycle not met before.
    double kept = u0;
    std::uint64_t gap = 1, since_keep = 0;
    // The marked states met on the tail, once its end is known.
    const auto remember = [&](const Tail& tail) {
      for (const Met& met : marks_met) {
        if (met.draw >= tail.to_cycle) continue;
        const std::uint64_t own = met.draw == 0 ? counted(u0) : 0;
        on_tail[key(met.state)] = {tail.cycle, tail.to_cycle - met.draw,
                                   tail.distinguished - met.distinguished_before + own};
      }
    };
    for (;;) {
      const bool mark = marked(u);
      if (mark ||
          std::find(unmarked_cycles.begin(), unmarked_cycles.end(), u) != unmarked_cycles.end()) {
        if (const auto found = on_cycle.find(key(u)); found != on_cycle.end()) {
          // Entered after the cycle's mark before this one, which was not met.
          const Cycle& cycle = cycles[found->second.cycle];
          const std::uint64_t place = found->second.place;
          std::uint64_t run = cycle.length;
          if (cycle.marks.size() > 1) {
            auto here =
                std::lower_bound(cycle.marks.begin(), cycle.marks.end(), place,
                                 [](const auto& m, std::uint64_t p) { return m.first < p; });
            const std::uint64_t before =
                (here == cycle.marks.begin() ? cycle.marks.back() : *std::prev(here)).first;
            run = (place + cycle.length - before) % cycle.length;
          }
          const std::uint64_t span = std::min<std::uint64_t>(recent.size(), run - 1);
          std::uint64_t entry = draw;
          double expected =
              state_on(cycle, (place + cycle.length - span % cycle.length) % cycle.length);
          for (std::uint64_t at = draw - span; at < draw; ++at) {
            if (recent[recent.size() - (draw - at)] == expected) {
              entry = at;
              break;
            }
            expected = step(expected);
          }
          // The distinguished draws from the entry on are the cycle's.
          std::uint64_t on_the_tail = distinguished;
          for (std::uint64_t at = std::max<std::uint64_t>(entry, 1); at < draw; ++at)
            on_the_tail -= counted(recent[recent.size() - (draw - at)]);
          const Tail tail{found->second.cycle, entry, on_the_tail};
          remember(tail);
          return tail;
        }
        if (mark) {
          if (const auto found = on_tail.find(key(u)); found != on_tail.end()) {
            const std::uint64_t own = draw == 0 ? counted(u0) : 0;
            const Tail tail{found->second.cycle, draw + found->second.to_cycle,
                            distinguished + found->second.distinguished - own};
            remember(tail);
            return tail;
          }
          marks_met.push_back({draw, u, distinguished});
          recent.clear();
        }
      }
      recent.push_back(u);
      if (draw >= 1) distinguished += counted(u);
      u = step(u);
      ++draw;
      if (u == kept) break;
      if (++since_keep == gap) {
        kept = u;
        gap *= 2;
        since_keep = 0;
      }
    }
    add_cycle(u);  // and walk the stream again
  }
}

}  // namespace

int main() {
  std::uint64_t fewest = UINT64_MAX, most = 0, most_distinguished = 0;
  int fewest_at = 0, most_at = 0;
  for (int t = 0; t <= ClockSeededGenerator::kSecondsPerDay; ++t) {
    const Tail tail = survey(ClockSeededGenerator::seed_from({t / 3600, t / 60 % 60, t % 60, 0}));
    Cycle& cycle = cycles[tail.cycle];
    ++cycle.starts;
    const std::uint64_t repeat = std::max<std::uint64_t>(tail.to_cycle, 1) + cycle.length;
    if (repeat < fewest) fewest = repeat, fewest_at = t;
    if (repeat > most) most = repeat, most_at = t;
    // A pass meets the tail's distinguished states and the cycle's, and one
    // of the cycle's again at the latest when the watch finds the repeat.
    most_distinguished = std::max(most_distinguished, tail.distinguished + cycle.distinguished + 1);
  }
  std::sort(cycles.begin(), cycles.end(),
            [](const Cycle& a, const Cycle& b) { return a.length > b.length; });
  bool in_time = true;
  std::printf("%13s  %13s  %-22s  %s\n", "cycle (draws)", "start seconds", "smallest state",
              "longest run without a distinguished state");
  for (const Cycle& cycle : cycles) {
    // The watch's own distinguished states, round the cycle.
    std::uint64_t first = 0, last = 0, run = 0, length = 0;
    bool met = false;
    double u = cycle.smallest;
    do {
      if (wb::is_distinguished(key(u))) {
        if (!met) first = length;
        run = std::max(run, length - last);
        last = length;
        met = true;
      }
      u = step(u);
      ++length;
    } while (u != cycle.smallest);
    if (met) run = std::max(run, length - last + first);
    const bool found_in_time =
        cycle.length <= wb::kKeepSpacing || (met && run <= wb::kLatestFinding);
    in_time = in_time && found_in_time;
    std::printf("%13llu  %13llu  %-22a  %llu%s\n", static_cast<unsigned long long>(cycle.length),
                static_cast<unsigned long long>(cycle.starts), cycle.smallest,
                static_cast<unsigned long long>(met ? run : 0),
                found_in_time ? "" : "  NOT FOUND IN TIME");
  }
  std::printf("first repeat: at draw %llu at the earliest (%02d:%02d:%02d), %llu at the latest "
              "(%02d:%02d:%02d)\n",
              static_cast<unsigned long long>(fewest), fewest_at / 3600, fewest_at / 60 % 60,
              fewest_at % 60, static_cast<unsigned long long>(most), most_at / 3600,
              most_at / 60 % 60, most_at % 60);
  const bool in_room = most_distinguished <= wb::kMostDistinguished;
  std::printf("distinguished states met before a repeat is found: %llu at the most, room for "
              "%zu\n",
              static_cast<unsigned long long>(most_distinguished), wb::kMostDistinguished);
  std::printf("the pass's watch finds every repeat in time: %s\n",
              in_time && in_room ? "yes" : "NO");
  return in_time && in_room ? 0 : 1;
}
