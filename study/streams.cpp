/*
 * Converts planned streams to CSV text and back, and finds the first pair of held streams that
 * draw the same uniforms. The comparison sorts the streams by kind into lists of indexes, then
 * gives each list to a search suited to that kind: a sweep over ROVIN's cycle, a growing set of
 * ROVAK streams, or a sort of the long stream keys. Each search turns the start text into a place
 * as it goes, so a start that cannot be read throws from inside the comparison. Results carry
 * indexes into the caller's vector, and nothing is kept between calls.
 */
#include "study/streams.h"

#include <algorithm>
#include <charconv>

#include "study/csv.h"
#include "study/rovak_clocks.h"
#include "study/rovin_seeds.h"
#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

// Reading compares the whole header with this one, so its names and order must stay in step with
// the fields streams_csv writes and the f[0] to f[5] that streams_from_records takes.
const std::vector<std::string> kHeader{"condition", "pass",         "kind",
                                       "start",     "draws_before", "draws"};

// Takes the text only if the number uses all of it and fits 16 signed bits: "-5" gives -5, while
// "12x", " 12", "+5" and "32768" give nothing.
std::optional<std::int16_t> seed_answer_of(std::string_view text) {
  std::int16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A ROVIN stream's stretch of the cycle: positions first .. first + length
// - 1, modulo the cycle.
struct Stretch {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// The start is the position before the first draw, so draw 1 lies one position further on. A
// stream longer than the cycle only comes back to positions it already has, so its length is
// capped at one cycle; a stretch then passes the cycle's end at most once and one cut is enough.
Stretch rovin_stretch(const HeldStream& held) {
  const std::uint64_t start = rovin_start_of(held.stream, held.owner);
  return {(start + 1) % kRovinCycle, std::min(held.stream.draws, kRovinCycle)};
}

// Pairs that are not reported.
struct Exempt {
  // A reference, so an Exempt must not outlive the vector it was made from.
  const std::vector<HeldStream>& streams;
  std::size_t checked_from;
  bool operator()(std::size_t a, std::size_t b) const {
    if (a < checked_from && b < checked_from) return true;
    // Two streams with empty groups do not count as being of one group, so they are still
    // compared.
    return !streams[a].group.empty() && streams[a].group == streams[b].group;
  }
};

std::string draw_range(std::uint64_t from, std::uint64_t to) {
  return from == to ? "draw " + std::to_string(from)
                    : "draws " + std::to_string(from) + " to " + std::to_string(to);
}

// Overlapping stretches, found by a sweep over the cycle in order of
// position (a stretch past the cycle's end is cut in two).
std::optional<SharedStretch> first_shared_rovin(const std::vector<HeldStream>& streams,
                                                const std::vector<std::size_t>& members,
                                                const Exempt& exempt) {
  struct Piece {
    std::uint64_t begin, end;  // positions, end excluded, within the cycle
    std::size_t index;
  };
  std::vector<Piece> pieces;
  // Indexed by stream, not by place in `members`, so that draw_of can look a stretch up from a
  // piece's index.
  std::vector<Stretch> stretches(streams.size());
  for (const std::size_t i : members) {
    const Stretch s = stretches[i] = rovin_stretch(streams[i]);
    // A stream with no draws covers no position and can share none.
    if (s.length == 0) continue;
    const std::uint64_t end = s.first + s.length;
    pieces.push_back({s.first, std::min(end, kRovinCycle), i});
    // With a cycle of 100, a stretch from 95 of length 10 has end 105 and gives the pieces 95 to
    // 100 and 0 to 5, ends excluded. One that ends exactly at 100 gives no second piece.
    if (end > kRovinCycle) pieces.push_back({0, end - kRovinCycle, i});
  }
  // The sweep needs the pieces by begin; breaking ties by index makes the pair reported the same
  // from run to run.
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.index < b.index;
  });
  std::vector<Piece> open;  // pieces that may still reach a later one
  for (const Piece& piece : pieces) {
    // Ends are excluded, so a piece ending where this one begins only touches it. What stays open
    // began no later than this piece and ends after its begin, so it overlaps it without a further
    // test.
    std::erase_if(open, [&](const Piece& o) { return o.end <= piece.begin; });
    for (const Piece& o : open) {
      // An exempt pair is passed over, not taken as the end of the search: another open piece may
      // still overlap this one.
      if (o.index == piece.index || exempt(o.index, piece.index)) continue;
      const std::uint64_t from = piece.begin;
      const std::uint64_t to = std::min(o.end, piece.end) - 1;
      // Turns a position back into a draw number counted from 1. Adding the cycle first keeps the
      // unsigned difference from going below zero: with a cycle of 100 and a stretch from 95,
      // position 2 gives (2 + 100 - 95) % 100 + 1, which is draw 8.
      const auto draw_of = [&](std::size_t i, std::uint64_t position) {
        return (position + kRovinCycle - stretches[i].first) % kRovinCycle + 1;
      };
      return SharedStretch{o.index, piece.index,
                           draw_range(draw_of(o.index, from), draw_of(o.index, to)) + " of " +
                               streams[o.index].owner + " are " +
                               draw_range(draw_of(piece.index, from), draw_of(piece.index, to)) +
                               " of " + streams[piece.index].owner + " (ROVIN's cycle from " +
                               std::to_string(from) + " to " + std::to_string(to) + ")"};
    }
    open.push_back(piece);
  }
  return std::nullopt;
}

// Keys held twice: the first such key, then the first two holders.
std::optional<SharedStretch> first_shared_key(const std::vector<HeldStream>& streams,
                                              const std::vector<std::size_t>& members,
                                              const Exempt& exempt) {
  std::vector<std::pair<std::uint64_t, std::size_t>> keys;
  for (const std::size_t i : members)
    keys.emplace_back(stream_key_of(streams[i].stream, streams[i].owner), i);
  // Pairs sort by key and then by index, so equal keys stand side by side and `first` is the lower
  // index.
  std::sort(keys.begin(), keys.end());
  for (std::size_t a = 0; a < keys.size(); ++a) {
    for (std::size_t b = a + 1; b < keys.size() && keys[b].first == keys[a].first; ++b) {
      const std::size_t first = keys[a].second, second = keys[b].second;
      // Going on matters when a key has three holders: if the first two are of one group, the
      // first and third may still be a pair to report.
      if (exempt(first, second)) continue;
      return SharedStretch{first, second,
                           streams[first].owner + " and " + streams[second].owner +
                               " both draw from the long stream's key " +
                               std::to_string(keys[a].first) +
                               ", so every sampling of theirs draws the same uniforms"};
    }
  }
  return std::nullopt;
}

// Examines each stream against those held before it, then holds it too. The set knows streams by
// the order they were held, which is their order in `members`, so its numbers must go through
// `members` to become indexes into `streams`.
std::optional<SharedStretch> first_shared_rovak(const std::vector<HeldStream>& streams,
                                                const std::vector<std::size_t>& members,
                                                const Exempt& exempt) {
  RovakStreamSet held;
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::size_t i = members[k];
    const RovakStreamSet::Look look{false, true,
                                    [&](std::size_t h) { return exempt(members[h], i); }};
    const auto examined = held.examine(rovak_stream_of(streams[i].stream, streams[i].owner), look);
    if (const auto& met = examined.shared) {
      const std::size_t j = members[met->held];
      return SharedStretch{j, i,
                           "draw " + std::to_string(met->held_draw) + " of " + streams[j].owner +
                               " is draw " + std::to_string(met->draw) + " of " + streams[i].owner +
                               ", and the streams run together from there"};
    }
    // Must run once for each member that met nothing; a skipped call would put the set's numbering
    // out of step with `members`.
    held.hold_examined();
  }
  return std::nullopt;
}

}  // namespace

// These texts are stored in streams.csv and read back by stream_kind_named, so changing one makes
// existing files unreadable.
std::string_view stream_kind_text(StreamKind kind) {
  switch (kind) {
    case StreamKind::rovin_seed:
      return "rovin-seed";
    case StreamKind::rovak_clock:
      return "rovak-clock";
    case StreamKind::philox_key:
      return "philox-key";
  }
  return "";
}

std::optional<StreamKind> stream_kind_named(std::string_view text) {
  // A new kind must be added to this list as well, or its text can be written but not read.
  for (const StreamKind kind :
       {StreamKind::rovin_seed, StreamKind::rovak_clock, StreamKind::philox_key}) {
    if (text == stream_kind_text(kind)) return kind;
  }
  return std::nullopt;
}

std::string streams_csv(const std::vector<PlannedStream>& streams) {
  std::string text = csv_record(kHeader);
  for (const PlannedStream& s : streams) {
    // Pass 0 stands for all passes and is written as a word, since the reader refuses the number
    // 0.
    text += csv_record({s.condition, s.pass == kEveryPass ? "every" : std::to_string(s.pass),
                        std::string(stream_kind_text(s.kind)), s.start,
                        std::to_string(s.draws_before), std::to_string(s.draws)});
  }
  return text;
}

std::vector<PlannedStream> parse_streams_csv(std::string_view text, const std::string& source) {
  return streams_from_records(parse_csv(text, source), 0, source);
}

// Records before the header are not looked at, but they do count in the line numbers of the
// messages.
std::vector<PlannedStream> streams_from_records(
    const std::vector<std::vector<std::string>>& records, std::size_t header,
    const std::string& source) {
  if (records.size() <= header || records[header] != kHeader) {
    throw StudyError(source + ": line " + std::to_string(header + 1) +
                     " must be the header 'condition,pass,kind,...'");
  }
  std::vector<PlannedStream> streams;
  for (std::size_t r = header + 1; r < records.size(); ++r) {
    const auto& f = records[r];
    const auto bad = [&] {
      return StudyError(source + " line " + std::to_string(r + 1) + ": not a planned stream");
    };
    // Comes before any use of f[0] to f[5], which a short record would not have.
    if (f.size() != kHeader.size()) throw bad();
    PlannedStream s;
    s.condition = f[0];
    const auto pass = whole_number(f[1]);
    // The upper bound also keeps the cast to int below within range.
    if (f[1] != "every" && (!pass || *pass == 0 || *pass > 1000000)) throw bad();
    s.pass = f[1] == "every" ? kEveryPass : static_cast<int>(*pass);
    const auto kind = stream_kind_named(f[2]);
    const auto before = whole_number(f[4]);
    const auto draws = whole_number(f[5]);
    if (!kind || !before || !draws) throw bad();
    s.kind = *kind;
    // Kept as text and not checked here: a start that cannot be read is found only when the stream
    // is placed.
    s.start = f[3];
    s.draws_before = *before;
    s.draws = *draws;
    streams.push_back(std::move(s));
  }
  return streams;
}

// Streams of different kinds are not compared with each other. ROVIN pairs come first, then ROVAK,
// then keys, and the first pair found ends the search.
std::optional<SharedStretch> first_shared(const std::vector<HeldStream>& streams,
                                          std::size_t checked_from) {
  std::vector<std::size_t> rovin, rovak, keys;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    switch (streams[i].stream.kind) {
      case StreamKind::rovin_seed:
        rovin.push_back(i);
        break;
      case StreamKind::rovak_clock:
        rovak.push_back(i);
        break;
      case StreamKind::philox_key:
        keys.push_back(i);
        break;
    }
  }
  const Exempt exempt{streams, checked_from};
  // Streams only of those not checked against each other need no look.
  const auto any_checked = [&](const std::vector<std::size_t>& members) {
    // The lists are filled in rising order, so the last member is the largest index. With
    // `checked_from` 5, members 0 and 3 need no search, and their starts are then not read either.
    return !members.empty() && members.back() >= checked_from;
  };
  if (any_checked(rovin)) {
    if (auto shared = first_shared_rovin(streams, rovin, exempt)) return shared;
  }
  if (any_checked(rovak)) {
    if (auto shared = first_shared_rovak(streams, rovak, exempt)) return shared;
  }
  if (!any_checked(keys)) return std::nullopt;
  return first_shared_key(streams, keys, exempt);
}

std::uint64_t rovin_start_of(const PlannedStream& stream, const std::string& owner) {
  const auto answer = seed_answer_of(stream.start);
  if (!answer) throw StudyError(owner + ": '" + stream.start + "' is not a ROVIN seed answer");
  return rovin_start_position(*answer, stream.draws_before);
}

// Takes only the reading and the draws; `draws_before` plays no part, as each pass starts again
// from the reading.
RovakStream rovak_stream_of(const PlannedStream& stream, const std::string& owner) {
  const auto time = read_time_of_day(stream.start);
  if (!time) throw StudyError(owner + ": '" + stream.start + "' is not a clock reading");
  return {rovak_start_state(*time), stream.draws};
}

std::uint64_t stream_key_of(const PlannedStream& stream, const std::string& owner) {
  const auto key = whole_number(stream.start);
  if (!key) {
    throw StudyError(owner + ": '" + stream.start +
                     "' is not a long stream key (a whole number from 0 to "
                     "18446744073709551615)");
  }
  return *key;
}

}  // namespace wb::study
