#pragma once

// A results file as the programs write it: M (the samplings), K (the stored
// statistics), then the M values of each statistic in turn, one number per
// line in the free format, lines ended by CR LF.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace wb::study {

struct ResultsData {
  std::uint64_t samplings = 0;                // M
  std::vector<std::vector<double>> values;    // values[k][j]: statistic k, sampling j
};

// Reads a complete results file of `statistics` statistics. Throws
// StudyError, naming the file, when it is missing, not a number where one
// belongs, cut short (fewer lines than its header promises, or a last line
// without its line end), longer than that, or of another K.
ResultsData read_results_file(const std::filesystem::path& path, std::size_t statistics);

}  // namespace wb::study
