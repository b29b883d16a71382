#pragma once

// A condition's answers followed through the programs' dialogue, question
// by question, as the programs read them (the console's answer syntax, the
// catalogues' questions, the option table's defaults): which question each
// answer meets, where the passes begin, which answer is ROVIN's seed, and
// how many uniforms each simulation pass draws where the answers fix it.
//
// The walk follows every question asked before a pass's sampling loop and
// the continue question after it. It stops, saying where and why, at a
// loop that asks questions of its own (the keyboard source, the histogram),
// since how many answers those take depends on the values drawn.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/edition.h"

namespace wb::study {

struct AnswerLine {
  std::size_t line = 0;  // where it stands in the template (from 0)
  std::string text;
};

struct WalkedPass {
  int number = 0;                        // 1, 2, ... in the run
  bool simulation = false;               // the simulation source with a distribution
  std::optional<std::size_t> seed_line;  // the answer to ROVIN's seed question
  std::optional<std::uint64_t> draws;    // uniforms the pass draws, where fixed
  std::string draws_unknown;             // why they are not, for a simulation pass
};

struct DialogueWalk {
  std::vector<WalkedPass> passes;
  std::map<std::size_t, std::string> questions;  // answer line -> the question it answers
  std::optional<std::size_t> lost_at;            // the first answer line not followed
  std::string lost_why;
  std::optional<std::string> ran_out_at;  // the question the answers end at, if not the last
};

// Follows `answers` through the dialogue of `edition` (ROVIN asks the seed,
// ROVAK does not; p is read in the edition's precision).
DialogueWalk walk_dialogue(const Edition& edition, const std::vector<AnswerLine>& answers);

}  // namespace wb::study
