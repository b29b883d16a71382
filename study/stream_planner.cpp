/*
 * Gives each stream a study needs a start that keeps it apart from the streams already held.
 * plan_streams takes the kinds one after another: check_given first adds the starts fixed by the
 * template to the held streams and refuses clashes, then the planner of that kind fills in the
 * starts still open. The order matters, as a planned start must avoid the fixed ones. Entry i of
 * the plan belongs to need i throughout, and a StudyError ends the planning without a partial
 * plan.
 */
#include "study/stream_planner.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "study/rovak_clocks.h"
#include "study/rovin_seeds.h"
#include "study/study_error.h"

namespace wb::study {

namespace {

constexpr std::string_view kThisStudy = "this study";
// Key 0 is what the programs take without --key: a run by hand has it.
constexpr std::uint64_t kFirstPlannedKey = 1;
// What a ROVIN plan that does not fit can do instead.
constexpr std::string_view kLongStreamHint =
    "; or draw from the long stream, where a condition may draw as much as it likes: the lines "
    "'# generator: philox' and '# key: {key}' in the template give each condition its own key";

// The positions ROVIN's streams hold on the cycle, as disjoint pieces, and
// the residues of their starts modulo 2^19.
class RovinCycleMap {
 public:
  // Overlapping streams may be held; their stretches merge. A stream without draws takes neither
  // room nor a residue.
  void hold(std::uint64_t start, std::uint64_t draws) {
    if (draws == 0) return;
    residues_.insert(start % kRovinShiftSpacing);
    for (const auto& [begin, end] : pieces_of(start, draws)) insert(begin, end);
  }

  // The first start from `from` on (round the cycle) congruent to the
  // draws before modulo 256 where a stream of `draws` finds its uniforms
  // free and its start residue unused.
  std::optional<std::uint64_t> place(std::uint64_t draws_before, std::uint64_t draws,
                                     std::uint64_t from) const {
    // A start is a slot times the seed spacing plus this offset. With 600 draws before and a
    // spacing of 256 the offset is 88, so the candidates are 88, 344, 600 and so on.
    const std::uint64_t offset = draws_before % kRovinSeedSpacing;
    std::uint64_t slot = from / kRovinSeedSpacing;
    for (std::uint64_t scanned = 0; scanned < kRovinSeedPoints;) {
      const std::uint64_t start = (slot + scanned) % kRovinSeedPoints * kRovinSeedSpacing + offset;
      // A used residue rules a start out even where its stretch is free: with 256 held, 524544 is
      // refused, being 256 + 2^19. So at most 2^19 / 256 = 2048 streams with draws can share one
      // offset.
      if (draws > 0 && residues_.count(start % kRovinShiftSpacing) != 0) {
        ++scanned;
        continue;
      }
      const auto end = blocked_until(start, draws);
      if (!end) return start;
      // On to the first start whose stretch begins at or past the block's end.
      const std::uint64_t distance = (*end + kRovinCycle - (start + 1) % kRovinCycle) % kRovinCycle;
      scanned += std::max<std::uint64_t>(1, (distance + kRovinSeedSpacing - 1) / kRovinSeedSpacing);
    }
    return std::nullopt;
  }

  // The pieces are disjoint, so a uniform held by several streams counts once.
  std::uint64_t held() const {
    std::uint64_t total = 0;
    for (const auto& [begin, end] : pieces_) total += end - begin;
    return total;
  }

 private:
  using Piece = std::pair<std::uint64_t, std::uint64_t>;  // [begin, end) within the cycle

  // The stretch a stream drawing `draws` from `start` holds: the states
  // after start, cut in two where it passes the cycle's end.
  static std::vector<Piece> pieces_of(std::uint64_t start, std::uint64_t draws) {
    // The start itself is not drawn. For start 16777000 and 1000 draws the stretch begins at
    // 16777001 and passes the end at 16777216, giving [16777001, 16777216) and [0, 785): 215 + 785
    // = 1000.
    const std::uint64_t first = (start + 1) % kRovinCycle;
    const std::uint64_t length = std::min(draws, kRovinCycle);
    if (first + length <= kRovinCycle) return {{first, first + length}};
    return {{first, kRovinCycle}, {0, first + length - kRovinCycle}};
  }

  // Keeps the pieces disjoint and not even touching: [101, 201) added to [1, 101) leaves the
  // single piece [1, 201). The lookups rely on this, since they examine only the neighbours of a
  // position.
  void insert(std::uint64_t begin, std::uint64_t end) {
    auto at = pieces_.upper_bound(begin);
    if (at != pieces_.begin() && std::prev(at)->second >= begin) {
      --at;
      begin = at->first;
    }
    while (at != pieces_.end() && at->first <= end) {
      end = std::max(end, at->second);
      at = pieces_.erase(at);
    }
    pieces_.emplace(begin, end);
  }

  // Where the held piece that meets a stream's stretch ends, if one does.
  std::optional<std::uint64_t> blocked_until(std::uint64_t start, std::uint64_t draws) const {
    // The comparisons are strict because the ends are exclusive: a stretch may begin exactly where
    // a held piece ends. The piece before is tried first, as it may already cover the beginning.
    for (const auto& [begin, end] : pieces_of(start, draws)) {
      auto at = pieces_.upper_bound(begin);
      if (at != pieces_.begin() && std::prev(at)->second > begin) return std::prev(at)->second;
      if (at != pieces_.end() && at->first < end) return at->second;
    }
    return std::nullopt;
  }

  std::map<std::uint64_t, std::uint64_t> pieces_;
  std::set<std::uint64_t> residues_;
};

std::string many(std::size_t count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// A given start that shares uniforms with another stream is refused.
void check_given(const StreamRequest& request, StreamKind kind, std::vector<HeldStream>& placed) {
  for (const StreamNeed& need : request.needs) {
    if (need.kind != kind || !need.given) continue;
    if (kind == StreamKind::rovak_clock) {
      const auto time = read_time_of_day(*need.given);
      if (!time) {
        throw StudyError("condition " + need.owner + ": the clock '" + *need.given +
                         "' is not a time of day HH:MM:SS or HH:MM:SS.cc");
      }
      // A clock stream can run into its own earlier states, which no comparison with other streams
      // would show, so it is tested alone first.
      if (const auto repeat = first_repeat_within(rovak_start_state(*time), need.draws)) {
        throw StudyError("condition " + need.owner + ": ROVAK's stream from --clock " +
                         *need.given + " repeats from draw " + std::to_string(*repeat) +
                         " on, within the " + std::to_string(need.draws) +
                         " draws a condition needs: choose another time");
      }
    }
    const PlannedStream stream{need.condition, need.pass,         kind,
                               *need.given,    need.draws_before, need.draws};
    // Appended after the held streams, so request.held.size() is the index of the first given one.
    // With same_seed the study's given streams carry one common label, for the sharing that is
    // then allowed among them.
    placed.push_back({need.owner, request.same_seed ? std::string(kThisStudy) : "", stream});
  }
  if (const auto shared = first_shared(placed, request.held.size())) {
    throw StudyError("the streams the template fixes share uniforms: " + shared->what +
                     (request.same_seed ? "" : " (--same-seed allows it within the study)"));
  }
}

void plan_rovin(const StreamRequest& request, std::vector<PlannedStream>& planned,
                const std::vector<HeldStream>& placed) {
  // Built anew at each call from the held and given streams alone, so the count made for the error
  // message can start without the streams placed in the loop below.
  const auto map_of_placed = [&] {
    RovinCycleMap map;
    for (const HeldStream& held : placed) {
      if (held.stream.kind != StreamKind::rovin_seed) continue;
      map.hold(rovin_start_of(held.stream, held.owner), held.stream.draws);
    }
    return map;
  };
  RovinCycleMap cycle = map_of_placed();
  const std::uint64_t held_before = cycle.held();
  // With same_seed one start serves a pass of every condition: the longest.
  std::map<int, std::uint64_t> longest;
  // The shared start is placed when the first condition needs it, so the room for the longest must
  // be known before the loop.
  for (const StreamNeed& need : request.needs)
    longest[need.pass] = std::max(longest[need.pass], need.draws);
  std::map<int, std::string> shared_start;
  std::uint64_t from = 0;
  std::size_t placed_count = 0;
  for (std::size_t i = 0; i < request.needs.size(); ++i) {
    const StreamNeed& need = request.needs[i];
    if (need.kind != StreamKind::rovin_seed || need.given) continue;
    if (need.draws > kRovinCycle) {
      throw StudyError("condition " + need.owner + ": its " + std::to_string(need.draws) +
                       " draws are more than ROVIN's whole cycle of 16777216 uniforms, so its "
                       "later samples would repeat its earlier ones: no seed fits" +
                       std::string(kLongStreamHint));
    }
    if (request.same_seed && shared_start.count(need.pass)) {
      planned[i].start = shared_start[need.pass];
      continue;
    }
    const std::uint64_t draws = request.same_seed ? longest[need.pass] : need.draws;
    // The search goes on from the end of the last stream, which packs the streams in order. It
    // wraps round the cycle, so gaps further back are still found before it gives up.
    const auto start = cycle.place(need.draws_before, draws, from);
    if (!start) {
      // How many streams of these draws the free part of the cycle holds.
      RovinCycleMap probe = map_of_placed();
      std::size_t fit = 0;
      // Places streams of this size one after another, as the loop above does, until none fits;
      // fit then counts them.
      for (std::uint64_t at = 0; const auto s = probe.place(need.draws_before, draws, at); ++fit) {
        probe.hold(*s, draws);
        at = *s + draws;
      }
      throw StudyError(
          "the streams of " + many(request.needs.size(), "condition") +
          " do not fit on ROVIN's "
          "cycle of 16777216 uniforms without sharing a uniform: for streams of " +
          std::to_string(draws) + " draws, at most " + std::to_string(fit) +
          " such conditions do (" + many(placed_count, "stream") + " of this study placed" +
          (held_before > 0 ? ", " + std::to_string(held_before) +
                                 " uniforms held by registered studies: see wbstudy streams "
                                 "--registered"
                           : std::string()) +
          "); give fewer draws or conditions, or --same-seed for common random numbers" +
          std::string(kLongStreamHint));
    }
    cycle.hold(*start, draws);
    from = *start + draws;
    ++placed_count;
    // The plan holds the answer to give the program, not the position on the cycle.
    planned[i].start = std::to_string(rovin_answer_at(static_cast<std::uint32_t>(*start)));
    if (request.same_seed) shared_start[need.pass] = planned[i].start;
  }
}

void plan_rovak(const StreamRequest& request, std::vector<PlannedStream>& planned,
                const std::vector<HeldStream>& placed) {
  std::vector<RovakStream> held;
  for (const HeldStream& h : placed) {
    if (h.stream.kind == StreamKind::rovak_clock)
      held.push_back(rovak_stream_of(h.stream, h.owner));
  }
  // The clocks are planned together in one call, so the index of each open need is kept to bring
  // clock k back to its place in the plan.
  std::vector<std::size_t> wanted;
  std::vector<std::uint64_t> draws;
  for (std::size_t i = 0; i < request.needs.size(); ++i) {
    const StreamNeed& need = request.needs[i];
    if (need.kind != StreamKind::rovak_clock || need.given) continue;
    wanted.push_back(i);
    draws.push_back(need.draws);
  }
  if (wanted.empty()) return;
  const std::vector<std::string> clocks = plan_rovak_clocks(
      draws, request.same_seed, held, kFirstPlannedSecond, request.clock_progress);
  for (std::size_t k = 0; k < wanted.size(); ++k) planned[wanted[k]].start = clocks[k];
}

// Each condition the smallest key from 1 on that no stream placed holds.
void plan_keys(const StreamRequest& request, std::vector<PlannedStream>& planned,
               const std::vector<HeldStream>& placed) {
  std::set<std::uint64_t> held;
  for (const HeldStream& h : placed) {
    if (h.stream.kind == StreamKind::philox_key) held.insert(stream_key_of(h.stream, h.owner));
  }
  std::uint64_t next = kFirstPlannedKey;
  std::optional<std::string> shared;  // with same_seed: the one key of every condition
  for (std::size_t i = 0; i < request.needs.size(); ++i) {
    const StreamNeed& need = request.needs[i];
    if (need.kind != StreamKind::philox_key || need.given) continue;
    if (shared) {
      planned[i].start = *shared;
      continue;
    }
    while (held.count(next) != 0) ++next;
    // Keys are unsigned, so stepping past the largest wraps to 0, which is below the first planned
    // key.
    if (next == 0) throw StudyError("every long stream key is held: release some studies");
    // Holding the new key makes the next need step past it: with 1, 2 and 4 held, two needs get 3
    // and 5.
    held.insert(next);
    planned[i].start = std::to_string(next);
    if (request.same_seed) shared = planned[i].start;
  }
}

}  // namespace

std::vector<PlannedStream> plan_streams(const StreamRequest& request) {
  std::vector<PlannedStream> planned;
  for (const StreamNeed& need : request.needs) {
    planned.push_back({need.condition, need.pass, need.kind, need.given.value_or(""),
                       need.draws_before, need.draws});
  }
  for (const StreamKind kind :
       {StreamKind::rovin_seed, StreamKind::rovak_clock, StreamKind::philox_key}) {
    // A fresh copy for each kind, so given streams of one kind do not reach the planner of
    // another. Held streams of other kinds are still in it, and each planner passes over them.
    std::vector<HeldStream> placed = request.held;
    check_given(request, kind, placed);
    if (kind == StreamKind::rovin_seed) plan_rovin(request, planned, placed);
    if (kind == StreamKind::rovak_clock) plan_rovak(request, planned, placed);
    if (kind == StreamKind::philox_key) plan_keys(request, planned, placed);
  }
  return planned;
}

}  // namespace wb::study
