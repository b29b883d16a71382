#pragma once

// `wbstudy report` and `wbstudy verify` as their command lines give them.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "summary/summary_request.h"

namespace wb::studyreport {

struct ReportCommand {
  std::string dir;
  std::string output;  // the page
  summary::SummaryOptions options;
  std::optional<std::string> against;
  std::vector<std::string> box;  // labels; empty: every statistic
  bool allow_overdrawn = false;
};

// Writes the page, told on `err`, as are a program that cannot be named
// and each condition whose results cannot be read; `command_line` is the
// page's record of how it was made. Returns the exit status: 0 when every
// condition's results were read. Throws StudyError.
int report_command(const ReportCommand& command, const std::vector<std::string>& command_line,
                   std::ostream& err);

struct VerifyCommand {
  std::string dir;
  std::vector<std::string> conditions;  // ids or numbers from 1; empty: every one
  std::optional<std::size_t> sample;
  std::optional<std::string> program;
  std::optional<int> jobs;
};

// Reruns the conditions and compares every file with its record. Returns
// the exit status; throws StudyError.
int verify_command(const VerifyCommand& command, std::ostream& out, std::ostream& err);

}  // namespace wb::studyreport
