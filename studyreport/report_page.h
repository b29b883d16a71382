#pragma once

// `wbstudy report`: one HTML file that holds a whole study, readable in any
// browser with scripts off and without a network: the design (factors,
// conditions, M, streams, the template), the summary with every measure's
// Monte Carlo SE and warnings, the figures as inline SVG, and the record of
// how every file was made (versions, commit, machines, threads, command
// lines, each condition's answers and the SHA-256 of each file it wrote).
// The page loads nothing: its own policy forbids every fetch.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "study/results_file.h"
#include "study/study_folder.h"
#include "summary/summary.h"

namespace wb::studyreport {

struct ReportRequest {
  std::vector<std::string> command;         // the report's own command line
  std::optional<std::string> against;       // the factor the measures are plotted against
  std::vector<std::size_t> box_statistics;  // indexes of Study::labels
  std::string program;                      // the edition's program now, and its first
  std::string program_version;              //   --version line (empty when unknown)
};

// The first line `program --version` prints; empty when it says nothing.
std::string program_version(const std::filesystem::path& program);

// The page. Throws StudyError for an --against that names no factor.
std::string report_page(const study::Study& study, const summary::Summary& summary,
                        const std::vector<std::optional<study::ResultsData>>& results,
                        const ReportRequest& request);

}  // namespace wb::studyreport
