/*
 * Parses factors and exclusions from their command-line text and combines them with the templates
 * into the list of conditions. make_design first refuses clashing names and exclusions that match
 * nothing known, then crosses, for each template, the factors it names, and drops the excluded
 * combinations as they come. Values stay text throughout and are compared as text, so 10 and 10.0
 * are two values. An impossible request throws StudyError; an exclusion that removed nothing is
 * only a warning.
 */
#include "grid/design.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>

#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i > 0 ? std::string(separator) : "") + parts[i];
  return text;
}

// One name is enough: a template that holds {N} but not {t} is still crossed with the linked
// factor N:t, and its conditions carry t as well.
bool names_factor(const StudyTemplate& study_template, const Factor& factor) {
  const auto& held = study_template.placeholders;
  return std::any_of(factor.names.begin(), factor.names.end(), [&](const std::string& name) {
    return std::find(held.begin(), held.end(), name) != held.end();
  });
}

// The factors' names: each once, none the planner's.
void check_names(const std::vector<DesignTemplate>& templates, const std::vector<Factor>& factors) {
  std::set<std::string> given;
  for (const Factor& factor : factors) {
    for (const std::string& name : factor.names) {
      if (is_planned_column(name) || name == "condition" ||
          (templates.size() > 1 && name == kTemplateColumn)) {
        throw StudyError("{" + name + "} is filled by wbstudy grid and takes no values" +
                         (name == "condition" ? std::string(" ('condition' names the id column)")
                          : name == kTemplateColumn
                              ? std::string(" ('template' names the template column)")
                              : std::string(": to give your own, name the placeholder otherwise")));
      }
      if (!given.insert(name).second) throw StudyError(name + " is given twice");
    }
    if (std::none_of(templates.begin(), templates.end(), [&](const DesignTemplate& t) {
          return names_factor(*t.study_template, factor);
        })) {
      std::string sources;
      for (const DesignTemplate& t : templates)
        sources += (sources.empty() ? "" : ", ") + t.study_template->source;
      throw StudyError(joined(factor.names, ":") + "=... names no placeholder of " + sources +
                       " (it has no {" + factor.names[0] + "})");
    }
  }
  // Needs the loop above finished, when given holds the names of all factors. The seed, clock and
  // key placeholders are let through, since their values are planned after the design is made.
  for (const DesignTemplate& t : templates) {
    for (const std::string& name : t.study_template->placeholders) {
      if (name == kSeedPlaceholder || name == kClockPlaceholder || name == kKeyPlaceholder ||
          given.count(name))
        continue;
      throw StudyError(t.study_template->source + ": the placeholder {" + name +
                       "} has no values: give " + name + "=v1,v2,...");
    }
  }
}

// Whether a condition has every value of the exclusion.
bool excluded_by(const Exclusion& exclusion, const DesignCondition& condition,
                 const std::string& template_name) {
  return std::all_of(exclusion.values.begin(), exclusion.values.end(), [&](const auto& value) {
    if (value.first == kTemplateColumn) return value.second == template_name;
    // A name this condition does not carry matches nothing, so an exclusion on a factor that one
    // template lacks leaves that template's conditions in.
    const auto at = condition.values.find(value.first);
    return at != condition.values.end() && at->second == value.second;
  });
}

void check_exclusion(const Exclusion& exclusion, const std::vector<DesignTemplate>& templates,
                     const std::vector<Factor>& factors) {
  // Each pair is checked by itself, not the combination: N=10,N=20 passes when N has both values,
  // matches no condition, and ends as the warning of make_design.
  for (const auto& [name, value] : exclusion.values) {
    if (name == kTemplateColumn && templates.size() > 1) {
      if (std::none_of(templates.begin(), templates.end(),
                       [&](const DesignTemplate& t) { return t.name == value; })) {
        throw StudyError("--exclude '" + exclusion.text + "': no template is named " + value);
      }
      continue;
    }
    bool known = false;
    for (const Factor& factor : factors) {
      const auto at = std::find(factor.names.begin(), factor.names.end(), name);
      if (at == factor.names.end()) continue;
      // The name's place in the factor is also its value's place in a level: for N:t, t has place
      // 1, so t=2.262 is sought in level[1] of 10:2.262.
      const auto k = static_cast<std::size_t>(at - factor.names.begin());
      known = std::any_of(factor.levels.begin(), factor.levels.end(),
                          [&](const auto& level) { return level[k] == value; });
      if (!known)
        throw StudyError("--exclude '" + exclusion.text + "': " + name + " has no value " + value);
    }
    if (!known)
      throw StudyError("--exclude '" + exclusion.text + "': " + name +
                       " is no factor of the design");
  }
}

// The combinations of the factors a template names, the last fastest.
std::vector<DesignCondition> crossed(std::size_t template_index,
                                     const std::vector<const Factor*>& named) {
  // Starting from 1 gives a template that names no factor one condition without values.
  std::size_t count = 1;
  for (const Factor* factor : named) {
    // Dividing first finds an overflow before the product is formed. A factor must have at least
    // one level, as its size is a divisor here and below.
    if (count > std::numeric_limits<std::size_t>::max() / factor->levels.size()) {
      throw StudyError("the design has too many conditions");
    }
    count *= factor->levels.size();
  }
  std::vector<DesignCondition> conditions;
  for (std::size_t number = 0; number < count; ++number) {
    DesignCondition condition{template_index, {}};
    // The number is read as digits, one for each factor, the last factor's lowest. With N=10,20
    // and dist=1,2,3, number 4 gives 4 % 3 = 1, so dist=2, then 4 / 3 = 1 and 1 % 2 = 1, so N=20.
    std::size_t rest = number;
    for (std::size_t f = named.size(); f-- > 0;) {
      const auto& level = named[f]->levels[rest % named[f]->levels.size()];
      rest /= named[f]->levels.size();
      for (std::size_t k = 0; k < level.size(); ++k)
        condition.values[named[f]->names[k]] = level[k];
    }
    conditions.push_back(std::move(condition));
  }
  return conditions;
}

}  // namespace

bool is_factor_argument(std::string_view argument) {
  // The first '=' splits the argument, so N=a=b has the value a=b; in dir/N=10.txt the '/' fits no
  // placeholder name, and the argument is a file.
  const auto equals = argument.find('=');
  if (equals == std::string_view::npos) return false;
  const std::vector<std::string> names = split_at(argument.substr(0, equals), ':');
  return std::all_of(names.begin(), names.end(),
                     [](const std::string& name) { return is_placeholder_name(name); });
}

Factor parse_factor(std::string_view assignment) {
  const auto equals = assignment.find('=');
  if (equals == std::string_view::npos) {
    throw StudyError("'" + std::string(assignment) + "' is not NAME=v1,v2,...");
  }
  Factor factor;
  factor.names = split_at(assignment.substr(0, equals), ':');
  const std::string shown_names = joined(factor.names, ":");
  for (const std::string& name : factor.names) {
    if (!is_placeholder_name(name)) {
      throw StudyError("'" + name + "' in '" + std::string(assignment) +
                       "' cannot name a placeholder (a letter or _, then letters, digits, _)");
    }
  }
  const std::string_view list = assignment.substr(equals + 1);
  if (trim(list).empty()) {
    throw StudyError("the value list of " + shown_names + " is empty: give " + shown_names +
                     "=v1,v2,...");
  }
  // With a single name a ':' is part of the value and 10:20 stays whole; with N:t it splits the
  // item, and 10:2:3 is refused for having three parts.
  const bool linked = factor.names.size() > 1;
  for (const std::string& item : split_commas(list)) {
    if (item.empty()) throw StudyError("an empty value in " + std::string(assignment));
    if (has_control_character(item)) {
      throw StudyError("a value of " + shown_names + " holds a control character");
    }
    std::vector<std::string> level = linked ? split_at(item, ':') : std::vector<std::string>{item};
    if (level.size() != factor.names.size() ||
        std::any_of(level.begin(), level.end(), [](const std::string& v) { return v.empty(); })) {
      throw StudyError("'" + item + "' in " + std::string(assignment) + " is not " +
                       std::to_string(factor.names.size()) +
                       " values joined by ':', one for each of " + shown_names);
    }
    // Whole levels are compared, so N:t=10:1,10:2 is accepted although 10 comes twice.
    if (std::find(factor.levels.begin(), factor.levels.end(), level) != factor.levels.end()) {
      throw StudyError(shown_names + " lists the value " + item + " twice");
    }
    factor.levels.push_back(std::move(level));
  }
  return factor;
}

Exclusion parse_exclusion(std::string_view text) {
  Exclusion exclusion{std::string(text), {}};
  for (const std::string& item : split_commas(text)) {
    const auto equals = item.find('=');
    // Without an '=', equals is npos and the whole item becomes the name; the test below then
    // throws before equals + 1 is used.
    const std::string name(trim(std::string_view(item).substr(0, equals)));
    if (equals == std::string::npos || name.empty() ||
        trim(std::string_view(item).substr(equals + 1)).empty()) {
      throw StudyError("--exclude '" + exclusion.text + "' is not NAME=value,NAME=value,...");
    }
    exclusion.values.emplace_back(name,
                                  std::string(trim(std::string_view(item).substr(equals + 1))));
  }
  return exclusion;
}

std::string template_name(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

Design make_design(const std::vector<DesignTemplate>& templates, const std::vector<Factor>& factors,
                   const std::vector<Exclusion>& exclusions) {
  Design design;
  for (std::size_t i = 0; i < templates.size(); ++i) {
    // The name fills the template column and is what an exclusion matches, so a/t.txt and b/t.in,
    // both named t, could not be told apart.
    for (std::size_t j = 0; j < i; ++j) {
      if (templates[i].name == templates[j].name) {
        throw StudyError(templates[j].study_template->source + " and " +
                         templates[i].study_template->source + " both name their conditions '" +
                         templates[i].name + "': give the templates different file names");
      }
    }
  }
  // Comes before the exclusions, whose check takes a name to belong to one factor at most.
  check_names(templates, factors);
  for (const Exclusion& exclusion : exclusions) check_exclusion(exclusion, templates, factors);

  if (templates.size() > 1) design.columns.emplace_back(kTemplateColumn);
  for (const Factor& factor : factors) {
    design.columns.insert(design.columns.end(), factor.names.begin(), factor.names.end());
  }
  std::vector<std::size_t> removed(exclusions.size(), 0);
  for (std::size_t t = 0; t < templates.size(); ++t) {
    std::vector<const Factor*> named;
    for (const Factor& factor : factors) {
      if (names_factor(*templates[t].study_template, factor)) named.push_back(&factor);
    }
    for (DesignCondition& condition : crossed(t, named)) {
      bool keep = true;
      // No break at the first match: every exclusion counts what it matches, so one that overlaps
      // another gets no warning.
      for (std::size_t e = 0; e < exclusions.size(); ++e) {
        if (!excluded_by(exclusions[e], condition, templates[t].name)) continue;
        keep = false;
        ++removed[e];
      }
      if (keep) design.conditions.push_back(std::move(condition));
    }
  }
  for (std::size_t e = 0; e < exclusions.size(); ++e) {
    if (removed[e] == 0)
      design.warnings.push_back("--exclude '" + exclusions[e].text + "' leaves out no condition");
  }
  if (design.conditions.empty()) throw StudyError("the exclusions leave no condition");
  return design;
}

}  // namespace wb::study
