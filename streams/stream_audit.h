#pragma once

// `wbstudy streams`: whether a set of studies shares a uniform, from the
// streams planned for their conditions, each as long as the larger of its
// plan and what the condition's runs recorded.

#include <string>
#include <vector>

#include "streams/registry.h"
#include "study/study_folder.h"

namespace wb::study {

// The streams a study's conditions hold. Streams of a study of common
// random numbers (--same-seed) may share with each other.
std::vector<HeldStream> study_streams(const Study& study);

struct StreamsAudit {
  bool shared = false;
  std::string report;  // the first shared stretch, or what was compared
};

// The studies' streams and the registered studies' (those not among them).
StreamsAudit audit_streams(const std::vector<Study>& studies,
                           const std::vector<RegisteredStudy>& registered);

}  // namespace wb::study
