#pragma once

// Planning the streams of a study's conditions: a seed answer for each
// ROVIN simulation pass, a clock reading for each ROVAK condition, so that
// no two streams share a uniform, neither with each other nor with the
// streams other studies hold, and no two ROVIN streams start a multiple of
// 2^19 draws apart (see study/rovin_seeds.h); a long stream key for each
// condition on the long stream, one that no other stream holds. Streams the
// template fixes itself (a seed answer, clock or key of the user's own) are
// checked the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/rovak_clocks.h"
#include "study/streams.h"

namespace wb::study {

// What one stream of one condition asks for.
struct StreamNeed {
  std::string condition;  // the condition's id
  std::string owner;      // "c003 (N=40) pass 2", for messages
  int pass = kEveryPass;
  StreamKind kind = StreamKind::rovin_seed;
  std::optional<std::string> given;  // the start the template fixes; none: planned
  std::uint64_t draws_before = 0;
  std::uint64_t draws = 0;
};

struct StreamRequest {
  std::vector<StreamNeed> needs;
  bool same_seed = false;             // one start per pass for every condition
  std::vector<HeldStream> held;       // what other studies hold
  ClockProgress clock_progress = {};  // told as ROVAK clocks are tried
};

// The planned streams, one per need in order. Throws StudyError when they
// do not fit, a given start shares uniforms with another stream, or a
// given clock's stream repeats within its draws.
std::vector<PlannedStream> plan_streams(const StreamRequest& request);

}  // namespace wb::study
