#pragma once

// The summary as CSV (RFC 4180): the wide form, a record per condition and
// statistic, and the long form, a record per measure.

#include <string>

#include "study/study_folder.h"
#include "summary/summary.h"

namespace wb::summary {

// A figure as the CSVs give it: ten significant digits, "Inf" or "-Inf",
// and empty where it is undefined.
std::string csv_number(long double value);

// RFC 4180, one record per condition and statistic (and per interval): the
// condition's values as columns, then the columns of the earlier summary
// (mean, bias, emp. SE, MSE, rel. eff., each with its formula MCSE), then
// the jackknife MCSEs and every other measure; empty where undefined.
std::string summary_csv(const study::Study& study, const Summary& summary);

// RFC 4180, one record per condition, statistic (or interval name) and
// measure: condition, the factors, statistic, measure, estimate, mcse,
// mcse_method, warning.
std::string summary_long_csv(const study::Study& study, const Summary& summary);

}  // namespace wb::summary
