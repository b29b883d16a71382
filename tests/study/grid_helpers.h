#pragma once

// What the tests of templates and grids share: a refusal's message, a
// template as grid reads it, a request from factor texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "study/design.h"
#include "study/grid.h"
#include "study/study_error.h"
#include "study/study_template.h"

namespace wb::study {

// The message of the StudyError `call` throws, or "" when it throws none.
template <typename Call>
std::string refusal(Call call) {
  try {
    call();
  } catch (const StudyError& error) {
    return error.what();
  }
  return "";
}

inline GridTemplate grid_template(const std::string& text, const std::string& name = "t.txt") {
  return {parse_template(text, name), text};
}

inline GridRequest request_of(std::vector<std::string> factors,
                              std::optional<std::uint64_t> draws = {},
                              std::vector<std::string> exclusions = {}) {
  GridRequest request;
  for (const auto& f : factors) request.factors.push_back(parse_factor(f));
  for (const auto& e : exclusions) request.exclusions.push_back(parse_exclusion(e));
  request.draws = draws;
  return request;
}

}  // namespace wb::study
