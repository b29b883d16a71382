#pragma once

// The streams of uniforms a study's conditions hold, as planned, and
// whether streams share a uniform.
//
// A ROVIN stream is the stretch of the generator's one cycle that a pass
// draws from its seed answer; each simulation pass of a condition holds its
// own. A ROVAK stream is what every pass of a condition draws from its
// clock reading (each pass starts again from the reading), so a condition
// holds one. Two ROVIN stretches share a uniform when they overlap on the
// cycle; two ROVAK streams when one meets a state of the other, and from
// there on they run together. A long stream key (philox-key) is what every
// pass of a condition draws from under its key: each sampling of each pass
// has a stream of its own there, never exhausted, so the key has no planned
// stretch (its draws are 0) and two conditions share uniforms exactly when
// they share a key, whichever edition draws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/rovak_clocks.h"

namespace wb::study {

enum class StreamKind { rovin_seed, rovak_clock, philox_key };

// "rovin-seed", "rovak-clock", "philox-key"
std::string_view stream_kind_text(StreamKind kind);
std::optional<StreamKind> stream_kind_named(std::string_view text);

// Every pass of a condition: ROVAK's stream, a key's.
inline constexpr int kEveryPass = 0;

// One planned stream of one condition.
struct PlannedStream {
  std::string condition;  // its id
  int pass = kEveryPass;  // 1, 2, ... for ROVIN
  StreamKind kind = StreamKind::rovin_seed;
  std::string start;               // the seed answer, clock reading or key, as the program takes it
  std::uint64_t draws_before = 0;  // ROVIN: the run's draws before the pass
  std::uint64_t draws = 0;         // the uniforms planned for it

  bool operator==(const PlannedStream&) const = default;
};

// streams.csv: a header and one record per planned stream.
std::string streams_csv(const std::vector<PlannedStream>& streams);
// Throws StudyError naming `source` and the line of a bad record.
std::vector<PlannedStream> parse_streams_csv(std::string_view text, const std::string& source);
// The same from CSV records, the header at records[header].
std::vector<PlannedStream> streams_from_records(
    const std::vector<std::vector<std::string>>& records, std::size_t header,
    const std::string& source);

// A stream, placed where it draws, and whose it is.
struct HeldStream {
  std::string owner;  // "DIR c003 (N=40) pass 2", for messages
  std::string group;  // streams of one group may share (a study of common random numbers)
  PlannedStream stream;
};

// Two streams that share uniforms, described for the user.
struct SharedStretch {
  std::size_t first = 0;  // indexes into the streams compared
  std::size_t second = 0;
  std::string what;  // which uniforms they share
};

// The first pair of streams (in order of where they draw) that share a
// uniform, leaving out pairs of one non-empty group and pairs of streams
// both before `checked_from`; nothing when none do. Throws StudyError for a
// stream that cannot be placed (a bad seed answer or clock reading).
std::optional<SharedStretch> first_shared(const std::vector<HeldStream>& streams,
                                          std::size_t checked_from = 0);

// Where a ROVIN stream starts on the cycle (the position of the state before
// its first draw), and a ROVAK stream's start state and draws. Throw
// StudyError, naming `owner`, for a start that is not a seed answer or a
// clock reading.
std::uint64_t rovin_start_of(const PlannedStream& stream, const std::string& owner);
RovakStream rovak_stream_of(const PlannedStream& stream, const std::string& owner);
// A long stream's key, 0 .. 2^64 - 1; throws StudyError naming `owner` for
// a start that is not one.
std::uint64_t stream_key_of(const PlannedStream& stream, const std::string& owner);

}  // namespace wb::study
