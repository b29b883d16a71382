#pragma once

// `wbstudy verify`: the proof that a study repeats byte for byte. Chosen
// conditions run again, with their own answers and so their own streams, in
// a scratch copy of the study; every file each wrote must have the SHA-256
// recorded when it first ran (study/run_record.h), and so must the file in
// the study now. Where one differs the message names the condition, the file
// and its first differing line.

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "study/study_folder.h"

namespace wb::studyreport {

struct VerifyRequest {
  std::vector<std::string> conditions;  // ids or numbers from 1; empty: every one
  std::optional<std::size_t> sample;    // instead, this many chosen at random
  std::filesystem::path program;
  std::optional<int> jobs;
};

// The conditions to verify. Throws StudyError for one the study lacks or a
// sample larger than the study.
std::vector<const study::Condition*> chosen_conditions(const study::Study& study,
                                                       const VerifyRequest& request);

// One file's verdict.
struct FileCheck {
  std::string name;
  std::string problem;  // empty when the study's file and the rerun's are as recorded
};

// The first line where two texts differ, in words: "line 17: the study's
// has ' .1234', the rerun's ' .1235'"; `first` and `second` name them.
std::string first_difference(const std::string& a, const std::string& b, const std::string& first,
                             const std::string& second);

// Compares the recorded files of a condition with those in `study_folder`
// and those the rerun left in `rerun_folder`.
std::vector<FileCheck> compare_condition(const std::filesystem::path& study_folder,
                                         const std::filesystem::path& rerun_folder);

// Runs the check. Returns the exit status: 0 when every chosen condition's
// files are as recorded.
int verify_study(const study::Study& study, const VerifyRequest& request, std::ostream& out,
                 std::ostream& err);

}  // namespace wb::studyreport
