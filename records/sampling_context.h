#pragma once

#include "records/state.h"

namespace wb {

// What a sampling reads of its pass: set before the sampling loop and the
// same for every sampling of it.
struct PassSettings {
  explicit PassSettings(const State& pass)
      : edition(pass.edition),
        options(pass.options),
        choices(pass.choices),
        inference(pass.inference),
        distribution(pass.distribution),
        rescale(pass.rescale),
        sampling_count(pass.run.sampling_count),
        choice_count(pass.run.choice_count),
        pi(pass.run.pi) {}

  const Edition& edition;
  const OptionSet& options;
  const ChoiceList& choices;
  const InferenceInputs& inference;
  const DistributionParameters& distribution;
  const RescaleParameters& rescale;
  float sampling_count;  // M
  float choice_count;    // K
  double pi;             // ROVAK's 4 atan(1) of the pass
};

// What one sampling may read and write: the pass's settings, its own
// records (the sample and N, the statistics' scratch, workspace and
// results) and the uniforms it draws. The loop on one thread gives it the
// pass's records and generator; a sampling computed on another thread has
// records and a generator copy of its own beside the same settings. A
// sampling reaches nothing else, so no record of the run can make it come
// out differently on another thread.
struct SamplingContext {
  SamplingContext(const PassSettings& pass, SamplingRecords& own_records,
                  UniformSource* own_uniform)
      : settings(pass), records(own_records), uniform(own_uniform) {}
  // The pass's own records and generator.
  explicit SamplingContext(State& pass)
      : SamplingContext(PassSettings(pass), pass.sampling, pass.uniform.get()) {}

  PassSettings settings;
  SamplingRecords& records;
  UniformSource* uniform;  // null for an edition that draws nothing

  SampleChange change_sample(SampleChange::Kind kind = SampleChange::Kind::same_sample) const {
    return SampleChange(records.sample, kind);
  }
};

}  // namespace wb
