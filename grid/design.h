#pragma once

// The conditions of a design: factors whose values are crossed, linked
// factors whose values move together, combinations left out, and several
// templates, each crossing the factors it names.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "study/study_template.h"

namespace wb::study {

// The template column's name, when a study has several templates.
inline constexpr std::string_view kTemplateColumn = "template";

// "N=10,40" (one name), or "N:t=10:2.262,20:2.093" (names that take their
// values together, one level a value for each name).
struct Factor {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> levels;
};

// Whether a command-line argument is a factor (NAME=... or NAME:NAME=...)
// rather than a template's file name.
bool is_factor_argument(std::string_view argument);

// Throws StudyError for a missing '=', a bad name, an empty list or value,
// a level given twice or of another count of values, a control character.
Factor parse_factor(std::string_view assignment);

// --exclude 'A=a,B=b': every condition with all these values is left out.
struct Exclusion {
  std::string text;
  std::vector<std::pair<std::string, std::string>> values;
};

Exclusion parse_exclusion(std::string_view text);

// A template of the design and the name its conditions carry.
struct DesignTemplate {
  std::string name;
  const StudyTemplate* study_template = nullptr;
};

// The name a template's conditions carry: its file name without the
// directory and the last extension.
std::string template_name(const std::string& path);

struct DesignCondition {
  std::size_t template_index = 0;
  std::map<std::string, std::string> values;  // the factors its template names
};

struct Design {
  std::vector<std::string> columns;  // the factors' names (after "template" with several)
  std::vector<DesignCondition> conditions;
  std::vector<std::string> warnings;
};

// The conditions in the order of the templates, each template's the
// combinations of the factors it names in the order given (the last
// varying fastest), less the exclusions. Throws StudyError for a factor no
// template names, a placeholder without values, a name given twice or one
// the planner fills, an exclusion naming no factor or a value it does not
// have, two templates of one name.
Design make_design(const std::vector<DesignTemplate>& templates, const std::vector<Factor>& factors,
                   const std::vector<Exclusion>& exclusions);

}  // namespace wb::study
