#pragma once

#include <memory>

#include "console/console.h"
#include "machine/worker_pool.h"
#include "records/distribution_parameters.h"
#include "records/edition.h"
#include "records/histogram_state.h"
#include "records/inference_inputs.h"
#include "records/rescale_parameters.h"
#include "records/result_records.h"
#include "records/run_state.h"
#include "records/sampling_records.h"
#include "records/uniform_source.h"

namespace wb {

// The shared records of a run, gathered in one object that every operation
// receives. They live from program start to program end and carry over
// from pass to pass.
struct State {
  State(const Edition& edition_choice, Console& console_layer)
      : edition(edition_choice),
        console(console_layer),
        uniform(edition_choice.make_uniform_source ? edition_choice.make_uniform_source()
                                                   : nullptr),
        sampling(edition_choice.precision) {}

  const Edition& edition;
  Console& console;
  std::unique_ptr<UniformSource> uniform;

  // The records of the whole pass.
  RunState run;
  OptionSet options;
  ChoiceList choices;
  InferenceInputs inference;
  ResultMatrix matrix;
  // The previous pass's results, read by a memory pass that stores into the
  // matrix itself (option 8), so it never reads its own results.
  ResultMatrix memory_copy;
  DistributionParameters distribution;
  RescaleParameters rescale;
  HistogramState histogram;

  // The records of the sampling in hand: the sample, N and what the
  // statistics work in.
  SamplingRecords sampling;

  // The threads that compute beside the main one (the samplings of a pass,
  // the results file's text), kept from the first pass that asks for them
  // to the end of the run.
  WorkerPool workers;

  // The one way to change X(0..) and N; see SampleChange.
  SampleChange change_sample(SampleChange::Kind kind = SampleChange::Kind::same_sample) {
    return SampleChange(sampling.sample, kind);
  }
  const SampleBuffer& sample() const { return sampling.sample; }
};

}  // namespace wb
