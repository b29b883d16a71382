#pragma once

// `wbstudy streams` and `wbstudy release`: the registry's side of the
// command line.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace wb::study {

// Whether the studies in `dirs` (and with `registered`, the registry's)
// share a uniform: what was compared on `out`, or the first shared stretch
// on `err`. Returns the exit status, 1 where a uniform is shared. Throws
// StudyError when there is nothing to compare or a study cannot be read.
int streams_command(const std::vector<std::string>& dirs, bool registered, std::ostream& out,
                    std::ostream& err);

// Removes a study's entry from the registry at `registry`: the one its
// study.txt names, else (the folder gone) the one registered for its
// folder; told on `err`. Throws StudyError where there is none.
void release_streams(const std::filesystem::path& registry, const std::string& dir,
                     std::ostream& err);

}  // namespace wb::study
