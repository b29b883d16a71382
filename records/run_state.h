#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/file_name.h"

namespace wb {

// The source menu's codes, as source_kind rounds.
inline constexpr int kFileSource = 1;
inline constexpr int kSimulationSource = 2;
inline constexpr int kKeyboardSource = 3;
inline constexpr int kMemorySource = 4;

// The scalars of a run. Numbers are single precision, as the dialogue reads
// them; texts start empty. N is held with the sample (SampleBuffer); the
// sampling index j and the choice position i are the driver's loop
// counters, passed on to what needs them.
struct RunState {
  float sampling_count = 0;  // M
  float choice_count = 0;    // K
  float source_kind = 0;     // the source menu answer as entered
  std::string answer;
  FileName echo_file_name;
  FileName result_file_name;
  FileName source_file_name;
  std::string memory_flag;  // "y", "n" or empty
  double pi = 0;            // ROVAK: 4 atan(1), set at every pass start
  std::uint64_t pass = 0;   // the pass under way, 1, 2, ... in the run

  // M and K of the last pass that stored its results in the matrix: what a
  // memory set-up takes.
  float stored_sampling_count = 0;
  float stored_choice_count = 0;
};

// The eight input/output options, held twice: `shown` is what the option
// dialogue prints and toggles, `in_force` what every other step reads.
struct OptionSet {
  static constexpr std::array<bool, 9> kDefaults{false, true, false, false, false,
                                                 true,  true, false, false};
  std::array<bool, 9> shown = kDefaults;  // index 1..8; true is "y"
  std::array<bool, 9> in_force = kDefaults;

  bool on(int option) const { return in_force[static_cast<std::size_t>(option)]; }
};

// Option numbers, for readability at the places that test them.
namespace option {
inline constexpr int kInputToMonitor = 1;
inline constexpr int kInputToPrinter = 2;
inline constexpr int kInputToFile = 3;
inline constexpr int kInputReexpressed = 4;
inline constexpr int kInputAnalysed = 5;
inline constexpr int kOutputToMonitor = 6;
inline constexpr int kOutputToPrinter = 7;
inline constexpr int kOutputToFile = 8;
}  // namespace option

// The statistic codes chosen for a pass, positions 1..K, held as entered.
// Grows as needed; positions never entered read as 0.
class ChoiceList {
 public:
  float at(std::int64_t position) const {
    return position >= 0 && static_cast<std::size_t>(position) < codes_.size()
               ? codes_[static_cast<std::size_t>(position)]
               : 0.0f;
  }
  void set(std::int64_t position, float code);

 private:
  std::vector<float> codes_ = std::vector<float>(31, 0.0f);
};

}  // namespace wb
