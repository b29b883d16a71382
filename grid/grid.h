#pragma once

// `wbstudy grid`: the conditions of a design (design.h), each with its
// answers and, where the templates ask, its planned seed answers or clock,
// whose streams share no uniform with each other or with the streams the
// registry's studies hold.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "grid/design.h"
#include "study/rovak_clocks.h"
#include "study/streams.h"
#include "study/study_folder.h"
#include "study/study_template.h"

namespace wb::study {

struct GridTemplate {
  StudyTemplate parsed;
  std::string text;  // as read, for the study's copy
};

struct GridRequest {
  std::vector<Factor> factors;
  std::vector<Exclusion> exclusions;
  std::optional<std::uint64_t> draws;  // uniforms a pass of a condition draws, when given
  bool same_seed = false;              // one seed (or clock) for every condition
  std::vector<HeldStream> held;        // the streams other studies hold
  ClockProgress clock_progress;        // told as ROVAK clocks are tried
};

struct GridPlan {
  Study study;                       // dir, labels, columns, conditions, streams
  std::vector<std::string> answers;  // answers.txt of each condition
  std::vector<std::pair<std::string, std::string>> template_copies;  // file name, text
  std::vector<std::string> warnings;
};

// Throws StudyError for templates that do not agree (labels, results file,
// edition), a design that cannot be made, a {seed} that answers no seed
// question, a stream whose draws the answers do not fix and --draws does
// not give, --draws below what the answers draw, and streams that do not
// fit or that the template fixes to shared uniforms.
GridPlan plan_grid(const std::vector<GridTemplate>& templates, const GridRequest& request,
                   const std::filesystem::path& dir);

// Writes the planned study into dir, which must not exist or be empty (a
// study already there is never overwritten).
void write_grid(const GridPlan& plan);

// Plans the study and writes it; with the registry at `registry`, plans
// after the streams it holds and registers the study's own, all under the
// registry's lock.
GridPlan grid_study(const std::vector<GridTemplate>& templates, GridRequest request,
                    const std::filesystem::path& dir,
                    const std::optional<std::filesystem::path>& registry);

}  // namespace wb::study
