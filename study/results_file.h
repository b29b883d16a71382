#pragma once

// A results file as the programs write it: M (the samplings), K (the stored
// statistics), then the M values of each statistic in turn, one number per
// line in the free format, lines ended by CR LF. Its items are read as the
// programs read a number file (data/number_items.h); each must be a number
// as a whole.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "study/study_folder.h"

namespace wb::study {

struct ResultsData {
  std::uint64_t samplings = 0;              // M
  std::vector<std::vector<double>> values;  // values[k][j]: statistic k, sampling j
};

// Reads a complete results file of `statistics` statistics. Throws
// StudyError, naming the file, when it is missing, not a number where one
// belongs, cut short (fewer numbers than its header promises, or a last line
// without its line end), longer than that, of another K, or too large for
// the memory.
ResultsData read_results_file(const std::filesystem::path& path, std::size_t statistics);

// The results of every condition of a study, results[c] for condition c:
// nullopt for one whose file cannot be read, which is told on `err` and
// clears all_read.
struct StudyResults {
  std::vector<std::optional<ResultsData>> results;
  bool all_read = true;
};
StudyResults read_study_results(const Study& study, std::ostream& err);

}  // namespace wb::study
