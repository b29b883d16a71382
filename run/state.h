#pragma once

#include <memory>

#include "console/console.h"
#include "data/rescale_parameters.h"
#include "data/sample_buffer.h"
#include "report/histogram_state.h"
#include "report/result_records.h"
#include "run/edition.h"
#include "run/run_state.h"
#include "simulation/distribution_parameters.h"
#include "simulation/uniform_source.h"
#include "statistics/stat_scratch.h"
#include "statistics/stat_workspace.h"

namespace wb {

// The shared records of a run, gathered in one object that every operation
// receives. They live from program start to program end and carry over
// from pass to pass.
struct State {
  State(const Edition& edition_choice, Console& console_layer)
      : edition(edition_choice),
        console(console_layer),
        uniform(edition_choice.make_uniform_source()),
        results(edition_choice.precision) {}

  const Edition& edition;
  Console& console;
  std::unique_ptr<UniformSource> uniform;

  RunState run;
  OptionSet options;
  ChoiceList choices;
  SampleBuffer sample;
  ResultTable results;
  ResultMatrix matrix;
  LabelTable labels;
  StatScratch scratch;
  InferenceInputs inference;
  StatWorkspace stat_workspace;
  DistributionParameters distribution;
  RescaleParameters rescale;
  HistogramState histogram;
  // The previous pass's results, read by a memory pass that stores into the
  // matrix itself (option 8), so it never reads its own results.
  ResultMatrix memory_copy;

  // The one way to change X(0..) and N; see SampleChange.
  SampleChange change_sample(SampleChange::Kind kind = SampleChange::Kind::same_sample) {
    return SampleChange(sample, run.sample_size, kind);
  }

  // Rounds a value to the edition's precision for the fields that have it.
  double to_edition_precision(long double value) const {
    return round_to_kind(value, edition.precision);
  }
};

}  // namespace wb
