#pragma once

// The version of the workbench this wbstudy belongs to and the commit it was
// built from, as the build was configured (study/build_info.cpp.in).

#include <string>
#include <string_view>

namespace wb::study {

std::string_view workbench_version();  // "1.0.0"
// The git commit the build was configured from, or why there is none.
std::string_view build_commit();

// "1.0.0, commit 0123abc..." for records and reports.
std::string wbstudy_build();

}  // namespace wb::study
