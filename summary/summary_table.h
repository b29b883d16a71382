#pragma once

// The summary as an aligned text table, and its warnings as notes.

#include <cstddef>
#include <string>
#include <vector>

#include "study/study_folder.h"
#include "summary/summary.h"

namespace wb::summary {

enum class Layout {
  blocks,  // one block of measures at a time, each within `width` columns
  wide,    // every measure of a statistic on one line, the first columns as they always were
};

// The aligned text table: each condition by id and factor values, each
// statistic by label, every measure with its MCSE in parentheses (its
// method named in the header where it is not a formula), a '!' beside a
// measure with a warning and the warnings listed below.
std::string summary_table(const study::Study& study, const Summary& summary, Layout layout,
                          std::size_t width = 80);

// The warnings of a summary: one note per condition and statistic (or
// interval, or model SE) with any, each kurtosis once with the measures it
// concerns ("kurtosis 115 (mean, bias)"), then the formula MCSEs that are
// off, each with its measure ("formula MCSE off by 10.1x (emp. SE)").
struct WarningNote {
  std::size_t condition;
  std::string name;  // the statistic, interval or model SE
  std::string text;
};
std::vector<WarningNote> warning_notes(const study::Study& study, const Summary& summary);

}  // namespace wb::summary
