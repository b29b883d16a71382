#pragma once

// The simulation source: its set-up dialogue and the sample it draws each
// sampling from one of 17 distributions through the edition's UniformSource.

#include <cstdint>
#include <optional>

#include "simulation/sample_request.h"

namespace wb {

struct PassSettings;
struct SamplingContext;
struct State;

// The simulation source's set-up: ROVIN's seed when the source answer is
// exactly 2, then N, M, the distribution and its parameters. Parameters are
// set when the code equals a distribution's code exactly.
void simulation_dialogue(State& state);
// Fills X(1..floor(N)) of sampling j's records from the distribution
// whose code is the rounded distribution_code, drawing from the sampling's
// uniforms (told where sampling j starts); a code with no distribution
// leaves the sample as it is.
void generate_sample(const SamplingContext& context, std::int64_t sampling);
// What generate_sample draws from: the rounded code, the edition's
// formulas, the parameters with p in the edition's precision.
SampleRequest sample_request(const PassSettings& pass);
// The uniforms a sample of `values` values of the pass's distribution
// takes, when that is known before they are drawn (all but geometric and
// Poisson) and fits in 64 bits.
std::optional<std::uint64_t> uniforms_per_sample(const PassSettings& pass, std::int64_t values);
// At the end of a pass's sampling loop: when the pass's uniform stream
// repeated, the generator's line on standard error, after the screen so
// far; when WORKBENCH_DRAWS names a file, the line "pass P uniforms D"
// appended to it (P the pass in the run, D the uniforms the pass drew), a
// file that cannot be written costing a line on standard error. Nothing
// else of the run changes.
void report_pass_stream(State& state);

}  // namespace wb
