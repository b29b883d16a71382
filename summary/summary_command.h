#pragma once

// `wbstudy summary` as its command line gives it.

#include <iosfwd>
#include <optional>
#include <string>

#include "summary/summary_request.h"

namespace wb::summary {

struct SummaryCommand {
  std::string dir;
  SummaryOptions options;
  std::optional<std::string> csv;  // also the figures as CSV, in this file
  bool long_csv = false;           // the CSV of one record per measure
  bool wide = false;               // the wide table
  bool allow_overdrawn = false;
};

// The table on `out`; the CSV written where asked, told on `err`, as is
// each condition whose results cannot be read. Returns the exit status: 0
// when every condition's results were read. Throws StudyError for options
// that do not fit the study and for an overdrawn study not allowed.
int summary_command(const SummaryCommand& command, std::ostream& out, std::ostream& err);

}  // namespace wb::summary
