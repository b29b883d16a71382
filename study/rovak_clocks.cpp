#include "study/rovak_clocks.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "simulation/cycle_watch.h"
#include "simulation/repeat_watch.h"
#include "study/study_error.h"

namespace wb::study {

namespace {

TimeOfDay time_of(int second) { return {second / 3600, second / 60 % 60, second % 60, 0}; }

std::uint64_t key_of(double u) { return ClockSeededGenerator::key_of(u); }
double step(double u) { return ClockSeededGenerator::step(u); }

struct Step {
  std::uint64_t operator()(std::uint64_t state) const {
    return key_of(step(std::bit_cast<double>(state)));
  }
};
using Watch = RepeatWatch<Step>;

// One state in 2^13 marks a stream, by another hash than the watch's.
constexpr int kMarkBits = 13;
bool is_mark(std::uint64_t key) { return (key * 0xC2B2AE3D27D4EB4FULL) >> (64 - kMarkBits) == 0; }

// How often a walk asks its watch whether the stream has repeated.
constexpr std::uint64_t kRepeatLookEvery = std::uint64_t{1} << 20;

// From a stream's last state on: the first mark and the steps to it, or
// nothing when the way leads into a cycle without one.
std::optional<std::pair<std::uint64_t, std::uint64_t>> next_mark_after(double u) {
  CycleWatch<std::uint64_t> watch(key_of(u));
  for (std::uint64_t steps = 1;; ++steps) {
    u = step(u);
    const std::uint64_t key = key_of(u);
    if (is_mark(key)) return std::pair{key, steps};
    if (watch.comes_back(key)) return std::nullopt;
  }
}

double state_after(double u, std::uint64_t draws) {
  for (std::uint64_t d = 0; d < draws; ++d) u = step(u);
  return u;
}

// With a's draw `draw` known to be b's draw `b_draw`: the first draw of a
// that is b's draw at the same distance, walking both side by side.
SharedDraw first_along(const RovakStream& a, const RovakStream& b, SharedDraw met) {
  const std::uint64_t skip_a = met.draw > met.held_draw ? met.draw - met.held_draw : 0;
  const std::uint64_t skip_b = met.held_draw > met.draw ? met.held_draw - met.draw : 0;
  double u = state_after(a.start_state, skip_a);
  double v = state_after(b.start_state, skip_b);
  for (std::uint64_t d = skip_a + 1; d <= met.draw; ++d) {
    u = step(u);
    v = step(v);
    if (u == v) return {met.held, d, d - skip_a + skip_b};
  }
  return met;
}

}  // namespace

// A stream's walk: its marks and the states after the last, its end.
struct RovakStreamSet::Walked {
  RovakStream stream;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> marks;   // (state, draw) by draw
  std::vector<std::pair<std::uint64_t, std::uint64_t>> finals;  // after the last mark
  std::uint64_t last = 0;                                       // the last draw's state
  std::optional<std::pair<std::uint64_t, std::uint64_t>> next_mark;
  bool complete = false;
};

// The held streams' marks and final states, by state: (stream, draw).
struct RovakStreamSet::Marks {
  using Place = std::pair<std::size_t, std::uint64_t>;
  std::unordered_multimap<std::uint64_t, Place> marks;
  std::unordered_multimap<std::uint64_t, Place> finals;
  struct End {
    std::uint64_t last = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> next_mark;
  };
  std::vector<End> ends;
  std::vector<RovakStream> streams;
  // Marks of streams examined that led into a held one: `steps` draws on
  // from the mark is the held stream's draw `held_draw`. A later stream
  // that meets such a mark need not walk that way again.
  struct Way {
    std::size_t held = 0;
    std::uint64_t held_draw = 0;
    std::uint64_t steps = 0;
  };
  std::unordered_multimap<std::uint64_t, Way> ways;
};

void RovakStreamSet::remember_way(const Walked& walked, std::size_t held, std::uint64_t held_draw,
                                  std::uint64_t draw) {
  for (const auto& [key, at] : walked.marks)
    marks_->ways.emplace(key, Marks::Way{held, held_draw, draw - at});
}

RovakStreamSet::RovakStreamSet()
    : marks_(std::make_unique<Marks>()), examined_(std::make_unique<Walked>()) {}
RovakStreamSet::~RovakStreamSet() = default;

RovakStreamSet::Examined RovakStreamSet::examine(const RovakStream& stream, const Look& look) {
  Walked& walked = *examined_;
  walked = Walked{stream, {}, {}, 0, std::nullopt, false};
  const Marks& held = *marks_;
  const auto ignored = [&](std::size_t h) { return look.ignore && look.ignore(h); };
  const auto met = [&](std::size_t h, std::uint64_t draw, std::uint64_t held_draw) {
    SharedDraw shared{h, draw, held_draw};
    if (look.first_shared_draw) shared = first_along(stream, held.streams[h], shared);
    return Examined{std::nullopt, shared};
  };
  if (stream.draws == 0) {
    walked.complete = true;
    return {};
  }
  std::unique_ptr<Watch> watch;
  if (look.repeat) {
    watch = std::make_unique<Watch>();
    watch->start(key_of(stream.start_state));
  }
  double u = stream.start_state;
  std::uint64_t key = 0;
  for (std::uint64_t d = 1; d <= stream.draws; ++d) {
    u = step(u);
    key = key_of(u);
    if (watch) {
      watch->drew(key);
      if (d % kRepeatLookEvery == 0) {
        if (const auto repeat = watch->first_repeat(key)) return {repeat->draw, std::nullopt};
      }
    }
    if (!is_mark(key)) {
      walked.finals.emplace_back(key, d);
      continue;
    }
    const auto [from, to] = held.marks.equal_range(key);
    for (auto at = from; at != to; ++at) {
      if (ignored(at->second.first)) continue;
      remember_way(walked, at->second.first, at->second.second, d);
      return met(at->second.first, d, at->second.second);
    }
    // A mark of an earlier stream's way into a held one: from here this
    // stream goes the same way.
    const auto [way_from, way_to] = marks_->ways.equal_range(key);
    for (auto at = way_from; at != way_to; ++at) {
      const Marks::Way& way = at->second;
      if (ignored(way.held) || d + way.steps > stream.draws) continue;
      remember_way(walked, way.held, way.held_draw, d + way.steps);
      return met(way.held, d + way.steps, way.held_draw);
    }
    walked.marks.emplace_back(key, d);
    walked.finals.clear();
  }
  if (watch) {
    if (const auto repeat = watch->first_repeat(key)) return {repeat->draw, std::nullopt};
  }
  walked.last = key;
  walked.next_mark = next_mark_after(u);

  // Its last draw inside a held stream: among the held one's last states,
  // or as many steps before a mark of it as the way to the next mark takes.
  const auto [from, to] = held.finals.equal_range(key);
  for (auto at = from; at != to; ++at) {
    if (!ignored(at->second.first)) return met(at->second.first, stream.draws, at->second.second);
  }
  if (walked.next_mark) {
    const auto [mark, steps] = *walked.next_mark;
    const auto [mark_from, mark_to] = held.marks.equal_range(mark);
    for (auto at = mark_from; at != mark_to; ++at) {
      if (!ignored(at->second.first) && at->second.second > steps) {
        return met(at->second.first, stream.draws, at->second.second - steps);
      }
    }
  }
  // A held stream's last draw inside this one, alike.
  std::unordered_map<std::uint64_t, std::uint64_t> own_finals(walked.finals.begin(),
                                                              walked.finals.end());
  std::unordered_map<std::uint64_t, std::uint64_t> own_marks(walked.marks.begin(),
                                                             walked.marks.end());
  for (std::size_t h = 0; h < held.ends.size(); ++h) {
    if (ignored(h) || held.streams[h].draws == 0) continue;
    const Marks::End& end = held.ends[h];
    if (const auto at = own_finals.find(end.last); at != own_finals.end()) {
      return met(h, at->second, held.streams[h].draws);
    }
    if (!end.next_mark) continue;
    const auto at = own_marks.find(end.next_mark->first);
    if (at != own_marks.end() && at->second > end.next_mark->second) {
      return met(h, at->second - end.next_mark->second, held.streams[h].draws);
    }
  }
  walked.complete = true;
  return {};
}

void RovakStreamSet::hold_examined() {
  if (!examined_->complete) throw std::logic_error("a stream not walked in full is held");
  Marks& held = *marks_;
  const std::size_t h = held.streams.size();
  const Walked& walked = *examined_;
  for (const auto& [key, draw] : walked.marks) held.marks.emplace(key, Marks::Place{h, draw});
  for (const auto& [key, draw] : walked.finals) held.finals.emplace(key, Marks::Place{h, draw});
  held.ends.push_back({walked.last, walked.next_mark});
  held.streams.push_back(walked.stream);
}

void RovakStreamSet::hold(const RovakStream& stream) {
  examine(stream, {false, false, [](std::size_t) { return true; }});
  hold_examined();
}

std::string format_clock(int second_of_day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", second_of_day / 3600, second_of_day / 60 % 60,
                second_of_day % 60);
  return text;
}

double rovak_start_state(const TimeOfDay& time) { return ClockSeededGenerator::seed_from(time); }

std::optional<std::uint64_t> first_repeat_within(double start_state, std::uint64_t draws) {
  RovakStreamSet none;
  return none.examine({start_state, draws}, {}).repeat;
}

std::vector<std::string> plan_rovak_clocks(const std::vector<std::uint64_t>& draws, bool same_seed,
                                           const std::vector<RovakStream>& held, int first_second,
                                           const ClockProgress& progress) {
  const std::uint64_t most = draws.empty() ? 0 : *std::max_element(draws.begin(), draws.end());
  if (most >= kLatestFirstRepeat) {
    throw StudyError("every ROVAK clock reading's stream repeats within " +
                     std::to_string(kLatestFirstRepeat) +
                     " draws (at the latest from 14:49:47), "
                     "so no clock gives a condition of " +
                     std::to_string(most) + " draws a stream that does not repeat");
  }
  const std::vector<std::uint64_t> wanted =
      same_seed ? std::vector<std::uint64_t>(draws.empty() ? 0 : 1, most) : draws;
  RovakStreamSet streams;
  for (const RovakStream& stream : held) streams.hold(stream);
  std::vector<int> chosen;
  int tried = 0;
  while (chosen.size() < wanted.size()) {
    if (tried == ClockSeededGenerator::kSecondsPerDay) {
      throw StudyError(
          "no " + std::to_string(wanted.size()) +
          " ROVAK clock readings give "
          "streams of the draws planned that neither repeat nor share a draw" +
          (held.empty() ? "" : std::string(" with each other or a registered study's")) +
          ": only " + std::to_string(chosen.size()) + " of the day's seconds do");
    }
    const int second = (first_second + tried++) % ClockSeededGenerator::kSecondsPerDay;
    const RovakStream stream{rovak_start_state(time_of(second)), wanted[chosen.size()]};
    const auto examined = streams.examine(stream, {});
    if (!examined.repeat && !examined.shared) {
      streams.hold_examined();
      chosen.push_back(second);
    }
    if (progress) progress(tried, chosen.size(), wanted.size());
  }
  std::vector<std::string> clocks;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    clocks.push_back(format_clock(chosen[same_seed ? 0 : i]));
  }
  return clocks;
}

}  // namespace wb::study
